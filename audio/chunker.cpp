/*
 * Settles a capture's output rate and step at construction, then wraps gathered samples as JSON
 * text around a Base64 body.
 */
#include "audio/chunker.h"

#include <nlohmann/json.hpp>
#include <utility>

#include "common/base64.h"

namespace velmo::audio {

namespace {

std::string payload_prefix(const std::string& source, std::uint32_t rate) {
  return "{\"source\":" + nlohmann::json(source).dump() + ",\"rate\":" + std::to_string(rate) + ",\"pcm\":\"";
}

}  // namespace

Chunker::Chunker(std::uint32_t input_rate, std::string source) : source_(std::move(source)) {
  // Zero would make the step 0 / 0, so it counts as 1, which gives a step of 1.0.
  std::uint32_t rate = input_rate == 0 ? 1 : input_rate;
  out_rate_ = std::min(rate, kMaxOutputRate);
  step_ = static_cast<double>(rate) / static_cast<double>(out_rate_);
  pending_.reserve(out_rate_);
  payload_prefix_ = payload_prefix(source_, out_rate_);
}

void Chunker::flush_if_ready(shell::EventEmitter& events) {
  if (pending_.size() < out_rate_ / 2) return;
  std::string payload;
  // Each sample is two bytes: 8000 samples make 16000 bytes, or 21336 Base64 characters. The final
  // 2 is the closing quote and brace.
  payload.reserve(payload_prefix_.size() + base64_size(pending_.size() * 2) + 2);
  payload += payload_prefix_;
  append_base64_pcm16(payload, pending_);
  payload += "\"}";
  // clear() keeps the reserved second of room for the next chunk.
  pending_.clear();
  events.emit_json("audio-chunk", std::move(payload));
}

}  // namespace velmo::audio
