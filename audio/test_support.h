/*
 * Turns emitted events back into values a test can compare. For an "audio-chunk" event the JSON
 * payload is parsed, its base64 "pcm" text decoded to bytes and the bytes paired into 16-bit
 * samples; for other events just the name is kept. One mutex guards both lists, and each recorded
 * event wakes wait_until, so a test can block on chunks emitted by another thread.
 */
#pragma once
// Helpers shared by the audio tests: an event sink that keeps "audio-chunk" payloads, decoded.
#include <nlohmann/json.hpp>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "contract/events.h"

namespace velmo::audio::testing {

inline std::vector<std::uint8_t> decode_base64(const std::string& text) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  std::vector<std::uint8_t> out;
  std::uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    int v = value(c);
    // Stops at the first character outside the alphabet, '=' padding included. "TWE=" yields 0x4D
    // and 0x61, and the two bits left over are dropped.
    if (v < 0) break;
    bits = (bits << 6) | static_cast<std::uint32_t>(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out.push_back(static_cast<std::uint8_t>((bits >> count) & 0xff));
    }
  }
  return out;
}

struct Chunk {
  std::string raw;
  std::string source;
  std::uint32_t rate = 0;
  std::vector<std::int16_t> samples;
};

inline Chunk decode_chunk(const std::string& payload) {
  auto json = nlohmann::json::parse(payload);
  Chunk chunk{payload, json.at("source").get<std::string>(), json.at("rate").get<std::uint32_t>(), {}};
  auto bytes = decode_base64(json.at("pcm").get<std::string>());
  // Low byte first: 0x34, 0x12 becomes 0x1234. An odd last byte is ignored.
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    chunk.samples.push_back(static_cast<std::int16_t>(bytes[i] | (bytes[i + 1] << 8)));
  }
  return chunk;
}

class RecordingEvents : public shell::EventEmitter {
 public:
  void emit_json(std::string_view event, std::string payload) override {
    std::lock_guard lock(mutex_);
    if (event == "audio-chunk")
      chunks_.push_back(decode_chunk(payload));
    else
      other_events_.emplace_back(event);
    changed_.notify_all();
  }
  std::vector<Chunk> chunks() const {
    std::lock_guard lock(mutex_);
    return chunks_;
  }
  std::vector<Chunk> chunks_of(const std::string& source) const {
    std::vector<Chunk> out;
    for (auto& chunk : chunks()) {
      if (chunk.source == source) out.push_back(chunk);
    }
    return out;
  }
  // Waits (with a generous limit, so a broken capture fails instead of hanging) until `pred`.
  template <class Pred>
  bool wait_until(Pred pred, int seconds = 10) {
    // `pred` runs with the mutex held, so it must use the list it is passed; calling chunks() from
    // it would lock the same mutex twice. On timeout the result is whatever `pred` returns then.
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(seconds), [&] { return pred(chunks_); });
  }
  std::vector<std::string> other_events() const {
    std::lock_guard lock(mutex_);
    return other_events_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Chunk> chunks_;
  std::vector<std::string> other_events_;
};

}  // namespace velmo::audio::testing
