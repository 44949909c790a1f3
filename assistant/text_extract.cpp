/*
 * Turns the bytes of an upload into text, with the reader chosen by the file name's extension.
 * extract_text is the way in; a PDF is read either in this process or by a child process that runs
 * the same reader and answers in JSON. PDF pages without text, and picture files, go through OCR.
 * Failures come back as sentences for the user, and text that is blank in the end is a failure
 * too. The child's program and limits are shared state, kept behind a mutex.
 */
#include "assistant/text_extract.h"

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>

#include <nlohmann/json.hpp>

#include "assistant/answers/answerer.h"
#include "assistant/answers/picture_limits.h"
#include "assistant/speech/temp_file.h"
#include "common/text.h"

namespace velmo::assistant {
namespace {

constexpr std::size_t kMaxXmlBytes = 64u * 1024 * 1024;  // refuses zip bombs
// Each scanned page has to be rendered and read by OCR, so textless pages after the first 20 add
// nothing to the result.
constexpr int kMaxScannedPages = 20;

std::string lower_extension(std::string_view filename) {
  // Only the last dot counts: "cv.final.PDF" gives "pdf", and a name without a dot gives an empty
  // extension that no reader takes.
  auto dot = filename.rfind('.');
  if (dot == std::string_view::npos) return {};
  std::string ext(filename.substr(dot + 1));
  // tolower is undefined for negative values, so each byte is passed as unsigned.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext;
}

bool is_picture(const std::string& ext) {
  return ext == "png" || ext == "jpg" || ext == "jpeg" || ext == "webp" || ext == "gif" || ext == "bmp" ||
         ext == "tif" || ext == "tiff";
}

std::string ocr(std::string_view picture) {
  return std::string(trim(answer_from_screenshot(picture, AnswerContext{}).text_read));
}

void quiet_poppler(const std::string&, void*) {}

std::string render_and_read(poppler::page& page) {
  // A page may say it is 200 inches a side: at the usual resolution that would be 900 million
  // pixels, so large pages are rendered coarser, within what a picture is read at.
  const poppler::rectf box = page.page_rect(poppler::media_box);
  // The box is in points, 72 to the inch: a page of 612 × 792 would be 1275 × 1650 pixels at 150
  // dpi.
  const double dpi = dpi_for_reading(box.width(), box.height(), 150);
  poppler::page_renderer renderer;
  poppler::image image = renderer.render_page(&page, dpi, dpi);
  if (!image.is_valid()) return {};
  // Poppler saves an image to a path, not to memory, so the PNG makes a detour through a temporary
  // file. mkstemp picks the unique name, and the file is removed whether or not the save worked.
  char path[] = "/tmp/velmo-page-XXXXXX";
  int fd = ::mkstemp(path);
  if (fd < 0) return {};
  ::close(fd);
  std::string text;
  if (image.save(path, "png")) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    text = ocr(bytes.str());
  }
  ::unlink(path);
  return text;
}

Result<std::string> pdf_text(std::string_view name, std::string_view bytes) {
  poppler::set_debug_error_function(quiet_poppler, nullptr);
  // Poppler reads from these bytes without copying them, so they must outlive `doc`.
  std::unique_ptr<poppler::document> doc(
      poppler::document::load_from_raw_data(bytes.data(), static_cast<int>(bytes.size())));
  if (!doc) {
    return Result<std::string>::fail(
        std::string(name) + " is not a PDF that Velmo can read. Save it again as PDF and upload it.");
  }
  if (doc->is_locked()) {
    return Result<std::string>::fail(std::string(name) +
                                     " is protected by a password. Remove the password and upload it again.");
  }
  std::string text;
  int scanned = 0;
  for (int i = 0; i < doc->pages(); ++i) {
    std::unique_ptr<poppler::page> page(doc->create_page(i));
    // A page that cannot be opened is passed over, and the rest of the document is still read.
    if (!page) continue;
    auto utf8 = page->text().to_utf8();
    std::string page_text(trim(std::string(utf8.begin(), utf8.end())));
    // Only a page with no text of its own is rendered; one with even a few words keeps those and
    // skips OCR.
    if (page_text.empty() && scanned < kMaxScannedPages) {
      ++scanned;
      page_text = render_and_read(*page);
    }
    if (!page_text.empty()) text += page_text + "\n\n";
  }
  return Result<std::string>::ok(std::string(trim(text)));
}

// The program and its limits belong together; the mutex keeps a reader from seeing one new and the
// other old.
struct PdfHelper {
  std::mutex mutex;
  std::string program;
  ProcessLimits limits;
};

PdfHelper& pdf_helper() {
  static PdfHelper helper;
  return helper;
}

Result<std::string> pdf_text_in_helper(std::string_view name, std::string_view bytes,
                                       const std::string& program, const ProcessLimits& limits) {
  // One sentence serves each case where the child gives no usable reply: it could not be run to
  // the end, its output is not a JSON object, or the object lacks a text.
  auto stopped = [&] {
    return Result<std::string>::fail(
        std::string(name) +
        " takes more time or memory to read than Velmo gives one document. Save it "
        "again as a smaller PDF, or upload its text.");
  };
  TempFile file(bytes);
  if (!file.ok()) {
    return Result<std::string>::fail(std::string(name) +
                                     " could not be stored for reading. Free some disk space and try again.");
  }
  auto out = run_and_capture({program, "--read-pdf", file.path()}, limits);
  if (!out) return stopped();
  // Parsed without exceptions, because output cut off in the middle is expected here and is
  // handled as a non-object.
  auto reply = nlohmann::json::parse(out.value(), nullptr, false);
  if (!reply.is_object()) return stopped();  // killed or out of memory before it could answer
  if (reply.contains("error") && reply["error"].is_string()) {
    // The helper names the file it was given; the user knows it by its own name.
    std::string sentence = reply["error"].get<std::string>();
    // "document.pdf" has 12 characters, so "document.pdf is not a PDF" becomes "cv.pdf is not a
    // PDF". The name must stay the same as the one read_pdf_for_helper uses.
    if (sentence.starts_with("document.pdf")) sentence = std::string(name) + sentence.substr(12);
    return Result<std::string>::fail(sentence);
  }
  if (!reply.contains("text") || !reply["text"].is_string()) return stopped();
  return Result<std::string>::ok(reply["text"].get<std::string>());
}

Result<std::string> docx_text(std::string_view name, std::string_view bytes) {
  auto unreadable = [&] {
    return Result<std::string>::fail(std::string(name) +
                                     " is not a Word document that Velmo can read. Save it again as .docx or "
                                     "PDF and upload it.");
  };
  zip_error_t error;
  zip_error_init(&error);
  // The 0 means libzip does not take over the bytes; the caller's buffer has to last as long as
  // the archive.
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  if (!source) return unreadable();
  zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
  zip_error_fini(&error);
  if (!archive) {
    // The archive takes over the source only when opening succeeds, so after a failure it is freed
    // here.
    zip_source_free(source);
    return unreadable();
  }
  // Discarding closes the archive without writing anything, on each return below.
  std::unique_ptr<zip_t, decltype(&zip_discard)> owner(archive, zip_discard);
  zip_stat_t stat;
  zip_stat_init(&stat);
  // The unpacked size is checked before the string of that size is allocated, and an entry that
  // does not state its size is refused.
  if (zip_stat(archive, "word/document.xml", 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE) ||
      stat.size > kMaxXmlBytes) {
    return unreadable();
  }
  zip_file_t* file = zip_fopen(archive, "word/document.xml", 0);
  if (!file) return unreadable();
  std::string xml(stat.size, '\0');
  zip_int64_t got = zip_fread(file, xml.data(), xml.size());
  zip_fclose(file);
  // Fewer bytes than stated means a damaged entry, so no partial text is returned.
  if (got != static_cast<zip_int64_t>(xml.size())) return unreadable();
  return Result<std::string>::ok(std::string(trim(docx_xml_text(xml))));
}

// An unknown name or a bad number adds nothing, so "&bogus;" disappears from the text.
void append_entity(std::string& out, std::string_view entity) {
  if (entity == "lt")
    out += '<';
  else if (entity == "gt")
    out += '>';
  else if (entity == "amp")
    out += '&';
  else if (entity == "quot")
    out += '"';
  else if (entity == "apos")
    out += '\'';
  else if (entity.size() > 1 && entity[0] == '#') {
    bool hex = entity[1] == 'x' || entity[1] == 'X';
    std::string digits(entity.substr(hex ? 2 : 1));
    char* end = nullptr;
    unsigned long code = std::strtoul(digits.c_str(), &end, hex ? 16 : 10);
    // Refuses missing or stray digits, zero, numbers above the Unicode range and surrogates, which
    // UTF-8 cannot hold.
    if (digits.empty() || *end != '\0' || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
      return;
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      // Two bytes: 233 (é) becomes C3 A9.
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      // Three bytes: 0x2713 (✓) becomes E2 9C 93.
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (code >> 18));
      out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
}

}  // namespace

std::string docx_xml_text(std::string_view xml) {
  std::string out;
  // True only between <w:t> and </w:t>; characters elsewhere, such as line breaks between tags,
  // are dropped.
  bool in_text = false;
  std::size_t i = 0;
  while (i < xml.size()) {
    if (xml[i] == '<') {
      auto close = xml.find('>', i);
      // A tag that never closes ends the scan, and the text gathered so far is kept.
      if (close == std::string_view::npos) break;
      std::string_view tag = xml.substr(i + 1, close - i - 1);
      bool closing = tag.starts_with("/");
      std::string_view bare = closing ? tag.substr(1) : tag;
      // Cutting at a space or slash makes "w:t xml:space=..." into "w:t" and "w:br/" into "w:br".
      // The slash of a closing tag is put back so that the two kinds stay apart.
      std::string tag_name =
          (closing ? "/" : "") + std::string(bare.substr(0, bare.find_first_of(" /\t\r\n")));
      // <w:t/> has no closing tag to follow it, so it must not switch text on.
      if (tag_name == "w:t")
        in_text = tag.empty() || tag.back() != '/';
      else if (tag_name == "/w:t")
        in_text = false;
      else if (tag_name == "w:tab")
        out += '\t';
      else if (tag_name == "w:br" || tag_name == "w:cr" || tag_name == "/w:p")
        out += '\n';
      i = close + 1;
    } else if (in_text && xml[i] == '&') {
      auto semi = xml.find(';', i);
      // Without a semicolon within 10 bytes the ampersand is taken as plain text, and the scan
      // goes on with the next character.
      if (semi == std::string_view::npos || semi - i > 10) {
        out += '&';
        ++i;
        continue;
      }
      append_entity(out, xml.substr(i + 1, semi - i - 1));
      i = semi + 1;
    } else {
      if (in_text) out += xml[i];
      ++i;
    }
  }
  return out;
}

void read_pdfs_with(std::string program, ProcessLimits limits) {
  std::lock_guard lock(pdf_helper().mutex);
  pdf_helper().program = std::move(program);
  pdf_helper().limits = limits;
}

int read_pdf_for_helper(const std::string& path, std::ostream& out) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  // A file that cannot be opened gives no bytes, and so ends as an error from pdf_text. The exit
  // code is 0 either way; the JSON key tells the parent which it was.
  auto text = pdf_text("document.pdf", bytes.str());
  nlohmann::json reply;
  if (text)
    reply["text"] = text.value();
  else
    reply["error"] = text.error();
  // dump would throw on bytes that are not valid UTF-8; this mode writes the replacement character
  // instead.
  out << reply.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return 0;
}

