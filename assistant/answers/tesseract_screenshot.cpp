// Screenshot questions: the picture's text read by the `tesseract` command, then answered
// like a spoken question.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "assistant/answers/answerer.h"
#include "assistant/answers/coding_answer.h"
#include "assistant/answers/picture_limits.h"
#include "assistant/answers/text_tools.h"
#include "assistant/speech/temp_file.h"
#include "common/process.h"

namespace velmo::assistant {
namespace {

constexpr std::size_t kMaxQuestionChars = 600;

// Tesseract needs a few bytes a pixel and FFmpeg less; the pictures they get are within
// kMaxPicturePixels and Tesseract's within kMaxReadPixels, so a gigabyte and half a minute are
// ample for any of them.
ProcessLimits helper_limits() {
  ProcessLimits limits;
  limits.seconds = 30;
  limits.memory_bytes = std::size_t{1} << 30;
  limits.output_bytes = std::size_t{64} << 20;
  return limits;
}

// The picture scaled down to `size` by FFmpeg, as a grey PNG; empty when that fails.
std::string scaled_down(const TempFile& picture, const char* demuxer, PictureSize size) {
  auto out = run_and_capture(
      {"ffmpeg",
       "-nostdin",
       "-hide_banner",
       "-loglevel",
       "error",
       "-protocol_whitelist",
       "file,pipe",
       "-f",
       demuxer,
       "-i",
       "file:" + picture.path(),
       "-frames:v",
       "1",
       "-vf",
       "scale=" + std::to_string(size.width) + ":" + std::to_string(size.height) + ":flags=area",
       "-pix_fmt",
       "gray",
       "-f",
       "image2pipe",
       "-c:v",
       "png",
       "pipe:1"},
      helper_limits());
  return out ? std::move(out.value()) : std::string();
}

std::string read_text(std::string_view picture) {
  // PNG and JPEG, should a browser send one; their header says how large they decode.
  auto size = picture_size(picture);
  if (!size || std::uint64_t{size->width} * size->height > kMaxPicturePixels) return {};
  TempFile file(picture);
  if (!file.ok()) return {};
  const PictureSize reading = size_for_reading(*size);
  std::optional<TempFile> scaled;
  if (reading.width != size->width || reading.height != size->height) {
    std::string smaller =
        scaled_down(file, picture.starts_with("\x89PNG") ? "png_pipe" : "jpeg_pipe", reading);
    if (smaller.empty()) return {};
    scaled.emplace(smaller);
    if (!scaled->ok()) return {};
  }
  auto out = run_and_capture({"tesseract", (scaled ? *scaled : file).path(), "stdout", "-l", "eng"},
                             helper_limits());
  return out ? std::string(trim(out.value())) : std::string();
}

// The lines of the picture's text, trimmed, without blank ones.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (auto line = trim(std::string_view(text).substr(start, end - start)); !line.empty())
      lines.emplace_back(line);
    start = end + 1;
  }
  return lines;
}

// Tesseract's text blocks (paragraphs, a task statement, a panel beside it): runs of lines
// between blank lines, each joined into one.
std::vector<std::string> blocks_of(const std::string& text) {
  std::vector<std::string> blocks;
  std::string block;
  for (std::size_t start = 0; start <= text.size();) {
    auto end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const auto line = trim(std::string_view(text).substr(start, end - start));
    if (line.empty()) {
      if (!block.empty()) blocks.push_back(std::exchange(block, {}));
    } else {
      block += (block.empty() ? "" : " ") + std::string(line);
    }
    start = end + 1;
  }
  if (!block.empty()) blocks.push_back(block);
  return blocks;
}

std::string clip(std::string s) {
  if (s.size() > kMaxQuestionChars) {
    s.resize(kMaxQuestionChars);
    while (!s.empty() && (static_cast<unsigned char>(s.back()) & 0xC0) == 0x80)
      s.pop_back();  // whole characters
    if (!s.empty()) s.pop_back();
    s += "...";
  }
  return s;
}

}  // namespace

ScreenshotAnswer answer_from_screenshot(std::string_view png, const AnswerContext& context,
                                        bool left_out_own_windows) {
  ScreenshotAnswer out;
  out.text_read = read_text(png);
  if (out.text_read.empty()) {
    out.answer =
        "I could not read any text in this screenshot. Make sure the question is visible and large enough on "
        "screen, then take the screenshot again, or type the question.";
    return out;
  }
  const auto lines = lines_of(out.text_read);
  std::string all;
  for (const auto& l : lines) all += (all.empty() ? "" : " ") + l;

  // A coding task is answered as a whole, with code, whatever kind of interview the session was
  // set up as: a task on screen is a coding task, and the question is the block of text that
  // holds it, not what stands around it. Otherwise the first line that reads as a question is
  // the question, and the whole text when none does.
  const bool coding_task = is_coding_question(all);
  AnswerContext answering = context;
  if (coding_task) answering.coding = true;
  std::string question = clip(all);
  if (coding_task) {
    for (const auto& block : blocks_of(out.text_read)) {
      if (is_coding_question(block)) {
        question = clip(block);
        break;
      }
    }
  } else {
    for (const auto& l : lines) {
      if (is_question(l) && words_of(l).size() >= 3) {
        question = clip(l);
        break;
      }
    }
  }
  out.answer = "The screenshot asks: \u201C" + question + "\u201D\n";
  if (left_out_own_windows)
    out.answer +=
        "(Read from your screen without Velmo's console and floating panel, which left it for the "
        "picture.)\n";
  out.answer += "\n" + compose_answer(answering, question);
  return out;
}

}  // namespace velmo::assistant
