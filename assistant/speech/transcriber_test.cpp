/*
 * Feeds synthesised speech, generated noises and broken files to transcribe() and checks the
 * words, speakers, times, language and error sentences that come back. Audio bytes come from the
 * helpers of test_audio.h or are spelled out in the test, then go to transcribe() directly or
 * through must_transcribe(), which also reports a failed call. Recognised words are mostly
 * compared as lower-case fragments, because the exact wording of a recogniser can vary. The speech
 * needs espeak-ng and sox, and the browser formats need ffmpeg.
 */
#include "assistant/speech/transcriber.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "assistant/speech/test_audio.h"

namespace velmo::assistant {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using namespace velmo::assistant::testing;

// Two clearly different espeak-ng voices, for the voice-sample tests.
constexpr const char* kMale = "en-us+klatt2";
constexpr const char* kFemale = "en-us+f3";

struct Spoken {
  const char* text;
  std::vector<std::string> key_words;  // the recogniser is imperfect: check only clear words
};

// Other tests pick these by index and look for fixed words ("project" in entry 0, "nice today" or
// "sun is shining" in entry 1), so new sentences belong at the end.
const std::vector<Spoken> kSentences = {
    {"tell me about your experience with software projects", {"about your", "project"}},
    {"the weather is nice today and the sun is shining", {"nice today", "sun is shining"}},
};

// For calls that have to succeed. A failure is recorded with its error sentence and an empty
// Transcription comes back, so the caller's own checks still run. EXPECT is used because gtest's
// ASSERT macros need a function returning void.
Transcription must_transcribe(const std::string& audio, std::string_view type = "audio/wav",
                              std::string_view voice = {}, std::string_view language = "en") {
  // The fields are filled by position: audio, type, language, voice sample, prompt. They are
  // views, so the caller's strings must live until the call returns.
  auto result = transcribe({audio, type, language, voice, {}});
  EXPECT_TRUE(result) << result.error();
  return result ? result.value() : Transcription{};
}

// The model writes cased, punctuated text; key words are looked for in lower case.
std::string lower(std::string s) {
  // std::tolower is undefined for negative values, which the bytes of letters such as "ü" are
  // where char is signed; hence the cast to unsigned char first.
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

TEST(Transcribe, HearsKnownSentencesInEveryContainer) {
  for (const auto& s : kSentences) {
    const std::string wav = spoken_wav(kMale, s.text);
    // A plain WAV header takes 44 bytes, so a larger file holds at least some samples.
    ASSERT_GT(wav.size(), 44u) << "espeak-ng and sox are needed to make the test speech";
    const std::string webm = converted(wav, "webm");
    const std::string ogg = converted(wav, "ogg");
    ASSERT_FALSE(webm.empty()) << "ffmpeg is needed to make the test WebM";
    // The first element names std::pair so that the type of the list can be deduced; the other
    // braces convert to it. The Ogg case has an empty type, so the format must be found from the
    // bytes alone.
    for (const auto& [audio, type] :
         {std::pair{wav, "audio/wav"}, {webm, "audio/webm;codecs=opus"}, {ogg, ""}}) {
      SCOPED_TRACE(std::string(s.text) + " as " + type);
      const auto t = must_transcribe(audio, type);
      for (const auto& key : s.key_words) EXPECT_THAT(lower(t.text), HasSubstr(key));
      ASSERT_EQ(t.segments.size(), 1u);  // no voice sample: one stretch, speaker unknown
      EXPECT_EQ(t.segments[0].speaker, "");
      EXPECT_EQ(t.segments[0].text, t.text);
      EXPECT_LT(t.segments[0].start_seconds, t.segments[0].end_seconds);
      // The 0.05 s leaves room for rounding of the segment's end against the decoded length.
      EXPECT_LE(t.segments[0].end_seconds, t.duration_seconds + 0.05);
    }
  }
}

TEST(Transcribe, HearsSpeechAtTheChunkRatesTheAppSends) {
  // The app's chunker averages down to at most 16 kHz: 44.1 kHz devices give 14.7 kHz.
  for (int rate : {14700, 48000}) {
    SCOPED_TRACE(rate);
    // 14700 lies below the recogniser's 16000 and 48000 above it, so resampling is exercised both
    // upwards and downwards.
    const auto t = must_transcribe(spoken_wav(kMale, kSentences[1].text, rate));
    EXPECT_THAT(lower(t.text), HasSubstr("nice today"));
  }
}

TEST(Transcribe, SameAudioGivesTheSameWordsWhateverWasHeardBefore) {
  // One model serves every user: nothing of one recording may shape how the next is heard.
  const std::string wav = spoken_wav(kMale, kSentences[0].text);
  const auto first = must_transcribe(wav);
  // Without this, two empty texts would count as equal below and the test would prove nothing.
  ASSERT_THAT(lower(first.text), HasSubstr("project"));
  // Recordings of another kind in between: a different voice and level, and a loud low hum.
  std::vector<std::int16_t> hum(16000 * 3);
  for (std::size_t i = 0; i < hum.size(); ++i)
    hum[i] = static_cast<std::int16_t>(20000 * std::sin(2 * M_PI * 120.0 * static_cast<double>(i) / 16000));
  must_transcribe(spoken_wav(kFemale, "what is the biggest project you have delivered", 48000));
  must_transcribe(pcm16_wav(hum, 16000));
  // The same bytes go in again after the other recordings. Times are then compared with exact
  // equality, so even a tiny drift in a segment's borders fails the test.
  const auto again = must_transcribe(wav);
  EXPECT_EQ(again.text, first.text);
  ASSERT_EQ(again.segments.size(), first.segments.size());
  for (std::size_t i = 0; i < again.segments.size(); ++i) {
    EXPECT_EQ(again.segments[i].start_seconds, first.segments[i].start_seconds);
    EXPECT_EQ(again.segments[i].end_seconds, first.segments[i].end_seconds);
  }
}

// Sounds that are not speech, made with a fixed seed: the model must not write anything for
// them (models of this kind are known to write "Thank you." into silence).
std::vector<std::int16_t> noise_sound(const std::string& kind) {
  // Three seconds of zeros at 16 kHz. "silence" matches none of the branches below and keeps v at
  // 0.
  std::vector<std::int16_t> s(16000 * 3, 0);
  std::uint32_t seed = 7;
  auto noise = [&] {
    // The upper 16 bits of the generator give 0 to 65535; dividing by 32768 and subtracting 1 maps
    // them to -1 up to just under 1. Unsigned overflow wraps by definition, so the sequence is the
    // same on every run.
    return static_cast<double>((seed = seed * 1664525u + 1013904223u) >> 16) / 32768.0 - 1.0;
  };
  for (std::size_t i = 0; i < s.size(); ++i) {
    const double t = static_cast<double>(i) / 16000;
    double v = 0;
    if (kind == "hiss") v = 0.002 * noise();
    if (kind == "hum") v = 0.3 * std::sin(2 * M_PI * 50 * t) + 0.15 * std::sin(2 * M_PI * 100 * t);
    // 3200 samples are 0.2 s, and the burst fills the first 60 of them, just under 4 ms.
    if (kind == "keys") v = (i % 3200 < 60) ? 0.8 * noise() : 0.0;  // five key presses a second
    // The half sine starts at 0 at 0.5 s, peaks at 0.65 s and is back at 0 at 0.8 s, so the burst
    // has no hard edges.
    if (kind == "cough") v = (t > 0.5 && t < 0.8) ? 0.9 * noise() * std::sin(M_PI * (t - 0.5) / 0.3) : 0.0;
    if (kind == "music") {
      const double notes[] = {261.6, 329.6, 392.0, 523.3};
      // Two notes a second: t = 1.2 gives index 2, the 392 Hz note. After the fourth note the row
      // starts again, so three seconds hold six notes, each fading to nothing over its half
      // second.
      const double f = notes[static_cast<std::size_t>(t * 2) % 4];
      v = 0.25 * (std::sin(2 * M_PI * f * t) + 0.5 * std::sin(2 * M_PI * 1.5 * f * t)) *
          (1 - std::fmod(t * 2, 1.0));
    }
    s[i] = static_cast<std::int16_t>(std::clamp(v, -1.0, 1.0) * 32767);
  }
  return s;
}

TEST(Transcribe, SilenceAndNoiseGiveNoWords) {
  for (const char* kind : {"silence", "hiss", "hum", "keys", "cough", "music"}) {
    SCOPED_TRACE(kind);
    const auto t = must_transcribe(pcm16_wav(noise_sound(kind), 16000));
    EXPECT_THAT(t.text, IsEmpty());
    EXPECT_THAT(t.segments, IsEmpty());
    EXPECT_THAT(t.detail, IsEmpty());
    // The length is reported even when nothing was heard: 48000 samples at 16000 a second are 3 s.
    EXPECT_NEAR(t.duration_seconds, 3.0, 0.01);
  }
}

TEST(Transcribe, HearsTheInterviewLanguageOrEnglish) {
  struct Case {
    const char* voice;
    const char* language;
    const char* text;
    std::vector<std::string> key_words;
    const char* written_in;
  };
  const std::vector<Case> cases = {
      {"de", "de", "Warum möchten Sie bei uns arbeiten", {"warum", "arbeiten"}, "de"},
      {"es", "es", "¿Cuál es su mayor fortaleza?", {"fortaleza"}, "es"},
      // An English question in a German interview stays English.
      {kMale, "de", "tell me about your experience with software projects", {"experience", "project"}, "en"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto t = must_transcribe(spoken_wav(c.voice, c.text), "audio/wav", {}, c.language);
    for (const auto& key : c.key_words) EXPECT_THAT(lower(t.text), HasSubstr(key));
    // This is the language the text was written in, not the one asked for: the last case asks for
    // "de" and expects "en".
    EXPECT_EQ(t.language, c.written_in);
    EXPECT_THAT(t.detail, IsEmpty());
  }
}

TEST(Transcribe, ThePromptTeachesTheTermsOfTheCv) {
  const std::string wav = spoken_wav(kMale, "tell me about a slow query you tuned with kubernetes");
  // Calls transcribe() directly because must_transcribe() passes no prompt.
  auto primed =
      transcribe({wav, "audio/wav", "en", {}, "Backend engineer at Acme. PostgreSQL, Kubernetes, Python."});
  ASSERT_TRUE(primed) << primed.error();
  // Compared without lower(), so the capital K has to come out as the prompt spells it.
  EXPECT_THAT(primed.value().text, HasSubstr("Kubernetes"));
  EXPECT_THAT(primed.value().text, Not(HasSubstr("Acme")));  // the prompt is not written out
}

TEST(Transcribe, LanguagesTheModelCannotWriteAnswerEmptyWithTheReason) {
  const std::string wav = spoken_wav(kMale, kSentences[0].text);
  auto result = transcribe({wav, "audio/wav", "tlh", {}, {}});
  // An unsupported language still counts as success: the reason is in detail, not in error().
  ASSERT_TRUE(result) << result.error();
  EXPECT_THAT(result.value().text, IsEmpty());
  EXPECT_THAT(result.value().detail, HasSubstr("cannot write down the interview's language (tlh)"));
  // Empty means English, and upper case or a region after "-" or "_" must not make a known
  // language look unknown.
  for (const char* code : {"", "en", "en-GB", "DE", "pt_BR", "ja"})
    EXPECT_THAT(language_detail(code), IsEmpty()) << code;
}

TEST(Transcribe, VoiceSampleTellsTheUserFromTheInterviewer) {
  const std::string question = spoken_wav(kFemale, "what is the biggest project you have delivered");
  const std::string reply = spoken_wav(kMale, "the biggest one was a payment system for a bank");
  const std::string utterance = joined_with_gap(question, reply, 0.7);
  ASSERT_FALSE(utterance.empty());
  struct Case {
    const char* user_voice;
    std::string first_speaker, second_speaker;
  };
  // The same utterance is heard twice with the sample's voice swapped. The labels must swap too,
  // which shows that they follow the voice and not the order of speaking.
  for (const auto& c : {Case{kMale, "interviewer", "user"}, Case{kFemale, "user", "interviewer"}}) {
    SCOPED_TRACE(c.user_voice);
    const std::string sample =
        spoken_wav(c.user_voice, "my name is alex and I have worked as an engineer for years");
    const auto t = must_transcribe(utterance, "audio/wav", sample);
    // ASSERT stops here on another count, as the checks below index both segments.
    ASSERT_EQ(t.segments.size(), 2u) << t.text;
    EXPECT_EQ(t.segments[0].speaker, c.first_speaker);
    EXPECT_THAT(lower(t.segments[0].text), HasSubstr("biggest project"));
    EXPECT_EQ(t.segments[1].speaker, c.second_speaker);
    EXPECT_THAT(lower(t.segments[1].text), HasSubstr("payment system"));
    EXPECT_LE(t.segments[0].end_seconds, t.segments[1].start_seconds);
  }
}

TEST(Transcribe, HearsARecordingLongerThanTheModelsWindow) {
  // The model hears 30 s at a time: what is said after that must not be lost.
  const std::string first = spoken_wav(kMale, "what is the biggest project you have delivered");
  const std::string second = spoken_wav(kMale, "the biggest one was a payment system for a bank");
  const auto t = must_transcribe(joined_with_gap(first, second, 27.0));
  EXPECT_THAT(lower(t.text), HasSubstr("biggest project"));
  EXPECT_THAT(lower(t.text), HasSubstr("payment system"));
  // Guards the premise of the test: in a recording of 30 s or less both sentences would fit one
  // window.
  EXPECT_GT(t.duration_seconds, 30.0);
}

// Voice matching is optional: a sample that cannot be read must neither fail the call nor lose
// words, and leaves one segment without a speaker.
TEST(Transcribe, UnreadableVoiceSampleOnlyCostsTheSplit) {
  const auto t = must_transcribe(spoken_wav(kMale, kSentences[1].text), "audio/wav", "not a wav file");
  EXPECT_THAT(lower(t.text), HasSubstr("sun is shining"));
  ASSERT_EQ(t.segments.size(), 1u);
  EXPECT_EQ(t.segments[0].speaker, "");
}

TEST(Transcribe, RefusesWhatItCannotReadWithASentence) {
  struct Case {
    std::string audio;
    const char* says;
  };
  // Binary cases give std::string an explicit length, since a literal with zero bytes would
  // otherwise end at the first one.
  const std::vector<Case> cases = {
      {"", "The recording is empty."},
      {"hello, this is not audio", "format cannot be read"},
      // A playlist would make FFmpeg open other files or addresses: never handed to it.
      {"#EXTM3U\n#EXTINF:1,\nfile:///etc/passwd\n", "format cannot be read"},
      {std::string("\x1A\x45\xDF\xA3", 4) + std::string(200, 'x'), "could not be decoded"},
      {std::string("RIFF\x10\0\0\0WAVEjunk", 16), "WAV recording could not be read"},
  };
  for (const auto& c : cases) {
    // Every case claims to be WebM, yet the last must get the WAV sentence, so the bytes count for
    // more than the stated type.
    auto result = transcribe({c.audio, "audio/webm", "en", {}, {}});
    ASSERT_FALSE(result) << c.says;
    EXPECT_THAT(result.error(), HasSubstr(c.says));
    // The error is shown to the user as it stands, so it has to be a finished sentence.
    EXPECT_EQ(result.error().back(), '.');
  }
}

}  // namespace
}  // namespace velmo::assistant
