#include "assistant/speech/whisper/tokenizer.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <nlohmann/json.hpp>
#include <sstream>

#include "assistant/speech/whisper/safetensors.h"

namespace velmo::assistant::whisper {
namespace {

// Covers code points up to 0xFFFF in at most three bytes. For example, 0x120 becomes C4 A0.
std::string utf8(unsigned code) {
  std::string out;
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
  return out;
}

// GPT-2's table: every byte gets a printable stand-in character.
std::vector<unsigned> byte_stand_ins() {
  std::vector<unsigned> out(256, 0);
  std::vector<bool> direct(256, false);
  for (unsigned b = '!'; b <= '~'; ++b) direct[b] = true;
  for (unsigned b = 0xA1; b <= 0xAC; ++b) direct[b] = true;
  for (unsigned b = 0xAE; b <= 0xFF; ++b) direct[b] = true;
  unsigned next = 256;
  for (unsigned b = 0; b < 256; ++b) out[b] = direct[b] ? b : next++;
  return out;
}

// Splits the stand-in characters of one UTF-8 string into characters.
std::vector<std::string> characters(const std::string& s) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    // The lead byte gives the length of the character; substr clips one that is cut off at the end
    // of the string.
    const std::size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    out.push_back(s.substr(i, n));
    i += n;
  }
  return out;
}

enum class Kind { Letter, Digit, Space, Other };
Kind kind_of(unsigned char c) {
  if (c >= 0x80 || std::isalpha(c)) return Kind::Letter;  // any non-ASCII byte counts as a letter
  if (std::isdigit(c)) return Kind::Digit;
  if (std::isspace(c)) return Kind::Space;
  return Kind::Other;
}

// GPT-2's pre-tokenisation, close enough for prompts: contractions, then runs of letters, digits
// or other marks, each with at most one leading space; a run of spaces leaves its last space to
// the word after it.
std::vector<std::string> pieces(std::string_view text) {
  std::vector<std::string> out;
  std::size_t i = 0;
  const std::size_t n = text.size();
  auto kind_at = [&](std::size_t at) { return kind_of(static_cast<unsigned char>(text[at])); };
  while (i < n) {
    bool contraction = false;
    // Tried only where a piece starts, which is enough because a run of letters stops at the
    // apostrophe: "it's" gives "it" and "'s". Only lower-case forms match.
    for (std::string_view c : {"'s", "'t", "'re", "'ve", "'m", "'ll", "'d"}) {
      if (text.substr(i, c.size()) == c) {
        out.emplace_back(c);
        i += c.size();
        contraction = true;
        break;
      }
    }
    if (contraction) continue;
    std::size_t j = i;
    if (text[j] == ' ' && j + 1 < n && kind_at(j + 1) != Kind::Space) ++j;
    const Kind k = kind_at(j);
    if (k != Kind::Space) {
      while (j < n && kind_at(j) == k) ++j;
    } else {
      while (j < n && kind_at(j) == Kind::Space) ++j;
      // Gives the last space back to the next word: "a", two spaces and "b" become "a", " " and "
      // b". A run of one is kept whole, so that the loop always advances.
      if (j < n && j - i > 1) --j;
    }
    out.emplace_back(text.substr(i, j - i));
    i = j;
  }
  return out;
}

}  // namespace

