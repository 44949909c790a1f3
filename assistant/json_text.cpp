/*
 * Writes transcript lines and answers as JSON objects, appending to a string the caller owns. The
 * object writers emit fixed keys and numbers directly and pass text values through one string
 * escaper. That escaper checks multi-byte sequences as it goes, so its output is valid UTF-8 even
 * when the input is not.
 */
#include "assistant/json_text.h"

namespace velmo::assistant {
namespace {

// Length of the valid UTF-8 sequence at `at`, or 0.
std::size_t utf8_sequence(std::string_view text, std::size_t at) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(at);
  // Bytes 80 to BF only continue a sequence, and C0 and C1 could only start overlong forms, so
  // leads below C2 give 0.
  std::size_t length = lead < 0xC2 ? 0 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF5 ? 4 : 0;
  if (length == 0 || at + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
  }
  unsigned char second = byte(at + 1);
  // The continuation check alone would accept ED A0 80, which encodes the surrogate U+D800.
  if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) || (lead == 0xF0 && second < 0x90) ||
      (lead == 0xF4 && second > 0x8F)) {
    return 0;  // overlong forms, surrogates, beyond U+10FFFF
  }
  return length;
}

// The name is copied without escaping, so it must hold no quotes, backslashes or control
// characters.
void append_field(std::string& out, const char* name) {
  out += '"';
  out += name;
  out += "\":";
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  std::size_t i = 0;
  while (i < text.size()) {
    // Plain printable ASCII goes in as one run.
    std::size_t run = i;
    while (run < text.size()) {
      unsigned char r = static_cast<unsigned char>(text[run]);
      if (r < 0x20 || r >= 0x80 || r == '"' || r == '\\') break;
      ++run;
    }
    if (run > i) {
      out.append(text.data() + i, run - i);
      i = run;
      continue;
    }
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      std::size_t length = utf8_sequence(text, i);
      if (length == 0) {
        // U+FFFD replaces one byte and the scan resumes at the next, so valid text after a bad
        // byte is kept. A text cut off after E2 82 ends in two replacement characters.
        out += "\xEF\xBF\xBD";
        ++i;
      } else {
        out.append(text.substr(i, length));
        i += length;
      }
      continue;
    }
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 15];
        } else {
          out += static_cast<char>(c);
        }
    }
    ++i;
  }
  out += '"';
}

void append_line_json(std::string& out, const Line& line) {
  out += "{\"id\":" + std::to_string(line.id) + ",";
  append_field(out, "speaker");
  append_json_string(out, line.speaker);
  out += ',';
  append_field(out, "message");
  append_json_string(out, line.message);
  out += line.is_question ? ",\"is_question\":true," : ",\"is_question\":false,";
  append_field(out, "created_at");
  append_json_string(out, iso_time(line.created_at));
  out += '}';
}

void append_answer_json(std::string& out, const Answer& answer) {
  out += "{\"id\":" + std::to_string(answer.id) + ",\"transcript_id\":";
  // The key stays present without a transcript, with a bare null rather than a string.
  out += answer.transcript_id ? std::to_string(*answer.transcript_id) : "null";
  out += ',';
  append_field(out, "question");
  append_json_string(out, answer.question);
  out += ',';
  append_field(out, "answer");
  append_json_string(out, answer.answer);
  out += ',';
  append_field(out, "created_at");
  append_json_string(out, iso_time(answer.created_at));
  out += '}';
}

}  // namespace velmo::assistant
