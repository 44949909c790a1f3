// The audio path's per-sample cost: Chunker::push and the microphone's frame conversion, as
// the sound server's thread runs them, and the allocations it makes between emissions.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "audio/chunker.h"
#include "audio/formats.h"

namespace {

std::atomic<long> g_allocations{0};

struct NullEvents : velmo::shell::EventEmitter {
  void emit_json(std::string_view, std::string payload) override { benchmark::DoNotOptimize(payload.data()); }
};

std::vector<float> tone(std::size_t n) {
  std::vector<float> samples(n);
  for (std::size_t i = 0; i < n; ++i) samples[i] = 0.5f * std::sin(static_cast<float>(i) * 0.0576f);
  return samples;
}

// A buffer's samples go in as the capture callbacks feed them: one push_many per buffer.
void push_buffer(velmo::audio::Chunker& chunker, const std::vector<float>& buffer) {
  const float* next = buffer.data();
  chunker.push_many(buffer.size(), [&] { return *next++; });
}

// Pushes 20 ms buffers at 48 kHz and flushes after each, exactly as a capture does.
void BM_ChunkerPush48k(benchmark::State& state) {
  NullEvents events;
  velmo::audio::Chunker chunker(48000, "system");
  const auto buffer = tone(960);
  for (auto _ : state) {
    push_buffer(chunker, buffer);
    chunker.flush_if_ready(events);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long>(buffer.size()));
}
BENCHMARK(BM_ChunkerPush48k);

// One push() call per sample, for comparison.
void BM_ChunkerPushOneByOne48k(benchmark::State& state) {
  NullEvents events;
  velmo::audio::Chunker chunker(48000, "system");
  const auto buffer = tone(960);
  for (auto _ : state) {
    for (float s : buffer) chunker.push(s);
    chunker.flush_if_ready(events);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long>(buffer.size()));
}
BENCHMARK(BM_ChunkerPushOneByOne48k);

// The same without the flush: push alone.
void BM_ChunkerPushOnly48k(benchmark::State& state) {
  velmo::audio::Chunker chunker(48000, "system");
  NullEvents events;
  const auto buffer = tone(960);
  long pushed = 0;
  for (auto _ : state) {
    push_buffer(chunker, buffer);
    pushed += static_cast<long>(buffer.size());
    // Empty the pending samples outside the timing now and then, so the reserved room suffices.
    if (chunker.pending_samples() >= 8000) {
      state.PauseTiming();
      chunker.flush_if_ready(events);
      state.ResumeTiming();
    }
  }
  state.SetItemsProcessed(pushed);
}
BENCHMARK(BM_ChunkerPushOnly48k);

void BM_ChunkerPush44k(benchmark::State& state) {
  NullEvents events;
  velmo::audio::Chunker chunker(44100, "mic");
  const auto buffer = tone(882);
  for (auto _ : state) {
    push_buffer(chunker, buffer);
    chunker.flush_if_ready(events);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long>(buffer.size()));
}
BENCHMARK(BM_ChunkerPush44k);

// A microphone's whole data callback: 16-bit stereo at 44.1 kHz, averaged to mono, pushed,
// flushed. Items are input samples (two per frame).
void BM_MicrophoneCallbackI16Stereo44k(benchmark::State& state) {
  NullEvents events;
  velmo::audio::Chunker chunker(44100, "mic");
  std::vector<std::int16_t> buffer(882 * 2);
  auto mono = tone(882);
  for (std::size_t i = 0; i < mono.size(); ++i)
    buffer[2 * i] = buffer[2 * i + 1] = static_cast<std::int16_t>(mono[i] * 32767);
  for (auto _ : state) {
    velmo::audio::push_frames<std::int16_t>(buffer.data(), buffer.size() * 2, 2, chunker);
    chunker.flush_if_ready(events);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long>(buffer.size()));
}
BENCHMARK(BM_MicrophoneCallbackI16Stereo44k);

// Counts heap allocations per buffer, split into buffers that emitted a chunk and those that
// did not. The second figure must be zero.
void BM_ChunkerAllocations(benchmark::State& state) {
  NullEvents events;
  velmo::audio::Chunker chunker(48000, "system");
  const auto buffer = tone(960);
  long quiet_buffers = 0, quiet_allocations = 0, emissions = 0, emission_allocations = 0;
  for (auto _ : state) {
    long before = g_allocations.load(std::memory_order_relaxed);
    std::size_t pending_before = chunker.pending_samples();
    push_buffer(chunker, buffer);
    chunker.flush_if_ready(events);
    long made = g_allocations.load(std::memory_order_relaxed) - before;
    if (chunker.pending_samples() < pending_before) {
      ++emissions;
      emission_allocations += made;
    } else {
      ++quiet_buffers;
      quiet_allocations += made;
    }
  }
  state.counters["allocs_per_quiet_buffer"] = quiet_buffers ? double(quiet_allocations) / quiet_buffers : 0.0;
  state.counters["allocs_per_emission"] = emissions ? double(emission_allocations) / emissions : 0.0;
}
BENCHMARK(BM_ChunkerAllocations);

}  // namespace

// The replacement pair below is consistent (malloc with free); GCC's check cannot see that
// through the replaced operators.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

BENCHMARK_MAIN();
