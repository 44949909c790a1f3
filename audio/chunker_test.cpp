/*
 * Checks the rate reduction, the 16-bit conversion and the half-second rule by pushing known
 * signals and reading the results back. push() only gathers samples, so the tests that expect an
 * event call flush_if_ready() themselves and then look at what RecordingEvents kept.
 */
#include "audio/chunker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "audio/test_support.h"

namespace velmo::audio {
namespace {

using testing::RecordingEvents;

TEST(Chunker, RateRule) {
  struct Case {
    std::uint32_t input;
    std::uint32_t out_rate;
    double step;
  };
  // Above 16000 the output is capped and the step carries the ratio, as in 44100 / 16000 =
  // 2.75625. At or below it samples pass one for one.
  for (const Case& c : std::vector<Case>{{48000, 16000, 3.0},
                                         {44100, 16000, 2.75625},
                                         {96000, 16000, 6.0},
                                         {16000, 16000, 1.0},
                                         {8000, 8000, 1.0},
                                         {0, 1, 1.0}}) {
    Chunker chunker(c.input, "mic");
    EXPECT_EQ(chunker.out_rate(), c.out_rate) << c.input;
    EXPECT_DOUBLE_EQ(chunker.step(), c.step) << c.input;
  }
}

TEST(Chunker, ConvertsByClampingAndTruncatingTowardZero) {
  struct Case {
    float mean;
    std::int16_t pcm;
  };
  // The halves tell truncation from rounding: 0.5 * 32767 is 16383.5, which must give 16383 and
  // not 16384. Likewise 0.00002 scales to about 0.66 and must give 0.
  for (const Case& c : std::vector<Case>{{1.0f, 32767},
                                         {-1.0f, -32767},
                                         {1.5f, 32767},
                                         {-7.0f, -32767},
                                         {0.5f, 16383},
                                         {-0.5f, -16383},
                                         {0.00002f, 0},
                                         {-0.00002f, 0},
                                         {std::numeric_limits<float>::quiet_NaN(), 0},
                                         {std::numeric_limits<float>::infinity(), 32767},
                                         {-std::numeric_limits<float>::infinity(), -32767}}) {
    EXPECT_EQ(to_pcm16(c.mean), c.pcm) << c.mean;
  }
}

TEST(Chunker, OneHalfSecondBufferAt48kHzIsOneChunkOf8000Samples) {
  RecordingEvents events;
  Chunker chunker(48000, "system");
  // Groups of three inputs average to 0.25: the box filter, not a pick of one sample in three.
  for (int i = 0; i < 24000; ++i) chunker.push(i % 3 == 0 ? 0.75f : 0.0f);
  // 24000 inputs at a step of 3.0 leave exactly 8000 outputs, which is the threshold itself, so
  // this call emits.
  chunker.flush_if_ready(events);

  auto chunks = events.chunks();
  ASSERT_EQ(chunks.size(), 1u);
  EXPECT_EQ(chunks[0].source, "system");
  EXPECT_EQ(chunks[0].rate, 16000u);
  ASSERT_EQ(chunks[0].samples.size(), 8000u);
  // 0.75 / 3 is exactly 0.25 in binary, so no tolerance is needed; each sample is 8191.75
  // truncated to 8191.
  for (auto s : chunks[0].samples) ASSERT_EQ(s, to_pcm16(0.25f));
  EXPECT_EQ(chunker.pending_samples(), 0u);
}

TEST(Chunker, At44100HzMakes16000OutputsPerSecondFromGroupsOfTwoOrThree) {
  Chunker chunker(44100, "mic");
  // A ramp that restarts at every output shows how many inputs went into it: each output of the
  // sequence 1, 2, 3 averages 2.0 / 1000, of 1, 2 averages 1.5 / 1000.
  std::vector<int> group_sizes;
  int in_group = 0;
  std::size_t before = 0;
  for (int i = 0; i < 44100; ++i) {
    ++in_group;
    chunker.push(static_cast<float>(in_group) / 1000.0f);
    // Nothing is flushed here, so the count only grows, and a change means the sample just pushed
    // closed a group. Each group of three leaves 0.24375 of phase behind; after four of them 0.975
    // is carried, and 0.975 + 2 already passes 2.75625, so the fifth group has two inputs.
    if (chunker.pending_samples() != before) {
      before = chunker.pending_samples();
      group_sizes.push_back(in_group);
      in_group = 0;
    }
  }
  // 2.75625 has no exact binary form, so the last output may fall just inside or just outside the
  // second.
  EXPECT_NEAR(static_cast<double>(group_sizes.size()), 16000.0, 1.0);
  int twos = 0;
  for (int size : group_sizes) {
    ASSERT_TRUE(size == 2 || size == 3) << size;
    twos += size == 2;
  }
  // 44100 / 16000 = 2.75625: about one output in four averages only two inputs.
  EXPECT_NEAR(static_cast<double>(twos) / group_sizes.size(), 0.25, 0.01);
}

TEST(Chunker, WaitsForHalfASecondAndNeverEmitsTheRemainder) {
  RecordingEvents events;
  {
    // At 16000 the step is 1.0 and the threshold 8000, so 7999 inputs stop one sample short of it.
    Chunker chunker(16000, "mic");
    for (int i = 0; i < 7999; ++i) chunker.push(0.1f);
    chunker.flush_if_ready(events);
    EXPECT_TRUE(events.chunks().empty());
    chunker.push(0.1f);
    chunker.flush_if_ready(events);
    ASSERT_EQ(events.chunks().size(), 1u);
    EXPECT_EQ(events.chunks()[0].samples.size(), 8000u);

    // The room reserved for a second of audio survives the emission.
    for (int i = 0; i < 7999; ++i) chunker.push(0.1f);
  }
  // The Chunker went away with 7999 samples waiting: they are dropped, not sent short.
  EXPECT_EQ(events.chunks().size(), 1u);
}

TEST(Chunker, LowRatesPassThroughAndEmitAtTheirOwnHalfSecond) {
  RecordingEvents events;
  // The threshold follows the output rate: 8000 / 2 = 4000 samples, still half a second.
  Chunker chunker(8000, "test-mic");
  for (int i = 0; i < 3999; ++i) chunker.push(-0.25f);
  chunker.flush_if_ready(events);
  EXPECT_TRUE(events.chunks().empty());
  chunker.push(-0.25f);
  chunker.flush_if_ready(events);
  ASSERT_EQ(events.chunks().size(), 1u);
  EXPECT_EQ(events.chunks()[0].rate, 8000u);
  EXPECT_EQ(events.chunks()[0].samples, std::vector<std::int16_t>(4000, to_pcm16(-0.25f)));
}

TEST(Chunker, PayloadHasSourceRateAndPcmInThatOrder) {
  RecordingEvents events;
  // A rate of 2 lowers the threshold to one sample, so two samples make a payload short enough to
  // compare as text. The quotes in the name must come out escaped.
  Chunker chunker(2, "a \"quoted\" name");
  chunker.push(1.0f);
  chunker.push(-1.0f);
  chunker.flush_if_ready(events);
  // 32767 and -32767 as little-endian bytes: FF 7F 01 80.
  ASSERT_EQ(events.chunks().size(), 1u);
  EXPECT_EQ(events.chunks()[0].raw, R"({"source":"a \"quoted\" name","rate":2,"pcm":"/38BgA=="})");
}

}  // namespace
}  // namespace velmo::audio
