#pragma once
// Events flow from the native side to every embedded page of every window.
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace velmo::shell {

class EventEmitter {
 public:
  virtual ~EventEmitter() = default;
  // Safe from any thread, including the sound server's. `payload_json` is already JSON text,
  // so hot paths (audio chunks) serialise once, on their own thread.
  virtual void emit_json(std::string_view event, std::string payload_json) = 0;
  void emit(std::string_view event, const nlohmann::json& payload) { emit_json(event, payload.dump()); }
};

}  // namespace velmo::shell
