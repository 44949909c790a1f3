#pragma once
// Small documents made on the spot: a Word file, PDFs and pictures with known words.
#include <cstdint>
#include <string>

namespace velmo::assistant::testing {

// A .docx whose body is two paragraphs, the second with an escaped ampersand.
std::string make_docx(const std::string& first, const std::string& second);

// A white PNG of width × height pixels (one bit a pixel): small on disk however large it
// decodes, like a picture bomb.
std::string make_blank_png(std::uint32_t width, std::uint32_t height);

// A grey PNG of width × height pixels showing `words` at `point_size`, drawn by ImageMagick;
// empty when its convert is missing.
std::string make_words_png(const std::string& words, std::uint32_t width, std::uint32_t height,
                           int point_size);

// A one-page PDF that shows `words` in Helvetica.
std::string make_pdf(const std::string& words);

// A PDF of `pages` pages that all show the same dense page of words, about 10,000 characters: a
// few hundred kB that take Poppler seconds to read.
std::string make_many_page_pdf(int pages);

// A one-page PDF of page_width × page_height points whose only content is a picture of `words`,
// as a scanner makes: there is no text to take from it, only pixels to read. Empty when
// ImageMagick's convert is missing.
std::string make_scanned_pdf(const std::string& words, double page_width, double page_height);

}  // namespace velmo::assistant::testing
