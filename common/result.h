#pragma once
// A value or the sentence that tells the user why there is none. Every fallible operation of
// the native code returns one of these; exceptions never cross a thread or the command bridge.
#include <optional>
#include <string>
#include <utility>

namespace velmo {

template <class T>
class Result {
 public:
  static Result ok(T value) { return Result(std::move(value), {}); }
  static Result fail(std::string message) { return Result(std::nullopt, std::move(message)); }

  explicit operator bool() const { return value_.has_value(); }
  bool is_ok() const { return value_.has_value(); }
  const T& value() const& { return *value_; }
  T& value() & { return *value_; }
  T&& value() && { return std::move(*value_); }
  const std::string& error() const { return error_; }

 private:
  Result(std::optional<T> value, std::string error) : value_(std::move(value)), error_(std::move(error)) {}
  std::optional<T> value_;
  std::string error_;
};

// For operations that succeed with nothing to say.
struct Unit {};
using Status = Result<Unit>;
inline Status ok_status() { return Status::ok(Unit{}); }

}  // namespace velmo
