#include "assistant/speech/transcriber.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>

#include "assistant/speech/ffmpeg_decoder.h"
#include "assistant/speech/recogniser.h"
#include "assistant/speech/voice_match.h"
#include "assistant/speech/wav.h"

namespace velmo::assistant {
namespace {

// A pause between words at least this long may be a change of speaker.
constexpr double kStretchGapSeconds = 0.3;
// Loudest 10 ms frame below about -44 dBFS: nobody spoke. The recogniser is not asked, because
// on near-silence it tends to hear words that were never said.
constexpr double kSilenceRms = 200.0;

bool is_silent(const std::vector<std::int16_t>& samples) {
  constexpr std::size_t kFrame = 160;
  for (std::size_t at = 0; at + kFrame <= samples.size(); at += kFrame) {
    double sum = 0;
    for (std::size_t i = at; i < at + kFrame; ++i) sum += double(samples[i]) * samples[i];
    if (std::sqrt(sum / kFrame) >= kSilenceRms) return false;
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
  std::vector<RecognisedWord> words;
  std::optional<bool> is_user;
};

std::vector<Stretch> group_into_stretches(std::vector<RecognisedWord> words) {
  std::vector<Stretch> stretches;
  for (auto& w : words) {
    if (stretches.empty() ||
        w.start_seconds - stretches.back().words.back().end_seconds >= kStretchGapSeconds) {
      stretches.emplace_back();
    }
    stretches.back().words.push_back(std::move(w));
  }
  return stretches;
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
    const auto profile =
        voice_profile(samples_between(samples, s.words.front().start_seconds, s.words.back().end_seconds));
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

std::string join_words(const std::vector<RecognisedWord>& words) {
  std::string text;
  for (const auto& w : words) {
    if (!text.empty()) text += ' ';
    text += w.word;
  }
  return text;
}

}  // namespace

bool is_english(std::string_view language) {
  std::string code;
  for (char c : language) {
    if (!std::isspace(static_cast<unsigned char>(c)))
      code += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return code.empty() || code == "en" || code.rfind("en-", 0) == 0 || code.rfind("en_", 0) == 0;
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
  if (!is_english(request.language)) {
    out.detail =
        "Only English is recognised by this local service. Set the interview language to English, or type "
        "the "
        "question instead.";
    return R::ok(std::move(out));
  }
  auto decoded = decode_to_16k_mono(request.audio, request.content_type);
  if (!decoded) return R::fail(decoded.error());
  auto& samples = decoded.value();
  out.duration_seconds = double(samples.size()) / kRecogniserRate;
  if (is_silent(samples)) return R::ok(std::move(out));
  normalise_peak(samples);

  auto words = recognise_english(samples);
  if (!words) return R::fail(words.error());
  if (words.value().empty()) return R::ok(std::move(out));
  auto stretches = group_into_stretches(std::move(words).value());

  // A voice sample that cannot be read only costs the split into speakers; the words still count.
  if (!request.voice_sample.empty()) {
    if (auto voice = decode_to_16k_mono(request.voice_sample, "audio/wav")) {
      normalise_peak(voice.value());
      const auto sample = voice_profile(voice.value());
      if (sample.usable()) label_speakers(stretches, samples, sample);
    }
  }

  for (auto& s : stretches) {
    const std::string speaker =
        !s.is_user ? "" : std::string(*s.is_user ? kSpeakerUser : kSpeakerInterviewer);
    const std::string text = join_words(s.words);
    if (!out.segments.empty() && out.segments.back().speaker == speaker) {
      out.segments.back().text += ' ' + text;
      out.segments.back().end_seconds = s.words.back().end_seconds;
    } else {
      out.segments.push_back({speaker, text, s.words.front().start_seconds, s.words.back().end_seconds});
    }
    if (!out.text.empty()) out.text += ' ';
    out.text += text;
  }
  return R::ok(std::move(out));
}

}  // namespace velmo::assistant
