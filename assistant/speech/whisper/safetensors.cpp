/*
 * Maps a weights file into memory and hands out its tensors as spans. Opening checks the layout
 * once: an 8-byte header length, a JSON header, then the tensor bytes, with the byte range of each
 * entry recorded after a bounds check. A later lookup by name checks type, shape and length before
 * pointing into the mapping. The spans are valid only while the SafeTensors object lives, since
 * its destructor unmaps the file.
 */
#include "assistant/speech/whisper/safetensors.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace velmo::assistant::whisper {

// Only a file that cannot be opened is reported as missing; an empty one comes back as an empty
// string.
Result<std::string> read_model_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in)
    return Result<std::string>::fail("The speech model's file " + file.string() +
                                     " is missing. Restart velmo-assistant to download the model again.");
  std::ostringstream s;
  s << in.rdbuf();
  return Result<std::string>::ok(s.str());
}

Result<std::shared_ptr<SafeTensors>> SafeTensors::open(const std::filesystem::path& file) {
  using R = Result<std::shared_ptr<SafeTensors>>;
  auto damaged = [&](const std::string& why) {
    return R::fail("The speech model's weights in " + file.string() + " cannot be read (" + why +
                   "). Delete the file and restart velmo-assistant to download it again.");
  };
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return damaged(std::strerror(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0 || st.st_size < 8) {
    ::close(fd);
    return damaged("the file is too short");
  }
  // The mapping stays valid after the descriptor is closed, so one close, before the result is
  // checked, covers both outcomes.
  void* map = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
  ::close(fd);
  if (map == MAP_FAILED) return damaged(std::strerror(errno));
  // From here the object owns the mapping, so each early return below unmaps it through the
  // destructor.
  std::shared_ptr<SafeTensors> out(new SafeTensors());
  out->file_ = file;
  out->data_ = static_cast<const unsigned char*>(map);
  out->size_ = static_cast<std::size_t>(st.st_size);
  std::uint64_t header = 0;
  // The length is stored little-endian, so the loop runs from the last byte down: hex bytes 10 01
  // followed by zeros give 0x110, or 272.
  for (int i = 7; i >= 0; --i) header = (header << 8) | out->data_[i];
  // Comparing with size - 8 avoids the overflow that 8 + header could have; the size was checked
  // above to be at least 8.
  if (header > out->size_ - 8) return damaged("its header runs past the end");
  out->body_ = 8 + header;
  auto parsed = nlohmann::json::parse(out->data_ + 8, out->data_ + 8 + header, nullptr, false);
  if (!parsed.is_object()) return damaged("its header is not JSON");
  for (auto& [name, v] : parsed.items()) {
    if (name == "__metadata__") continue;
    if (!v.is_object() || !v["dtype"].is_string() || !v["shape"].is_array() ||
        !v["data_offsets"].is_array() || v["data_offsets"].size() != 2)
      return damaged("the entry " + name + " is malformed");
    Entry e;
    e.dtype = v["dtype"].get<std::string>();
    for (auto& d : v["shape"]) e.shape.push_back(d.get<std::int64_t>());
    e.begin = v["data_offsets"][0].get<std::size_t>();
    e.end = v["data_offsets"][1].get<std::size_t>();
    // Offsets count from body_, not from the start of the file.
    if (e.end < e.begin || e.end > out->size_ - out->body_)
      return damaged("the tensor " + name + " runs past the end");
    out->entries_.emplace(name, std::move(e));
  }
  return R::ok(std::move(out));
}

SafeTensors::~SafeTensors() {
  if (data_) ::munmap(const_cast<unsigned char*>(data_), size_);
}

Result<Tensor> SafeTensors::get(const std::string& name,
                                const std::vector<std::int64_t>& expected_shape) const {
  using R = Result<Tensor>;
  auto wrong = [&](const std::string& why) {
    return R::fail("The speech model in " + file_.string() + " does not fit this version of Velmo (" + why +
                   "). Delete the models folder and restart velmo-assistant to download it again.");
  };
  auto it = entries_.find(name);
  if (it == entries_.end()) return wrong("it has no " + name);
  const Entry& e = it->second;
  if (e.dtype != "F32") return wrong(name + " is " + e.dtype + ", not F32");
  if (!expected_shape.empty() && e.shape != expected_shape) return wrong(name + " has another shape");
  std::size_t count = 1;
  // An empty shape leaves the count at 1, a single value.
  for (auto d : e.shape) count *= static_cast<std::size_t>(d);
  if (count * sizeof(float) != e.end - e.begin) return wrong(name + " has the wrong length");
  const unsigned char* at = data_ + body_ + e.begin;
  Tensor t;
  t.shape = e.shape;
  if (reinterpret_cast<std::uintptr_t>(at) % alignof(float) == 0) {
    t.values = std::span<const float>(reinterpret_cast<const float*>(at), count);
  } else {
    // Held by pointer, so the vector that the span refers to stays where it is when copies_ grows.
    auto copy = std::make_unique<std::vector<float>>(count);
    std::memcpy(copy->data(), at, count * sizeof(float));
    t.values = *copy;
    copies_.push_back(std::move(copy));
  }
  return R::ok(std::move(t));
}

}  // namespace velmo::assistant::whisper
