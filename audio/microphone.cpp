/*
 * Opens a device in its own default format and ties its data callback to a Chunker whose finished
 * chunks go to the event emitter. The device is either the default input or one found by name;
 * both ways meet in device_stream, which reads the configuration, picks the callback for the
 * sample type, builds the stream and starts it. The first step that fails ends the sequence with
 * its error text. The emitter is held by reference, so it must outlive the returned stream.
 */
#include "audio/microphone.h"

#include <cstdio>

#include "audio/formats.h"

namespace velmo::audio {

namespace {

template <class Sample>
DataCallback frames_to_chunker(std::uint32_t rate, std::uint16_t channels, const std::string& source,
                               shell::EventEmitter& events) {
  // The Chunker belongs to this callback alone: the sound server calls it from one thread, so
  // the audio path takes no lock.
  auto chunker = std::make_shared<Chunker>(rate, source);
  // Copies of this callback share one Chunker through the pointer, so samples left over from one
  // buffer are still there when the next arrives.
  return [chunker, channels, &events](const void* data, std::size_t bytes) {
    push_frames<Sample>(data, bytes, channels, *chunker);
    chunker->flush_if_ready(events);
  };
}

}  // namespace

void report_stream_error(const std::string& description) {
  // The whole line is built first so that it goes out in a single write.
  std::string line = "audio stream error: " + description + "\n";
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

Result<std::unique_ptr<InputStream>> device_stream(AudioHost& host, const Device& device, bool as_input,
                                                   shell::EventEmitter& events, const std::string& source) {
  using R = Result<std::unique_ptr<InputStream>>;
  auto config = as_input ? host.default_input_config(device) : host.default_output_config(device);
  if (!config) return R::fail(config.error());
  const std::uint32_t rate = config.value().sample_rate;
  const std::uint16_t channels = config.value().channels == 0 ? 1 : config.value().channels;
  auto type = sample_type(config.value().format);
  // Refusing here, before the stream is built, lets the error name the format as the device
  // reported it.
  if (!type) return R::fail("Unsupported sample format: " + config.value().format);

  DataCallback on_data;
  switch (*type) {
    case SampleType::F32:
      on_data = frames_to_chunker<float>(rate, channels, source, events);
      break;
    case SampleType::I32:
      on_data = frames_to_chunker<std::int32_t>(rate, channels, source, events);
      break;
    case SampleType::I16:
      on_data = frames_to_chunker<std::int16_t>(rate, channels, source, events);
      break;
    case SampleType::U16:
      on_data = frames_to_chunker<std::uint16_t>(rate, channels, source, events);
      break;
  }
  auto stream = host.build_input_stream(device, config.value(), std::move(on_data), report_stream_error);
  if (!stream) return R::fail(stream.error());
  // A stream that fails to start is released here, by going out of scope with the result.
  if (Status started = stream.value()->start(); !started) return R::fail(started.error());
  return stream;
}

Result<std::unique_ptr<InputStream>> start_microphone(AudioHost& host, shell::EventEmitter& events,
                                                      const std::string& source,
                                                      const std::optional<std::string>& device_name) {
  using R = Result<std::unique_ptr<InputStream>>;
  if (!device_name || device_name->empty()) {
    auto device = host.default_input_device();
    if (!device) return R::fail(device.error());
    // A failed query was handled above; an empty optional means the query worked but there is no
    // input.
    if (!device.value()) return R::fail(kNoMicrophone);
    return device_stream(host, *device.value(), true, events, source);
  }
  auto found = find_device(host, *device_name);
  if (!found) return R::fail(found.error());
  // The lookup decides as_input, so a name can also select an output, opened with its output
  // configuration.
  return device_stream(host, found.value().device, found.value().as_input, events, source);
}

}  // namespace velmo::audio
