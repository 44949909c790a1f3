// Who said what: the share of words that the voice-sample split gives to the right speaker, on
// two-voice recordings (the interviewer asks, the user answers after a short pause).
//
//   speaker_split DIR
//
// DIR holds sample.wav (the user's voice sample) and, per pair N, N-interviewer.wav,
// N-user.wav and N.tsv (the interviewer's words, a tab, the user's words), as
// bench/speech_accuracy/make-speakers.sh makes them.
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "assistant/speech/test_audio.h"
#include "assistant/speech/transcriber.h"

namespace va = velmo::assistant;

namespace {

std::vector<std::string> words(const std::string& text) {
  std::vector<std::string> out;
  std::string w;
  for (char c : text + " ") {
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '\'') {
      w += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    } else if (!w.empty()) {
      out.push_back(w);
      w.clear();
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: speaker_split DIR\n";
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  const std::string sample = va::testing::read_bytes(dir / "sample.wav");
  int right = 0, wrong = 0, unknown = 0;
  for (int n = 1;; ++n) {
    const auto tsv = dir / (std::to_string(n) + ".tsv");
    if (!std::filesystem::exists(tsv)) break;
    std::ifstream in(tsv);
    std::string asked, answered;
    std::getline(in, asked, '\t');
    std::getline(in, answered);
    const auto question = va::testing::read_bytes(dir / (std::to_string(n) + "-interviewer.wav"));
    const auto reply = va::testing::read_bytes(dir / (std::to_string(n) + "-user.wav"));
    const auto both = va::testing::joined_with_gap(question, reply, 0.7);
    auto heard = va::transcribe({both, "audio/wav", "en", sample, {}});
    if (!heard) {
      std::cerr << heard.error() << "\n";
      return 1;
    }
    std::set<std::string> only_asked, only_answered;
    const auto a = words(asked), b = words(answered);
    const std::set<std::string> in_a(a.begin(), a.end()), in_b(b.begin(), b.end());
    for (const auto& w : a)
      if (!in_b.count(w)) only_asked.insert(w);
    for (const auto& w : b)
      if (!in_a.count(w)) only_answered.insert(w);
    std::printf("pair %d:", n);
    for (const auto& segment : heard.value().segments) {
      std::printf(" [%s] %s", segment.speaker.empty() ? "?" : segment.speaker.c_str(), segment.text.c_str());
      for (const auto& w : words(segment.text)) {
        const bool by_interviewer = only_asked.count(w) > 0, by_user = only_answered.count(w) > 0;
        if (by_interviewer == by_user) continue;  // said by both, or by nobody
        if (segment.speaker.empty())
          ++unknown;
        else if ((segment.speaker == va::kSpeakerUser) == by_user)
          ++right;
        else
          ++wrong;
      }
    }
    std::printf("\n");
  }
  const int all = right + wrong + unknown;
  std::printf("words told apart: %d; right speaker %d (%.1f %%), wrong %d, no speaker %d\n", all, right,
              all ? 100.0 * right / all : 0.0, wrong, unknown);
  return 0;
}
