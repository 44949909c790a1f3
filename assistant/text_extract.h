#pragma once
// The text of an uploaded document or CV: text and Markdown as they are, PDF through Poppler
// (scanned pages through OCR), Word (.docx) as zip + XML, pictures of pages through OCR.
#include <cstddef>
#include <string>
#include <string_view>

#include "common/result.h"

namespace velmo::assistant {

// Fails with a sentence naming the file when it cannot be read.
Result<std::string> extract_text(std::string_view filename, std::string_view bytes);

// Number of Unicode characters in UTF-8 text.
std::size_t utf8_length(std::string_view text);

// The words of a Word document's main XML part, one paragraph a line.
std::string docx_xml_text(std::string_view xml);

}  // namespace velmo::assistant
