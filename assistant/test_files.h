#pragma once
// Small documents made on the spot: a Word file and a one-page PDF with known words.
#include <cstdint>
#include <string>

namespace velmo::assistant::testing {

// A .docx whose body is two paragraphs, the second with an escaped ampersand.
std::string make_docx(const std::string& first, const std::string& second);

// A white PNG of width × height pixels (one bit a pixel): small on disk however large it
// decodes, like a picture bomb.
std::string make_blank_png(std::uint32_t width, std::uint32_t height);

// A one-page PDF that shows `words` in Helvetica.
std::string make_pdf(const std::string& words);

}  // namespace velmo::assistant::testing
