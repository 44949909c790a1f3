#pragma once
// This platform's sound system binding (PulseAudio on Linux).
#include <memory>

#include "audio/audio_host.h"

namespace velmo::audio {

std::unique_ptr<AudioHost> make_platform_audio_host();

}  // namespace velmo::audio
