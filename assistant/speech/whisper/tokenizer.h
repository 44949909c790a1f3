#pragma once
// Whisper's byte-level BPE vocabulary: token ids to text, text to ids (for prompts), and the
// special tokens that steer the decoder.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/result.h"

namespace velmo::assistant::whisper {

struct SpecialTokens {
  int end_of_text = 50257;
  int start_of_transcript = 50258;
  int translate = 50358;
  int transcribe = 50359;
  int start_of_prev = 50361;
  int no_speech = 50362;
  int no_timestamps = 50363;
  int first_timestamp = 50364;
};

class Tokenizer {
 public:
  // Reads vocab.json, merges.txt and generation_config.json from one folder.
  static Result<Tokenizer> load(const std::filesystem::path& folder);

  std::string decode(std::span<const int> ids) const;  // special tokens are left out
  std::vector<int> encode(std::string_view text) const;

  const SpecialTokens& special() const { return special_; }
  // The language token for a code such as "de" (lower case, no region); none when the model
  // lacks that language.
  std::optional<int> language_token(std::string_view code) const;
  const std::map<std::string, int>& languages() const { return languages_; }
  // Tokens the model must never write (from its generation settings), and those it must not
  // start with.
  const std::vector<int>& suppressed() const { return suppressed_; }
  const std::vector<int>& suppressed_at_start() const { return suppressed_at_start_; }
  bool is_text(int id) const { return id < special_.end_of_text; }

 private:
  std::vector<std::string> bytes_of_;  // id -> the bytes it stands for
  std::unordered_map<std::string, int> id_of_;
  std::unordered_map<std::string, int> merge_rank_;
  std::map<std::string, int> languages_;  // "de" -> token
  std::vector<int> suppressed_, suppressed_at_start_;
  SpecialTokens special_;
  std::vector<std::string> unicode_of_byte_;  // byte -> its stand-in character (UTF-8)
};

}  // namespace velmo::assistant::whisper
