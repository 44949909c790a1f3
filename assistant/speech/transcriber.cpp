#include "assistant/speech/transcriber.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>

#include "assistant/speech/ffmpeg_decoder.h"
#include "assistant/speech/prompt_words.h"
#include "assistant/speech/speech_model.h"
#include "assistant/speech/voice_match.h"
#include "assistant/speech/wav.h"
#include "assistant/speech/whisper/recognise.h"

namespace velmo::assistant {
namespace {

// A pause at least this long may be a change of speaker.
constexpr double kStretchGapSeconds = 0.3;
// Loudest 10 ms frame below about -44 dBFS: nobody spoke. The model is not asked, because on
// near-silence it tends to write words that were never said.
constexpr double kSilenceRms = 200.0;
// After the peak is brought to 90 % of full scale, a 10 ms frame this loud may hold speech.
constexpr double kVoicedRms = 600.0;
// Less voiced sound than this in all is a click or a knock, not a word.
constexpr double kLeastVoicedSeconds = 0.15;
// The model's own doubt: it thinks nobody spoke and is unsure of what it wrote, or it is very
// unsure whatever it thinks (noise, music).
constexpr double kNoSpeech = 0.6;
constexpr double kDoubtfulLogprob = -1.0;
constexpr double kInventedLogprob = -1.2;
constexpr std::size_t kFrame = 160;

double frame_rms(const std::vector<std::int16_t>& samples, std::size_t at) {
  double sum = 0;
  for (std::size_t i = at; i < at + kFrame; ++i) sum += double(samples[i]) * samples[i];
  return std::sqrt(sum / kFrame);
}

bool is_silent(const std::vector<std::int16_t>& samples) {
  for (std::size_t at = 0; at + kFrame <= samples.size(); at += kFrame) {
    if (frame_rms(samples, at) >= kSilenceRms) return false;
  }
  return true;
}

void normalise_peak(std::vector<std::int16_t>& samples) {
  int peak = 0;
  for (auto s : samples) peak = std::max(peak, std::abs(int(s)));
  if (peak == 0) return;
  const double gain = 0.9 * 32767.0 / peak;
  for (auto& s : samples) s = static_cast<std::int16_t>(std::lround(s * gain));
}

struct Stretch {
  double start = 0, end = 0;
  std::optional<bool> is_user;
};

// Voiced stretches, split where the sound stays quiet for kStretchGapSeconds or more.
std::vector<Stretch> voiced_stretches(const std::vector<std::int16_t>& samples, double& voiced_seconds) {
  std::vector<Stretch> out;
  voiced_seconds = 0;
  for (std::size_t at = 0; at + kFrame <= samples.size(); at += kFrame) {
    if (frame_rms(samples, at) < kVoicedRms) continue;
    const double t = double(at) / kRecogniserRate;
    voiced_seconds += double(kFrame) / kRecogniserRate;
    if (out.empty() || t - out.back().end >= kStretchGapSeconds)
      out.push_back({t, t + double(kFrame) / kRecogniserRate, std::nullopt});
    else
      out.back().end = t + double(kFrame) / kRecogniserRate;
  }
  return out;
}

std::span<const std::int16_t> samples_between(const std::vector<std::int16_t>& samples, double from,
                                              double to) {
  const auto begin =
      std::min(samples.size(), static_cast<std::size_t>(std::max(0.0, from) * kRecogniserRate));
  const auto end = std::min(samples.size(), static_cast<std::size_t>(std::max(0.0, to) * kRecogniserRate));
  return std::span<const std::int16_t>(samples).subspan(begin, end > begin ? end - begin : 0);
}

// Labels every stretch as the user's or not. Stretches too short to judge take the label of the
// stretch before them (or after, at the start); when no stretch can be judged, the whole
// utterance is judged at once; when even that is too short, nothing is labelled.
void label_speakers(std::vector<Stretch>& stretches, const std::vector<std::int16_t>& samples,
                    const VoiceProfile& sample) {
  for (auto& s : stretches) {
    const auto profile = voice_profile(samples_between(samples, s.start, s.end));
    if (profile.usable()) s.is_user = voice_distance(profile, sample) < kSameSpeakerDistance;
  }
  const bool any =
      std::any_of(stretches.begin(), stretches.end(), [](const Stretch& s) { return s.is_user; });
  if (!any) {
    const auto whole = voice_profile(samples);
    if (!whole.usable()) return;
    const bool user = voice_distance(whole, sample) < kSameSpeakerDistance;
    for (auto& s : stretches) s.is_user = user;
    return;
  }
  std::optional<bool> last;
  for (auto& s : stretches) {
    if (s.is_user)
      last = s.is_user;
    else
      s.is_user = last;
  }
  for (auto it = stretches.rbegin(); it != stretches.rend(); ++it) {
    if (it->is_user)
      last = it->is_user;
    else
      it->is_user = last;
  }
}

// Consecutive stretches of one speaker, heard as one piece of at most kLongestPiece seconds (the
// model hears 30 s at a time; a longer recording is heard piece by piece, cut in its pauses).
constexpr double kLongestPiece = 28.0;
std::vector<Stretch> runs_of_one_speaker(const std::vector<Stretch>& stretches) {
  std::vector<Stretch> runs;
  for (const auto& s : stretches) {
    for (double from = s.start; from < s.end; from += kLongestPiece) {
      Stretch part = s;
      part.start = from;
      part.end = std::min(s.end, from + kLongestPiece);
      if (!runs.empty() && runs.back().is_user == part.is_user &&
          part.end - runs.back().start <= kLongestPiece)
        runs.back().end = part.end;
      else
        runs.push_back(part);
    }
  }
  return runs;
}

// What the model writes for sounds that are not words: "[Music]", "(applause)", "♪".
bool only_sound_marks(const std::string& text) {
  int depth = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '[' || c == '(') {
      ++depth;
    } else if (c == ']' || c == ')') {
      depth = std::max(0, depth - 1);
    } else if (depth == 0) {
      if (text.compare(i, 3, "\u266a") == 0 || text.compare(i, 3, "\u266b") == 0) {
        i += 2;
      } else if (std::isalnum(c) || c >= 0x80) {
        return false;  // a letter or digit, of any script
      }
    }
  }
  return true;
}

