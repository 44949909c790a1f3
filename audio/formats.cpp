/*
 * Maps the format names a device reports to the sample types the capture path reads, and sends raw
 * buffers to the reader for the chosen type. A name outside the four gives nullopt, which lets the
 * caller refuse the device before opening a stream.
 */
#include "audio/formats.h"

namespace velmo::audio {

std::optional<SampleType> sample_type(std::string_view format_name) {
  if (format_name == "F32") return SampleType::F32;
  if (format_name == "I32") return SampleType::I32;
  if (format_name == "I16") return SampleType::I16;
  if (format_name == "U16") return SampleType::U16;
  return std::nullopt;
}

std::size_t sample_bytes(SampleType type) {
  switch (type) {
    case SampleType::F32:
    case SampleType::I32:
      return 4;
    case SampleType::I16:
    case SampleType::U16:
      return 2;
  }
  return 1;
}

void push_frames(SampleType type, const void* data, std::size_t bytes, std::uint16_t channels,
                 Chunker& chunker) {
  // The explicit template argument selects the header's template overload, so these calls do not
  // recurse into this function.
  switch (type) {
    case SampleType::F32:
      return push_frames<float>(data, bytes, channels, chunker);
    case SampleType::I32:
      return push_frames<std::int32_t>(data, bytes, channels, chunker);
    case SampleType::I16:
      return push_frames<std::int16_t>(data, bytes, channels, chunker);
    case SampleType::U16:
      return push_frames<std::uint16_t>(data, bytes, channels, chunker);
  }
}

}  // namespace velmo::audio
