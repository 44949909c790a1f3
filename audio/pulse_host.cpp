/*
 * Answers the audio host's questions by asking the PulseAudio server and opens record streams on
 * its sources. Each public call obtains the shared connection, takes the main loop's lock where it
 * queries, and blocks until the callbacks have copied the answer into local structures. Outputs
 * are handled through the name of their monitor source, so inputs and outputs share one path for
 * configuration and recording. Errors come back as sentences meant for the user.
 */
#include "audio/pulse_host.h"

#include <cctype>

#include "audio/platform_host.h"
#include "audio/pulse_stream.h"
#include "audio/system_audio.h"

namespace velmo::audio {

namespace {

// Holds copies, because libpulse's info structures are valid only during the callback that
// delivers them.
struct SourceInfo {
  std::string name;
  std::optional<std::string> description;
  bool is_monitor = false;
  pa_sample_spec spec{};
};

struct SinkInfo {
  std::string name;
  std::optional<std::string> description;
  std::string monitor;
  pa_sample_spec spec{};
};

// Null and empty both become an absent value, so a device never carries a blank description.
std::optional<std::string> text(const char* value) {
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

// Each query below runs with the main loop's lock held and waits for the server's answer.
template <class Info, class Out>
struct Gather {
  // The query functions keep this on their stack and pass its address as userdata, so they must
  // not return before wait() has ended.
  pa_threaded_mainloop* loop;
  Out* out;
};

void on_source(pa_context*, const pa_source_info* info, int eol, void* userdata) {
  auto* gather = static_cast<Gather<pa_source_info, std::vector<SourceInfo>>*>(userdata);
  // The callback runs once per item and then once more with a nonzero eol and no item. Only that
  // last call signals. A lookup by name that finds nothing also ends this way, leaving the output
  // vector empty.
  if (eol != 0 || info == nullptr) {
    pa_threaded_mainloop_signal(gather->loop, 0);
    return;
  }
  // Ordinary inputs have PA_INVALID_INDEX as their monitor_of_sink; any other index names the sink
  // being monitored.
  gather->out->push_back(SourceInfo{info->name, text(info->description),
                                    info->monitor_of_sink != PA_INVALID_INDEX, info->sample_spec});
}

void on_sink(pa_context*, const pa_sink_info* info, int eol, void* userdata) {
  auto* gather = static_cast<Gather<pa_sink_info, std::vector<SinkInfo>>*>(userdata);
  if (eol != 0 || info == nullptr) {
    pa_threaded_mainloop_signal(gather->loop, 0);
    return;
  }
  gather->out->push_back(SinkInfo{info->name, text(info->description),
                                  info->monitor_source_name ? info->monitor_source_name : "",
                                  info->sample_spec});
}

struct ServerDefaults {
  std::string source;
  std::string sink;
};

void on_server(pa_context*, const pa_server_info* info, void* userdata) {
  auto* gather = static_cast<Gather<pa_server_info, ServerDefaults>*>(userdata);
  // Without an answer both names stay empty, which callers treat as having no default device. The
  // signal is sent in either case.
  if (info != nullptr) {
    gather->out->source = info->default_source_name ? info->default_source_name : "";
    gather->out->sink = info->default_sink_name ? info->default_sink_name : "";
  }
  pa_threaded_mainloop_signal(gather->loop, 0);
}

bool query_sources(const PulseConnection& c, std::vector<SourceInfo>& out) {
  Gather<pa_source_info, std::vector<SourceInfo>> gather{c.loop(), &out};
  return c.wait(pa_context_get_source_info_list(c.context(), on_source, &gather));
}

bool query_source(const PulseConnection& c, const std::string& name, std::vector<SourceInfo>& out) {
  Gather<pa_source_info, std::vector<SourceInfo>> gather{c.loop(), &out};
  // True means only that the operation finished. The name may still be unknown, so callers also
  // test the vector for being empty.
  return c.wait(pa_context_get_source_info_by_name(c.context(), name.c_str(), on_source, &gather));
}

bool query_sinks(const PulseConnection& c, std::vector<SinkInfo>& out) {
  Gather<pa_sink_info, std::vector<SinkInfo>> gather{c.loop(), &out};
  return c.wait(pa_context_get_sink_info_list(c.context(), on_sink, &gather));
}

bool query_sink(const PulseConnection& c, const std::string& name, std::vector<SinkInfo>& out) {
  Gather<pa_sink_info, std::vector<SinkInfo>> gather{c.loop(), &out};
  return c.wait(pa_context_get_sink_info_by_name(c.context(), name.c_str(), on_sink, &gather));
}

bool query_defaults(const PulseConnection& c, ServerDefaults& out) {
  Gather<pa_server_info, ServerDefaults> gather{c.loop(), &out};
  return c.wait(pa_context_get_server_info(c.context(), on_server, &gather));
}

// The server's name is kept beside the readable description because later queries look the source
// up by that name.
Device input_device(const SourceInfo& source) { return Device{source.name, source.description, true, false}; }

// The monitor of the default sink, or the sentence saying why the call cannot be heard.
Result<std::string> default_monitor(const PulseConnection& c) {
  // Takes the lock itself, so callers must not hold it: wait() has to give the lock up fully for
  // the loop's thread to answer.
  PulseConnection::Lock lock(c);
  ServerDefaults defaults;
  if (!query_defaults(c, defaults)) return Result<std::string>::fail(kNoSoundServerForCall);
  if (defaults.sink.empty()) return Result<std::string>::fail(kNoSoundOutput);
  std::vector<SinkInfo> sinks;
  // The default sink may have vanished between the two queries, in which case the lookup succeeds
  // with no entry.
  if (!query_sink(c, defaults.sink, sinks) || sinks.empty()) return Result<std::string>::fail(kNoSoundOutput);
  if (sinks.front().monitor.empty()) return Result<std::string>::fail(kNoOutputMonitor);
  return Result<std::string>::ok(sinks.front().monitor);
}

}  // namespace

std::string pulse_format_name(pa_sample_format_t format) {
  // Only this machine's byte order matches these cases. On a little-endian machine a big-endian
  // 16-bit source falls through and is reported as S16BE, which the capture path refuses.
  switch (format) {
    case PA_SAMPLE_FLOAT32NE:
      return "F32";
    case PA_SAMPLE_S32NE:
      return "I32";
    case PA_SAMPLE_S16NE:
      return "I16";
    default:
      break;
  }
  const char* name = pa_sample_format_to_string(format);
  std::string upper = name ? name : "unknown";
  // toupper is undefined for negative values, so each char passes through unsigned char first.
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return upper;
}

Result<std::shared_ptr<PulseConnection>> PulseHost::connection() {
  // Held while connecting as well, so two callers that both find the connection lost do not each
  // open a new one.
  std::lock_guard lock(mutex_);
  if (connection_ && connection_->ready()) return Result<std::shared_ptr<PulseConnection>>::ok(connection_);
  // Streams on the old connection keep it alive until they are released.
  connection_.reset();
  auto opened = PulseConnection::open(server_);
  // A failed attempt leaves connection_ empty, and the next call tries again.
  if (opened) connection_ = opened.value();
  return opened;
}

Result<std::vector<Device>> PulseHost::list_devices() {
  using R = Result<std::vector<Device>>;
  // This result owns a reference and is declared before the lock, so the lock is released before
  // the connection could be destroyed. The other queries keep the same order.
  auto c = connection();
  if (!c) return R::fail(c.error());
  const PulseConnection& conn = *c.value();
  PulseConnection::Lock lock(conn);
  std::vector<SourceInfo> sources;
  std::vector<SinkInfo> sinks;
  if (!query_sources(conn, sources) || !query_sinks(conn, sinks)) return R::fail(kNoSoundServer);
  std::vector<Device> devices;
  // A monitor is how an output is recorded, not a microphone: outputs appear once, as sinks.
  for (const auto& source : sources) {
    if (!source.is_monitor) devices.push_back(input_device(source));
  }
  // An output carries its monitor's name, since that is the source that gets queried and recorded.
  // A sink without a monitor ends up with an empty name.
  for (const auto& sink : sinks) devices.push_back(Device{sink.monitor, sink.description, false, true});
  return R::ok(std::move(devices));
}

Result<std::optional<Device>> PulseHost::default_input_device() {
  using R = Result<std::optional<Device>>;
  auto c = connection();
  if (!c) return R::fail(c.error());
  const PulseConnection& conn = *c.value();
  PulseConnection::Lock lock(conn);
  ServerDefaults defaults;
  if (!query_defaults(conn, defaults)) return R::fail(kNoSoundServer);
  std::vector<SourceInfo> sources;
  // A server without any real input falls back to a monitor as its default source; that is no
  // microphone.
  if (defaults.source.empty() || !query_source(conn, defaults.source, sources) || sources.empty() ||
      sources.front().is_monitor) {
    // Having no microphone is a successful answer with no device; only a failed server query is an
    // error. start_microphone turns the empty value into its own sentence.
    return R::ok(std::nullopt);
  }
  return R::ok(input_device(sources.front()));
}

Result<StreamConfig> PulseHost::source_config(const Device& device) {
  using R = Result<StreamConfig>;
  auto c = connection();
  if (!c) return R::fail(c.error());
  const PulseConnection& conn = *c.value();
  PulseConnection::Lock lock(conn);
  std::vector<SourceInfo> sources;
  // An empty id, as a sink without a monitor gets, is refused before the server is asked.
  if (device.id.empty() || !query_source(conn, device.id, sources) || sources.empty()) {
    return R::fail("The audio device is no longer available. Choose another device and try again.");
  }
  const pa_sample_spec& spec = sources.front().spec;
  return R::ok(StreamConfig{spec.rate, spec.channels, pulse_format_name(spec.format)});
}

Result<StreamConfig> PulseHost::default_input_config(const Device& device) { return source_config(device); }

// An output's monitor carries the output's own sample spec.
Result<StreamConfig> PulseHost::default_output_config(const Device& device) { return source_config(device); }

Result<std::unique_ptr<InputStream>> PulseHost::build_input_stream(const Device& device,
                                                                   const StreamConfig& config,
                                                                   DataCallback on_data,
                                                                   ErrorCallback on_error) {
  using R = Result<std::unique_ptr<InputStream>>;
  pa_sample_spec spec{};
  // Reverses pulse_format_name for the three native formats. U16 is readable by the capture code
  // but has no PulseAudio counterpart, so it is refused here.
  if (config.format == "F32") {
    spec.format = PA_SAMPLE_FLOAT32NE;
  } else if (config.format == "I32") {
    spec.format = PA_SAMPLE_S32NE;
  } else if (config.format == "I16") {
    spec.format = PA_SAMPLE_S16NE;
  } else {
    return R::fail("Unsupported sample format: " + config.format);
  }
  spec.rate = config.sample_rate;
  spec.channels = static_cast<std::uint8_t>(config.channels);
  // Catches rates and channel counts outside libpulse's limits, so the user gets a sentence with
  // the actual numbers.
  if (!pa_sample_spec_valid(&spec)) {
    return R::fail("The audio device reports a configuration Velmo cannot record (" +
                   std::to_string(config.channels) + " channels at " + std::to_string(config.sample_rate) +
                   " Hz). Choose another device.");
  }
  auto c = connection();
  if (!c) return R::fail(c.error());
  // The stream is returned without being started; device_stream does that. It is handed the shared
  // connection so that it can outlive a reconnect.
  return open_pulse_record_stream(c.value(), device.id, spec, std::move(on_data), std::move(on_error));
}

bool PulseHost::system_audio_available() {
  auto c = connection();
  // Looks the monitor up without opening a stream, so a later start can still fail if the output
  // changes in between.
  return c && default_monitor(*c.value()).is_ok();
}

Result<std::unique_ptr<InputStream>> PulseHost::start_system_audio_stream(DataCallback on_data,
                                                                          ErrorCallback on_error) {
  using R = Result<std::unique_ptr<InputStream>>;
  auto c = connection();
  // Replaces the general connection error with the sentence written for recording a call.
  if (!c) return R::fail(kNoSoundServerForCall);
  auto monitor = default_monitor(*c.value());
  if (!monitor) return R::fail(monitor.error());
  // The server converts whatever the output plays to what the call's Chunker expects.
  pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, kSystemAudioRate, 1};
  auto stream =
      open_pulse_record_stream(c.value(), monitor.value(), spec, std::move(on_data), std::move(on_error));
  if (!stream) return stream;
  // Unlike build_input_stream, this returns a stream that is already running. One that fails to
  // start is released on return.
  if (Status started = stream.value()->start(); !started) return R::fail(started.error());
  return stream;
}

std::unique_ptr<AudioHost> make_platform_audio_host() { return std::make_unique<PulseHost>(); }

}  // namespace velmo::audio