bool invented(const whisper::Heard& h) {
  if (h.text.empty() || only_sound_marks(h.text)) return true;
  if (h.no_speech > kNoSpeech && h.mean_logprob < kDoubtfulLogprob) return true;
  return h.mean_logprob < kInventedLogprob;
}

Result<std::string> hear(const std::vector<std::int16_t>& samples, double from, double to,
                         const TranscribeRequest& request, const SpeechEngine& engine,
                         std::string& language) {
  // A little of the quiet around the stretch is kept, so the first and last sounds are whole.
  const auto piece = samples_between(samples, from - 0.2, to + 0.2);
  std::vector<float> audio(piece.size());
  for (std::size_t i = 0; i < piece.size(); ++i) audio[i] = float(piece[i]) / 32768.0f;
  whisper::RecogniseOptions options;
  options.language = base_language(request.language);
  options.prompt = std::string(request.prompt);
  auto heard = whisper::recognise(*engine.model, engine.tokenizer, audio, options);
  if (heard.looped) {
    // A model that repeats itself has lost its place, which happens more often when it hears
    // only the utterance instead of the 30 s window it was trained on: once more with the whole
    // window and without the prompt, which is what it most often repeats.
    options.prompt.clear();
    options.full_context = true;
    heard = whisper::recognise(*engine.model, engine.tokenizer, audio, options);
  }
  if (invented(heard)) return Result<std::string>::ok({});
  language = heard.language;
  return Result<std::string>::ok(spell_terms(heard.text, request.prompt));
}

}  // namespace

std::string language_detail(std::string_view language) {
  const std::string code = base_language(language);
  const auto& codes = supported_languages();
  if (std::find(codes.begin(), codes.end(), code) != codes.end()) return {};
  return "The speech model cannot write down the interview's language (" + code +
         "), so spoken lines are not shown. Type the interviewer's questions into the box, or choose English "
         "as the "
         "interview language.";
}

Result<std::vector<std::int16_t>> decode_to_16k_mono(std::string_view audio,
                                                     std::string_view /*content_type*/) {
  // The type a client states is not trusted: browsers label Ogg as WebM and some upload
  // everything as octet-stream. The bytes themselves decide.
  using R = Result<std::vector<std::int16_t>>;
  if (audio.empty()) return R::fail("The recording is empty. Record again and send it once more.");
  // A browser's recording may run a few milliseconds past a whole second.
  auto too_long = [](std::size_t samples, double rate) {
    return samples / rate > kMaxRecordingSeconds + 0.5;
  };
  auto refused = [] {
    return R::fail("The recording is longer than " + std::to_string(kMaxRecordingSeconds) +
                   " seconds, the most Velmo transcribes at once. Send it in shorter pieces.");
  };
  if (!looks_like_wav(audio)) {
    auto decoded = ffmpeg_decode_16k(audio);
    if (decoded && too_long(decoded.value().size(), kRecogniserRate)) return refused();
    return decoded;
  }
  auto wav = read_wav(audio);
  if (!wav) return R::fail(wav.error());
  auto& mono = wav.value();
  if (too_long(mono.samples.size(), mono.rate)) return refused();
  return R::ok(resample_to_16k(mono));
}

Result<Transcription> transcribe(const TranscribeRequest& request) {
  using R = Result<Transcription>;
  Transcription out;
  out.detail = language_detail(request.language);
  if (!out.detail.empty()) return R::ok(std::move(out));
  auto decoded = decode_to_16k_mono(request.audio, request.content_type);
  if (!decoded) return R::fail(decoded.error());
  auto& samples = decoded.value();
  out.duration_seconds = double(samples.size()) / kRecogniserRate;
  if (is_silent(samples)) return R::ok(std::move(out));
  normalise_peak(samples);
  double voiced = 0;
  auto stretches = voiced_stretches(samples, voiced);
  if (voiced < kLeastVoicedSeconds) return R::ok(std::move(out));
  auto engine = speech_engine();
  if (!engine) return R::fail(engine.error());

  // A voice sample that cannot be read only costs the split into speakers; the words still count.
  if (!request.voice_sample.empty()) {
    if (auto voice = decode_to_16k_mono(request.voice_sample, "audio/wav")) {
      normalise_peak(voice.value());
      const auto sample = voice_profile(voice.value());
      if (sample.usable()) label_speakers(stretches, samples, sample);
    }
  }

  for (const auto& run : runs_of_one_speaker(stretches)) {
    std::string language;
    auto text = hear(samples, run.start, run.end, request, *engine.value(), language);
    if (!text) return R::fail(text.error());
    if (text.value().empty()) continue;
    const std::string speaker =
        !run.is_user ? "" : std::string(*run.is_user ? kSpeakerUser : kSpeakerInterviewer);
    if (!out.segments.empty() && out.segments.back().speaker == speaker) {
      out.segments.back().text += ' ' + text.value();
      out.segments.back().end_seconds = run.end;
    } else {
      out.segments.push_back({speaker, text.value(), run.start, run.end});
    }
    if (!out.text.empty()) out.text += ' ';
    out.text += text.value();
    if (out.language.empty()) out.language = language;
  }
  return R::ok(std::move(out));
}

}  // namespace velmo::assistant
