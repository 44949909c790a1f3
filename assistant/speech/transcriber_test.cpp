/*
 * Checks transcribe() from encoded bytes to finished segments on synthesised speech, and
 * is_english() on its own. Speech comes from spoken_wav() and goes through must_transcribe(),
 * which turns a failed Result into a test failure; tests that expect a failure or set a language
 * call transcribe() themselves. Words are matched by key phrases, except where one recording is
 * heard twice and must give identical output.
 */
#include "assistant/speech/transcriber.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "assistant/speech/test_audio.h"

namespace velmo::assistant {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using namespace velmo::assistant::testing;

// espeak-ng's Klatt voice is the one PocketSphinx hears best; the female voice is clearly a
// different speaker for the voice-sample tests.
constexpr const char* kMale = "en-us+klatt2";
constexpr const char* kFemale = "en-us+f3";

struct Spoken {
  const char* text;
  std::vector<std::string> key_words;  // the recogniser is imperfect: check only clear words
};

// Other tests pick these by index and look for words of that sentence, such as "project" in [0]
// and "nice today" in [1], so a new order or wording must be carried through to them.
const std::vector<Spoken> kSentences = {
    {"tell me about your experience with software projects", {"about your", "project"}},
    {"the weather is nice today and the sun is shining", {"nice today", "sun is shining"}},
};

// EXPECT is used because ASSERT works only in functions returning void; after a failure the caller
// goes on with an empty transcription. The request holds views but the result owns its strings, so
// temporaries may be passed as audio.
Transcription must_transcribe(const std::string& audio, std::string_view type = "audio/wav",
                              std::string_view voice = {}) {
  auto result = transcribe({audio, type, "en", voice});
  EXPECT_TRUE(result) << result.error();
  return result ? result.value() : Transcription{};
}

TEST(Transcribe, HearsKnownSentencesInEveryContainer) {
  for (const auto& s : kSentences) {
    const std::string wav = spoken_wav(kMale, s.text);
    ASSERT_GT(wav.size(), 44u) << "espeak-ng and sox are needed to make the test speech";
    const std::string webm = converted(wav, "webm");
    const std::string ogg = converted(wav, "ogg");
    ASSERT_FALSE(webm.empty()) << "ffmpeg is needed to make the test WebM";
    // The stated type varies, down to none for Ogg, yet must not matter: decode_to_16k_mono() goes
    // by the bytes.
    for (const auto& [audio, type] :
         {std::pair{wav, "audio/wav"}, {webm, "audio/webm;codecs=opus"}, {ogg, ""}}) {
      SCOPED_TRACE(std::string(s.text) + " as " + type);
      const auto t = must_transcribe(audio, type);
      for (const auto& key : s.key_words) EXPECT_THAT(t.text, HasSubstr(key));
      // Even if a pause splits the words into stretches, transcribe() merges neighbours with the
      // same speaker, here the empty one.
      ASSERT_EQ(t.segments.size(), 1u);  // no voice sample: one stretch, speaker unknown
      EXPECT_EQ(t.segments[0].speaker, "");
      EXPECT_EQ(t.segments[0].text, t.text);
      EXPECT_LT(t.segments[0].start_seconds, t.segments[0].end_seconds);
      EXPECT_LE(t.segments[0].end_seconds, t.duration_seconds + 0.05);
    }
  }
}

TEST(Transcribe, HearsSpeechAtTheChunkRatesTheAppSends) {
  // The app's chunker averages down to at most 16 kHz: 44.1 kHz devices give 14.7 kHz.
  for (int rate : {14700, 48000}) {
    // The two rates take different paths in resample_to_16k(): 14.7 kHz is only interpolated up,
    // while 48 kHz is low-pass filtered first.
    SCOPED_TRACE(rate);
    const auto t = must_transcribe(spoken_wav(kMale, kSentences[1].text, rate));
    EXPECT_THAT(t.text, HasSubstr("nice today"));
  }
}

TEST(Transcribe, SameAudioGivesTheSameWordsWhateverWasHeardBefore) {
  // One decoder serves every user: nothing of one recording may shape how the next is heard.
  const std::string wav = spoken_wav(kMale, kSentences[0].text);
  const auto first = must_transcribe(wav);
  ASSERT_THAT(first.text, HasSubstr("project"));
  // Recordings of another kind in between: a different voice and level, and a loud low hum.
  std::vector<std::int16_t> hum(16000 * 3);
  // An amplitude of 20000 gives an RMS of about 14,000, far over the silence limit of 200, so the
  // hum does reach the recogniser.
  for (std::size_t i = 0; i < hum.size(); ++i)
    hum[i] = static_cast<std::int16_t>(20000 * std::sin(2 * M_PI * 120.0 * static_cast<double>(i) / 16000));
  must_transcribe(spoken_wav(kFemale, "what is the biggest project you have delivered", 48000));
  must_transcribe(pcm16_wav(hum, 16000));
  const auto again = must_transcribe(wav);
  EXPECT_EQ(again.text, first.text);
  ASSERT_EQ(again.segments.size(), first.segments.size());
  for (std::size_t i = 0; i < again.segments.size(); ++i) {
    EXPECT_EQ(again.segments[i].start_seconds, first.segments[i].start_seconds);
    EXPECT_EQ(again.segments[i].end_seconds, first.segments[i].end_seconds);
  }
}

TEST(Transcribe, SilenceAndHissGiveEmptyText) {
  std::vector<std::int16_t> hiss(16000 * 2);
  std::uint32_t seed = 1;
  // The top six bits of the generator give 0..63, so samples lie in -32..31 and no frame can reach
  // the silence limit of 200. The fixed seed repeats the same hiss on every run.
  for (auto& v : hiss)
    v = static_cast<std::int16_t>(static_cast<int>((seed = seed * 1664525u + 1013904223u) >> 26) - 32);
  for (const auto& audio :
       {pcm16_wav(std::vector<std::int16_t>(16000 * 2, 0), 16000), pcm16_wav(hiss, 16000)}) {
    const auto t = must_transcribe(audio);
    EXPECT_THAT(t.text, IsEmpty());
    EXPECT_THAT(t.segments, IsEmpty());
    EXPECT_THAT(t.detail, IsEmpty());
    // The duration is set before the silence check, so it is filled in even when no words are
    // returned.
    EXPECT_NEAR(t.duration_seconds, 2.0, 0.01);
  }
}

TEST(Transcribe, OtherLanguagesAnswerEmptyWithTheReason) {
  const std::string wav = spoken_wav(kMale, kSentences[0].text);
  for (const char* language : {"de", "fr", "zh"}) {
    auto result = transcribe({wav, "audio/wav", language, {}});
    ASSERT_TRUE(result) << result.error();
    EXPECT_THAT(result.value().text, IsEmpty());
    EXPECT_THAT(result.value().segments, IsEmpty());
    EXPECT_THAT(result.value().detail, HasSubstr("Only English is recognised by this local service."));
  }
  EXPECT_TRUE(transcribe({wav, "audio/wav", "en-GB", {}}).value().detail.empty());
}

TEST(Transcribe, VoiceSampleTellsTheUserFromTheInterviewer) {
  const std::string question = spoken_wav(kFemale, "what is the biggest project you have delivered");
  const std::string reply = spoken_wav(kMale, "the biggest one was a payment system for a bank");
  // The 0.7 s gap is well over the 0.3 s that starts a new stretch, so question and reply can be
  // labelled separately.
  const std::string utterance = joined_with_gap(question, reply, 0.7);
  ASSERT_FALSE(utterance.empty());
  struct Case {
    const char* user_voice;
    std::string first_speaker, second_speaker;
  };
  // The utterance stays the same and only the sample's voice changes, so the labels have to swap;
  // labels that merely followed speaking order would fail one case.
  for (const auto& c : {Case{kMale, "interviewer", "user"}, Case{kFemale, "user", "interviewer"}}) {
    SCOPED_TRACE(c.user_voice);
    const std::string sample =
        spoken_wav(c.user_voice, "my name is alex and I have worked as an engineer for years");
    const auto t = must_transcribe(utterance, "audio/wav", sample);
    ASSERT_EQ(t.segments.size(), 2u) << t.text;
    EXPECT_EQ(t.segments[0].speaker, c.first_speaker);
    EXPECT_THAT(t.segments[0].text, HasSubstr("biggest project"));
    EXPECT_EQ(t.segments[1].speaker, c.second_speaker);
    EXPECT_THAT(t.segments[1].text, HasSubstr("payment system"));
    EXPECT_LE(t.segments[0].end_seconds, t.segments[1].start_seconds);
  }
}

TEST(Transcribe, UnreadableVoiceSampleOnlyCostsTheSplit) {
  const auto t = must_transcribe(spoken_wav(kMale, kSentences[1].text), "audio/wav", "not a wav file");
  EXPECT_THAT(t.text, HasSubstr("sun is shining"));
  ASSERT_EQ(t.segments.size(), 1u);
  EXPECT_EQ(t.segments[0].speaker, "");
}

TEST(Transcribe, RefusesWhatItCannotReadWithASentence) {
  struct Case {
    std::string audio;
    const char* says;
  };
  // The cases fail at different stages: no bytes, content not accepted as audio, a WebM signature
  // followed by junk, and a RIFF/WAVE header with too few bytes left for a chunk header. Explicit
  // lengths matter for the last one, as its zero bytes would otherwise end the string early.
  const std::vector<Case> cases = {
      {"", "The recording is empty."},
      {"hello, this is not audio", "format cannot be read"},
      // A playlist would make FFmpeg open other files or addresses: never handed to it.
      {"#EXTM3U\n#EXTINF:1,\nfile:///etc/passwd\n", "format cannot be read"},
      {std::string("\x1A\x45\xDF\xA3", 4) + std::string(200, 'x'), "could not be decoded"},
      {std::string("RIFF\x10\0\0\0WAVEjunk", 16), "WAV recording could not be read"},
  };
  for (const auto& c : cases) {
    auto result = transcribe({c.audio, "audio/webm", "en", {}});
    ASSERT_FALSE(result) << c.says;
    EXPECT_THAT(result.error(), HasSubstr(c.says));
    EXPECT_EQ(result.error().back(), '.');
  }
}

// Spaces and case are ignored, but "en" must stand alone or be followed by '-' or '_', which is
// why "eng-x" and "ene" are refused.
TEST(IsEnglish, AcceptsEnglishCodesOnly) {
  for (const char* yes : {"", "en", "EN", "en-GB", "en_US", " en "}) EXPECT_TRUE(is_english(yes)) << yes;
  for (const char* no : {"de", "eng-x", "fr", "ene", "e"}) EXPECT_FALSE(is_english(no)) << no;
}

}  // namespace
}  // namespace velmo::assistant
