#pragma once
// One PulseAudio record stream, delivering each fragment to a data callback on the main loop's
// thread and reporting its failure (device removed, server gone) once to an error callback.
#include <memory>
#include <string>

#include "audio/audio_host.h"
#include "audio/pulse_connection.h"

namespace velmo::audio {

// Records the source `source_name` with exactly `spec`; corked until start().
Result<std::unique_ptr<InputStream>> open_pulse_record_stream(std::shared_ptr<PulseConnection> connection,
                                                              const std::string& source_name,
                                                              const pa_sample_spec& spec,
                                                              DataCallback on_data, ErrorCallback on_error);

}  // namespace velmo::audio