std::size_t utf8_length(std::string_view text) {
  // Bytes of the form 10xxxxxx continue a character, so counting the others counts characters: é
  // is C3 A9 and counts once.
  return static_cast<std::size_t>(std::count_if(
      text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

Result<std::string> extract_text(std::string_view filename, std::string_view bytes) {
  std::string name(filename);
  if (bytes.empty()) return Result<std::string>::fail(name + " is empty. Choose a file with text in it.");
  std::string ext = lower_extension(filename);
  // A placeholder: each branch below either replaces it or returns its own error.
  Result<std::string> text = Result<std::string>::fail("");
  if (ext == "txt" || ext == "md" || ext == "markdown" || ext == "text") {
    text = Result<std::string>::ok(std::string(bytes));
  } else if (ext == "pdf") {
    std::string program;
    ProcessLimits limits;
    {
      // The settings are copied and the lock released before reading starts, so one slow PDF does
      // not hold up the others.
      std::lock_guard lock(pdf_helper().mutex);
      program = pdf_helper().program;
      limits = pdf_helper().limits;
    }
    text = program.empty() ? pdf_text(filename, bytes) : pdf_text_in_helper(filename, bytes, program, limits);
  } else if (ext == "docx") {
    text = docx_text(filename, bytes);
  } else if (ext == "doc") {
    return Result<std::string>::fail(
        name + " is an old Word file (.doc). Save it as .docx or PDF and upload it again.");
  } else if (is_picture(ext)) {
    text = Result<std::string>::ok(ocr(bytes));
  } else {
    return Result<std::string>::fail(name +
                                     " is not a file Velmo can read. Upload a PDF, a Word (.docx), text or "
                                     "Markdown file, or a picture of a page.");
  }
  if (!text) return text;
  // Applies to all readers, for example a picture in which OCR found no words. The trimming is
  // only for this check; plain text is returned with its spaces.
  if (trim(text.value()).empty()) {
    return Result<std::string>::fail("Velmo found no text in " + name +
                                     ". Upload a file with text in it, or a sharper picture of the page.");
  }
  return text;
}

}  // namespace velmo::assistant
