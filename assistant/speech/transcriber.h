#pragma once
// Speech to text for the assistant service: WAV from the desktop app or WebM/Ogg from a
// browser's recorder in, cased and punctuated text out, in the interview's language or in
// English, whichever was spoken (Whisper, see speech_model.h). With the user's voice sample the
// speech is split into stretches said by the user and by the interviewer.
//
// Thread safety: transcribe() may be called from any number of threads; they share one loaded
// model.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace velmo::assistant {

// Speaker names as the front end posts them.
inline constexpr std::string_view kSpeakerUser = "user";
inline constexpr std::string_view kSpeakerInterviewer = "interviewer";

struct TranscriptSegment {
  // "user" or "interviewer" when a voice sample told them apart; empty when the speaker is not
  // known (the front end then posts the line under the speaker it already had in mind).
  std::string speaker;
  std::string text;
  double start_seconds = 0;
  double end_seconds = 0;
};

struct Transcription {
  std::string text;  // every segment's words joined by single spaces; empty when nothing was heard
  std::vector<TranscriptSegment> segments;  // in spoken order; empty when text is empty
  // A sentence for the user when the audio could be read but not written down (a language the
  // model cannot write); empty otherwise. Text is then empty: this is an answer, not a failure.
  std::string detail;
  std::string language;         // the code the text was written in; empty when nothing was heard
  double duration_seconds = 0;  // length of the audio that was decoded
};

struct TranscribeRequest {
  std::string_view audio;            // the file's bytes: WAV, WebM, Ogg (anything FFmpeg reads)
  std::string_view content_type;     // the upload's type or file name ("audio/wav", "mic.webm"); may be empty
  std::string_view language = "en";  // interview language code; empty counts as "en"
  std::string_view voice_sample;     // the user's voice as WAV bytes; empty when there is none
  std::string_view prompt;           // words likely to be said: the role, the company, technical terms
};

// Fails (with the sentence to show) when the audio is empty, cannot be decoded or the
// model is not there (still downloading, or it cannot be loaded). Silence, hum, clicks and
// music give an empty text, not a failure.
Result<Transcription> transcribe(const TranscribeRequest& request);

// --- Pieces the transcriber is made of, for the service's sound test, tests and benchmarks ---

inline constexpr int kRecogniserRate = 16000;

// Mono 16-bit samples at 16 kHz from any WAV (PCM 8/16/24/32-bit or float, any channel count
// and rate) read directly, or from anything else through the `ffmpeg` command.
Result<std::vector<std::int16_t>> decode_to_16k_mono(std::string_view audio, std::string_view content_type);

// The sentence for a language the model cannot write down; empty for one it can.
std::string language_detail(std::string_view language);

}  // namespace velmo::assistant
