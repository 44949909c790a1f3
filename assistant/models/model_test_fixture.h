/*
 * Gives each download test a temporary folder of its own, a hub on loopback and a model of two
 * files. add_file keeps three records in step: the spec with hash and size, the hub's copy, and
 * the expected bytes that expect_all_in_place compares with the disk. The downloader is made on
 * first use, by file() and model_folder() too, so a test that changes tuning_ or endpoint_ does so
 * before calling any of these.
 */
#pragma once
// What the model download tests share: a stand-in hub holding a two-file model, a models folder
// of their own, and helpers for the files.
#include <gtest/gtest.h>
#include <sodium.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include "assistant/models/model_download.h"
#include "assistant/models/stand_in_hub.h"

namespace velmo::assistant {

namespace fs = std::filesystem;

inline constexpr auto kWait = std::chrono::seconds(30);
inline const std::string kRepo = "openai/whisper-base";
inline const std::string kRevision = "0123456789abcdef0123456789abcdef01234567";

// The standard fixes the output of mt19937, so a size and seed give the same bytes, and the same
// hash, on each run.
inline std::string bytes_of(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (auto& byte : bytes) byte = static_cast<char>(random() & 0xFF);
  return bytes;
}

inline std::string sha256_of(const std::string& bytes) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  char hex[sizeof digest * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  return hex;
}

// A missing file reads as an empty string, just like an empty one.
inline std::string read_all(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

inline void write_all(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << bytes;
}

// Appends to the whole name: "model.bin" becomes "model.bin.part", where replace_extension would
// have dropped ".bin".
inline fs::path part_of(const fs::path& file) { return fs::path(file).concat(".part"); }

// Polls `what` until it holds or the wait ends; for states between the start and the end.
inline bool eventually(const std::function<bool()>& what) {
  const auto deadline = std::chrono::steady_clock::now() + kWait;
  while (!what()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

class ModelDownloadTest : public testing::Test {
 public:
  ModelDownloadTest() {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array.
    char pattern[] = "/tmp/velmo-models-XXXXXX";
    root_ = mkdtemp(pattern);
    endpoint_ = hub_.endpoint();
    add_file("model.bin", bytes_of(300'000, 1));
    add_file("onnx/config.json", bytes_of(700, 2));
  }
  ~ModelDownloadTest() override {
    // The downloader must go before its folder is removed; left to the member destructors it would
    // outlive remove_all.
    downloads_.reset();
    fs::remove_all(root_);
  }

  void add_file(const std::string& path, std::string bytes) {
    spec_.files.push_back({path, sha256_of(bytes), bytes.size()});
    hub_.put(kRepo, kRevision, path, bytes);
    // The move comes last, because the hash, the size and the hub's copy are all taken from
    // `bytes`.
    contents_[path] = std::move(bytes);
  }

  ModelDownloads& downloads() {
    if (!downloads_) downloads_ = std::make_unique<ModelDownloads>(models_dir(), endpoint_, tuning_);
    return *downloads_;
  }
  ModelProgress start_and_wait() {
    downloads().start(spec_);
    return wait_for(downloads(), spec_, kWait);
  }
  fs::path models_dir() const { return root_ / "models"; }
  fs::path file(const std::string& path) { return downloads().file_path(spec_, path); }
  fs::path model_folder() { return file("model.bin").parent_path(); }

  void expect_all_in_place() {
    for (const auto& [path, bytes] : contents_) {
      EXPECT_EQ(read_all(file(path)), bytes) << path;
      EXPECT_FALSE(fs::exists(part_of(file(path)))) << path;
    }
  }

  fs::path root_;
  StandInHub hub_;
  std::string endpoint_;
  ModelDownloadTuning tuning_{std::chrono::seconds(5), std::chrono::seconds(60),
                              std::chrono::milliseconds(5)};
  ModelSpec spec_{"speech model", kRepo, kRevision, {}};
  std::map<std::string, std::string> contents_;
  std::unique_ptr<ModelDownloads> downloads_;
};

}  // namespace velmo::assistant
