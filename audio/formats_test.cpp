/*
 * Checks the conversion of samples to float, the set of readable format names and the averaging of
 * interleaved frames to mono. The frame tests share one helper that pushes a buffer through a
 * Chunker and reads the result back as 16-bit values.
 */
#include "audio/formats.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "audio/test_support.h"

namespace velmo::audio {
namespace {

TEST(SampleFormats, ConvertToFloatByTheTable) {
  EXPECT_FLOAT_EQ(to_float(0.25f), 0.25f);
  // The 32-bit scale is 1/2^31, so the lowest value lands exactly on -1 and 2^30 on 0.5.
  EXPECT_FLOAT_EQ(to_float(std::numeric_limits<std::int32_t>::min()), -1.0f);
  EXPECT_FLOAT_EQ(to_float(std::int32_t{1 << 30}), 0.5f);
  EXPECT_FLOAT_EQ(to_float(std::int16_t{-32768}), -1.0f);
  EXPECT_FLOAT_EQ(to_float(std::int16_t{16384}), 0.5f);
  EXPECT_FLOAT_EQ(to_float(std::int16_t{32767}), 32767.0f / 32768.0f);
  // Unsigned samples are silent at 32768, which is subtracted before scaling: 0 gives -1 and 65535
  // gives 32767/32768.
  EXPECT_FLOAT_EQ(to_float(std::uint16_t{32768}), 0.0f);
  EXPECT_FLOAT_EQ(to_float(std::uint16_t{0}), -1.0f);
  EXPECT_FLOAT_EQ(to_float(std::uint16_t{65535}), 32767.0f / 32768.0f);
}

TEST(SampleFormats, OnlyTheFourReadableFormatsAreSupported) {
  EXPECT_EQ(sample_type("F32"), SampleType::F32);
  EXPECT_EQ(sample_type("I32"), SampleType::I32);
  EXPECT_EQ(sample_type("I16"), SampleType::I16);
  EXPECT_EQ(sample_type("U16"), SampleType::U16);
  for (const char* name : {"I8", "I64", "U8", "U32", "U64", "F64", "S24LE", "f32", ""}) {
    EXPECT_FALSE(sample_type(name).has_value()) << name;
  }
}

// At 16000 Hz a Chunker passes every pushed value straight through, so its output shows the
// mono values exactly.
std::vector<std::int16_t> pushed(SampleType type, const void* data, std::size_t bytes,
                                 std::uint16_t channels) {
  Chunker chunker(16000, "mic");
  testing::RecordingEvents events;
  push_frames(type, data, bytes, channels, chunker);
  // Pad to half a second so the values come out as one chunk.
  std::size_t values = chunker.pending_samples();
  while (chunker.pending_samples() < 8000) chunker.push(0.0f);
  chunker.flush_if_ready(events);
  // at(0) throws when no chunk came out, so a missing flush fails the test instead of reading past
  // the end.
  auto samples = events.chunks().at(0).samples;
  // The count was taken before the padding, so this cuts the added zeros off again.
  samples.resize(values);
  return samples;
}

TEST(FrameGrouping, AveragesEachFrameAndKeepsAShortLastFrame) {
  // Three channels, ten samples: three full frames and one frame of a single sample.
  std::vector<float> buffer = {0.1f, 0.2f, 0.3f, -0.6f, 0.0f, 0.0f, 1.0f, 1.0f, 0.4f, 0.9f};
  auto values = pushed(SampleType::F32, buffer.data(), buffer.size() * 4, 3);
  // Ten samples in groups of three give (10 + 2) / 3 = 4 values. The last frame is divided by its
  // one sample, not by three, so 0.9 keeps its level.
  EXPECT_EQ(values, (std::vector<std::int16_t>{to_pcm16((0.1f + 0.2f + 0.3f) / 3), to_pcm16(-0.2f),
                                               to_pcm16((1.0f + 1.0f + 0.4f) / 3), to_pcm16(0.9f)}));
}

TEST(FrameGrouping, ReadsEachFormatAndIgnoresAPartialTrailingSample) {
  std::vector<std::int16_t> i16 = {16384, -16384, 8192, 8192, 77};
  // One stray byte after the samples, as an unaligned delivery might leave.
  std::vector<std::uint8_t> bytes(reinterpret_cast<std::uint8_t*>(i16.data()),
                                  reinterpret_cast<std::uint8_t*>(i16.data()) + 9);
  // Nine bytes hold four whole samples, so 77 is dropped with only its first byte present. The two
  // frames average to 0 and 8192, which is 0.25.
  EXPECT_EQ(pushed(SampleType::I16, bytes.data(), bytes.size(), 2),
            (std::vector<std::int16_t>{0, to_pcm16(0.25f)}));

  std::vector<std::uint16_t> u16 = {65535, 0};
  EXPECT_EQ(pushed(SampleType::U16, u16.data(), 4, 1),
            (std::vector<std::int16_t>{to_pcm16(32767.0f / 32768.0f), -32767}));

  std::vector<std::int32_t> i32 = {std::numeric_limits<std::int32_t>::min(), 1 << 29};
  EXPECT_EQ(pushed(SampleType::I32, i32.data(), 8, 1), (std::vector<std::int16_t>{-32767, to_pcm16(0.25f)}));
}

TEST(FrameGrouping, ZeroChannelsGroupsOneSampleAtATime) {
  std::vector<float> buffer = {0.5f, -0.5f};
  // Half of 32767 is 16383.5, and the expected values drop the fraction toward zero for both
  // signs.
  EXPECT_EQ(pushed(SampleType::F32, buffer.data(), 8, 0), (std::vector<std::int16_t>{16383, -16383}));
}

}  // namespace
}  // namespace velmo::audio
