#pragma once
// Read-only view of a .safetensors file: the file is mapped once and each float tensor is read
// in place (copied only when the file places it at an address a float cannot start at).
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "common/result.h"

namespace velmo::assistant::whisper {

// A whole file of the model's folder (its settings, vocabulary, merges), or the sentence that it
// is missing.
Result<std::string> read_model_file(const std::filesystem::path& file);

struct Tensor {
  std::vector<std::int64_t> shape;
  std::span<const float> values;
  std::int64_t rows() const { return shape.empty() ? 0 : shape.front(); }
};

class SafeTensors {
 public:
  static Result<std::shared_ptr<SafeTensors>> open(const std::filesystem::path& file);
  ~SafeTensors();
  SafeTensors(const SafeTensors&) = delete;
  SafeTensors& operator=(const SafeTensors&) = delete;

  // Fails with a sentence naming the tensor when it is missing, not 32-bit float, or not of
  // `expected_shape` (an empty expectation accepts any shape).
  Result<Tensor> get(const std::string& name, const std::vector<std::int64_t>& expected_shape) const;
  std::size_t mapped_bytes() const { return size_; }

 private:
  SafeTensors() = default;
  struct Entry {
    std::string dtype;
    std::vector<std::int64_t> shape;
    std::size_t begin = 0, end = 0;
  };
  std::filesystem::path file_;
  const unsigned char* data_ = nullptr;  // the whole mapping
  std::size_t size_ = 0;
  std::size_t body_ = 0;  // where the tensors start
  std::map<std::string, Entry> entries_;
  mutable std::vector<std::unique_ptr<std::vector<float>>> copies_;
};

}  // namespace velmo::assistant::whisper
