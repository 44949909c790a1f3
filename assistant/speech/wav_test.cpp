/*
 * Checks the WAV reader and the resampler on sine tones computed in memory. The reader's tests
 * encode a tone as raw sample bytes, put a header round them with wav_file and compare what
 * read_wav returns with the tone or its length. The resampler gets its MonoAudio directly and is
 * judged by output length and loudness, not sample by sample.
 */
#include "assistant/speech/wav.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "assistant/speech/test_audio.h"

namespace velmo::assistant {
namespace {

using namespace velmo::assistant::testing;
using ::testing::HasSubstr;

std::vector<double> sine(double hz, int rate, double seconds, double amplitude = 0.5) {
  std::vector<double> v(static_cast<std::size_t>(rate * seconds));
  for (std::size_t i = 0; i < v.size(); ++i)
    v[i] = amplitude * std::sin(2 * std::numbers::pi * hz * i / rate);
  return v;
}

// Encodes samples in the given WAV sample format, every channel carrying the same signal.
std::string encode(const std::vector<double>& x, std::uint16_t format, std::uint16_t bits, int channels) {
  std::string data;
  for (double v : x) {
    for (int c = 0; c < channels; ++c) {
      // Format 3 is written as 32-bit floats whatever `bits` says, so a float case has to pass 32.
      if (format == 3) {
        float f = static_cast<float>(v);
        data.append(reinterpret_cast<const char*>(&f), 4);
      } else if (bits == 8) {
        // 8-bit WAV samples are unsigned with silence at 128: 0.5 gives 191.5, rounded to 192.
        data += static_cast<char>(std::lround(v * 127 + 128));
      } else {
        // The scale is the largest positive value, 32767 for 16 bits, so 0.5 becomes 16384,
        // written lowest byte first as 00 40.
        const auto i = static_cast<std::int64_t>(std::llround(v * (std::pow(2.0, bits - 1) - 1)));
        for (int b = 0; b < bits / 8; ++b) data += static_cast<char>((i >> (8 * b)) & 0xFF);
      }
    }
  }
  return data;
}

// Loudness as a fraction of full scale, to compare with sine amplitudes; an empty result counts as
// silence instead of dividing by zero.
double rms(const std::vector<std::int16_t>& x) {
  double sum = 0;
  for (auto v : x) sum += double(v) * v;
  return x.empty() ? 0 : std::sqrt(sum / x.size()) / 32768.0;
}

TEST(ReadWav, ReadsEverySampleFormatAsTheSameSignal) {
  const auto signal = sine(440, 8000, 0.1);
  struct Case {
    std::uint16_t format, bits, channels;
  };
  for (const auto& c :
       {Case{1, 8, 1}, Case{1, 16, 1}, Case{1, 24, 1}, Case{1, 32, 1}, Case{3, 32, 1}, Case{1, 16, 2}}) {
    SCOPED_TRACE(::testing::PrintToString(std::vector<int>{c.format, c.bits, c.channels}));
    auto wav =
        read_wav(wav_file(c.format, c.channels, 8000, c.bits, encode(signal, c.format, c.bits, c.channels)));
    ASSERT_TRUE(wav) << wav.error();
    EXPECT_EQ(wav.value().rate, 8000);
    ASSERT_EQ(wav.value().samples.size(), signal.size());
    // One 8-bit step is about 0.008, which the 0.01 tolerance has to cover.
    for (std::size_t i = 0; i < signal.size(); i += 37) EXPECT_NEAR(wav.value().samples[i], signal[i], 0.01);
  }
}

TEST(ReadWav, ReadsWhatIsThereOfACutOffFile) {
  // An abruptly stopped recorder leaves the data size of the full recording in the header.
  auto wav = read_wav(wav_file(1, 1, 16000, 16, encode(sine(440, 16000, 0.5), 1, 16, 1), 1'000'000));
  ASSERT_TRUE(wav) << wav.error();
  // Half a second at 16 kHz is 16,000 bytes, or 8000 two-byte samples, however much the header
  // claims.
  EXPECT_EQ(wav.value().samples.size(), 8000u);
}

TEST(ReadWav, RefusesWhatIsNotPlainPcmOrFloat) {
  struct Case {
    std::string bytes;
    const char* says;
  };
  // The second case states its length, 20, because a plain C string would end at its first zero
  // byte.
  const std::vector<Case> cases = {
      {"RIFF", "could not be read"},
      {std::string("RIFF\x24\0\0\0WAVEdata\0\0\0\0", 20), "could not be read"},  // data before fmt
      {wav_file(2, 1, 16000, 4, std::string(100, '\0')), "sample format that cannot be read"},  // ADPCM
      {wav_file(1, 0, 16000, 16, std::string(100, '\0')), "sample format that cannot be read"},
      {wav_file(1, 1, 16000, 12, std::string(100, '\0')), "sample format that cannot be read"},
  };
  for (const auto& c : cases) {
    auto wav = read_wav(c.bytes);
    ASSERT_FALSE(wav) << c.says;
    EXPECT_THAT(wav.error(), HasSubstr(c.says));
  }
}

TEST(Resample, KeepsSpeechBandAndRemovesWhatWouldFoldBack) {
  struct Case {
    int rate;
    double hz;
    double expected_rms;  // of the 16 kHz result
  };
  // A 0.5 sine has an RMS of 0.354. 12 kHz at 48 kHz would alias to 4 kHz without the filter.
  for (const auto& c : {Case{8000, 1000, 0.354}, Case{14700, 1000, 0.354}, Case{16000, 3000, 0.354},
                        Case{48000, 1000, 0.354}, Case{48000, 12000, 0.0}}) {
    SCOPED_TRACE(std::to_string(c.rate) + " Hz, tone " + std::to_string(c.hz));
    MonoAudio in{{}, c.rate};
    for (double v : sine(c.hz, c.rate, 1.0)) in.samples.push_back(static_cast<float>(v));
    const auto out = resample_to_16k(in);
    EXPECT_NEAR(static_cast<double>(out.size()), 16000, 2);
    // The 12 kHz tone may leave up to 0.03 behind; let through unfiltered it would measure about
    // 0.354.
    EXPECT_NEAR(rms(out), c.expected_rms, 0.03);
  }
}

}  // namespace
}  // namespace velmo::assistant
