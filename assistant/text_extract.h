#pragma once
// The text of an uploaded document or CV: text and Markdown as they are, PDF through Poppler
// (scanned pages through OCR), Word (.docx) as zip + XML, pictures of pages through OCR.
#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>

#include "common/process.h"
#include "common/result.h"

namespace velmo::assistant {

// Fails with a sentence naming the file when it cannot be read.
Result<std::string> extract_text(std::string_view filename, std::string_view bytes);

// Poppler's work on a hostile PDF (millions of glyphs, deep structures) is bounded by nothing
// of its own, so once this is called PDFs are read in a helper process under `limits`:
// `program --read-pdf FILE`, this program run again. An empty program reads them in this
// process, as before the first call.
void read_pdfs_with(std::string program,
                    ProcessLimits limits = {60, std::size_t{1} << 30, std::size_t{64} << 20});

// The helper's side: reads the PDF at `path` and writes {"text": ...} or {"error": sentence} to
// `out`.
int read_pdf_for_helper(const std::string& path, std::ostream& out);

// Number of Unicode characters in UTF-8 text.
std::size_t utf8_length(std::string_view text);

// The words of a Word document's main XML part, one paragraph a line.
std::string docx_xml_text(std::string_view xml);

}  // namespace velmo::assistant