Result<Tokenizer> Tokenizer::load(const std::filesystem::path& folder) {
  using R = Result<Tokenizer>;
  Tokenizer t;
  const auto stand_ins = byte_stand_ins();
  t.unicode_of_byte_.resize(256);
  std::unordered_map<std::string, unsigned char> byte_of_stand_in;
  for (unsigned b = 0; b < 256; ++b) {
    t.unicode_of_byte_[b] = utf8(stand_ins[b]);
    byte_of_stand_in[t.unicode_of_byte_[b]] = static_cast<unsigned char>(b);
  }
  auto vocab_text = read_model_file(folder / "vocab.json");
  if (!vocab_text) return R::fail(vocab_text.error());
  auto vocab = nlohmann::json::parse(vocab_text.value(), nullptr, false);
  if (!vocab.is_object())
    return R::fail("The speech model's vocabulary is damaged. Delete " + folder.string() +
                   " and restart velmo-assistant to download it again.");
  // The table is sized by the highest id, not by the number of entries, so ids missing from the
  // vocabulary decode to nothing.
  int top = 0;
  for (auto& [token, id] : vocab.items()) top = std::max(top, id.get<int>());
  t.bytes_of_.assign(std::size_t(top) + 1, "");
  for (auto& [token, id] : vocab.items()) {
    std::string bytes;
    for (const auto& ch : characters(token)) {
      auto it = byte_of_stand_in.find(ch);
      if (it != byte_of_stand_in.end()) bytes += static_cast<char>(it->second);
    }
    t.bytes_of_[std::size_t(id.get<int>())] = bytes;
    t.id_of_[token] = id.get<int>();
  }
  auto merges = read_model_file(folder / "merges.txt");
  if (!merges) return R::fail(merges.error());
  std::istringstream lines(merges.value());
  std::string line;
  int rank = 0;
  while (std::getline(lines, line)) {
    // A merge's rank is its place in the file, and a lower rank is applied first by encode.
    // Skipped lines use up no rank.
    if (line.empty() || line.rfind("#version", 0) == 0) continue;
    t.merge_rank_.emplace(line, rank++);
  }
  auto generation_text = read_model_file(folder / "generation_config.json");
  if (!generation_text) return R::fail(generation_text.error());
  auto generation = nlohmann::json::parse(generation_text.value(), nullptr, false);
  if (!generation.is_object() || !generation["lang_to_id"].is_object())
    return R::fail("The speech model's settings are damaged. Delete " + folder.string() +
                   " and restart velmo-assistant to download it again.");
  for (auto& [token, id] : generation["lang_to_id"].items()) {
    // Strips the two-character marks at both ends: "<|de|>" has 6 characters, so substr(2, 2)
    // leaves "de".
    if (token.size() > 4 && token.rfind("<|", 0) == 0)
      t.languages_[token.substr(2, token.size() - 4)] = id.get<int>();
  }
  if (generation["suppress_tokens"].is_array())
    for (auto& id : generation["suppress_tokens"]) t.suppressed_.push_back(id.get<int>());
  if (generation["begin_suppress_tokens"].is_array())
    for (auto& id : generation["begin_suppress_tokens"]) t.suppressed_at_start_.push_back(id.get<int>());
  // Looking up an absent key in a non-const JSON object yields null, which fails the integer test,
  // so the default from SpecialTokens stays.
  auto number = [&](const char* key, int& into) {
    if (generation[key].is_number_integer()) into = generation[key].get<int>();
  };
  number("eos_token_id", t.special_.end_of_text);
  number("decoder_start_token_id", t.special_.start_of_transcript);
  number("prev_sot_token_id", t.special_.start_of_prev);
  number("no_timestamps_token_id", t.special_.no_timestamps);
  if (generation["task_to_id"].is_object()) {
    if (generation["task_to_id"]["transcribe"].is_number_integer())
      t.special_.transcribe = generation["task_to_id"]["transcribe"].get<int>();
    if (generation["task_to_id"]["translate"].is_number_integer())
      t.special_.translate = generation["task_to_id"]["translate"].get<int>();
  }
  // Both neighbours are derived from no_timestamps, so this must follow its reading above: 50363
  // gives 50362 and 50364.
  t.special_.no_speech = t.special_.no_timestamps - 1;
  t.special_.first_timestamp = t.special_.no_timestamps + 1;
  return R::ok(std::move(t));
}

std::string Tokenizer::decode(std::span<const int> ids) const {
  std::string out;
  for (int id : ids) {
    // Skips special tokens and ids outside the table. A character may be split over several
    // tokens, so the result is whole UTF-8 only once all of its tokens are included.
    if (id < 0 || id >= special_.end_of_text || std::size_t(id) >= bytes_of_.size()) continue;
    out += bytes_of_[std::size_t(id)];
  }
  return out;
}

std::vector<int> Tokenizer::encode(std::string_view text) const {
  std::vector<int> ids;
  for (const auto& piece : pieces(text)) {
    std::vector<std::string> symbols;
    for (unsigned char c : piece) symbols.push_back(unicode_of_byte_[c]);
    while (symbols.size() > 1) {
      int best = INT_MAX;
      std::size_t at = 0;
      for (std::size_t i = 0; i + 1 < symbols.size(); ++i) {
        auto it = merge_rank_.find(symbols[i] + " " + symbols[i + 1]);
        // The strict comparison picks the leftmost place when the same pair occurs more than once.
        if (it != merge_rank_.end() && it->second < best) {
          best = it->second;
          at = i;
        }
      }
      if (best == INT_MAX) break;
      symbols[at] += symbols[at + 1];
      symbols.erase(symbols.begin() + static_cast<long>(at) + 1);
    }
    for (const auto& s : symbols) {
      auto it = id_of_.find(s);
      // A symbol without an id is dropped silently, so the ids may not cover the whole text.
      if (it != id_of_.end()) ids.push_back(it->second);
    }
  }
  return ids;
}

std::optional<int> Tokenizer::language_token(std::string_view code) const {
  auto it = languages_.find(std::string(code));
  if (it == languages_.end()) return std::nullopt;
  return it->second;
}

}  // namespace velmo::assistant::whisper
