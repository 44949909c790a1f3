// Transcription of a 5 s utterance as the assistant service does it for each upload: WAV from
// the desktop app, WebM/Opus from a browser, and WAV with a voice sample (the speaker split).
// The speech is made by espeak-ng at start-up; the model is loaded before timing starts. At the
// end the process's memory is printed: the model's weights (pages of its mapped file) apart from
// the rest.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "assistant/speech/test_audio.h"
#include "assistant/speech/transcriber.h"

namespace {

using namespace velmo::assistant;

struct Fixture {
  std::string wav, webm, voice;
  double seconds = 0;
  Fixture() {
    // About five seconds at espeak-ng's speed of 130 words a minute, padded to 5.0 s.
    const std::string spoken = testing::spoken_wav(
        "en-us+klatt2", "tell me about a difficult project you delivered and what you learned");
    auto samples = decode_to_16k_mono(spoken, "audio/wav");
    if (!samples) return;
    auto pcm = samples.value();
    pcm.resize(5 * kRecogniserRate, 0);
    seconds = double(pcm.size()) / kRecogniserRate;
    wav = testing::pcm16_wav(pcm, kRecogniserRate);
    webm = testing::converted(wav, "webm");
    voice =
        testing::spoken_wav("en-us+f3", "my name is alex and I have worked as an engineer for many years");
    transcribe({wav, "audio/wav", "en", {}, {}});  // loads the model
  }
};

const Fixture& fixture() {
  static const Fixture f;
  return f;
}

void run(benchmark::State& state, const std::string& audio, std::string_view voice) {
  const auto& f = fixture();
  if (audio.empty()) {
    state.SkipWithError("espeak-ng, sox and ffmpeg are needed to make the benchmark's speech");
    return;
  }
  std::size_t words = 0;
  for (auto _ : state) {
    auto t = transcribe({audio, "", "en", voice, {}});
    if (!t) {
      state.SkipWithError(t.error().c_str());
      return;
    }
    words = t.value().text.empty() ? 0 : 1 + std::count(t.value().text.begin(), t.value().text.end(), ' ');
    benchmark::DoNotOptimize(t);
  }
  state.counters["audio_s"] = f.seconds;
  state.counters["words"] = static_cast<double>(words);
  // Real-time factor: seconds of work per second of speech.
  state.counters["rtf"] = benchmark::Counter(f.seconds * static_cast<double>(state.iterations()),
                                             benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_TranscribeWav5s(benchmark::State& state) { run(state, fixture().wav, {}); }
void BM_TranscribeWebm5s(benchmark::State& state) { run(state, fixture().webm, {}); }
void BM_TranscribeWav5sWithVoiceSample(benchmark::State& state) {
  run(state, fixture().wav, fixture().voice);
}

BENCHMARK(BM_TranscribeWav5s)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10)->Repetitions(3);
BENCHMARK(BM_TranscribeWebm5s)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10)->Repetitions(3);
BENCHMARK(BM_TranscribeWav5sWithVoiceSample)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10)
    ->Repetitions(3);

// Resident kB of the whole process and of the mapping of the model's weights, from smaps.
void print_memory() {
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  bool in_model = false;
  long total = 0, model = 0;
  while (std::getline(smaps, line)) {
    if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) && line.find('-') < 20) {
      in_model = line.find("model.safetensors") != std::string::npos;
    } else if (line.rfind("Rss:", 0) == 0) {
      long kb = 0;
      std::istringstream(line.substr(4)) >> kb;
      total += kb;
      if (in_model) model += kb;
    }
  }
  std::printf(
      "memory: %.1f MB resident, of which %.1f MB the speech model's weights (file pages) and %.1f MB the "
      "rest\n",
      total / 1024.0, model / 1024.0, (total - model) / 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  print_memory();
  return 0;
}
