// Text taken from documents: each readable kind, and the refusals.
#include "assistant/text_extract.h"

#include <gtest/gtest.h>

#include "assistant/test_files.h"

namespace velmo::assistant {
namespace {

// Reads one sample each of Markdown, Word and PDF, made on the spot. The upper-case "MD" also
// shows that the extension is matched without regard to case.
TEST(TextExtract, ReadsEachKindOfDocument) {
  auto text = extract_text("notes.MD", "# Notes\nI led the rewrite.");
  ASSERT_TRUE(text) << text.error();
  EXPECT_EQ(text.value(), "# Notes\nI led the rewrite.");

  // make_docx inserts its arguments as raw XML, so the angle brackets are passed already escaped.
  auto word = extract_text("cv.docx", testing::make_docx("Alex Morgan", "Go &lt;services&gt;"));
  ASSERT_TRUE(word) << word.error();
  // The ampersand, the tab and "end" come from the fixture itself; the newline after the last
  // paragraph is trimmed.
  EXPECT_EQ(word.value(), "Alex Morgan\nGo <services> & more\tend");

  auto pdf = extract_text("cv.pdf", testing::make_pdf("Kafka pipeline for drivers"));
  ASSERT_TRUE(pdf) << pdf.error();
  EXPECT_NE(pdf.value().find("Kafka pipeline for drivers"), std::string::npos) << pdf.value();
}

TEST(TextExtract, RefusesWhatItCannotRead) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* says;
  };
  const Case cases[] = {
      {"empty.txt", "", "is empty"},
      {"blank.txt", "  \n\t ", "no text"},
      {"broken.pdf", "%PDF-1.4 nonsense", "not a PDF"},
      {"broken.docx", "PK\x03\x04 not a zip", "not a Word document"},
      {"plain.docx", testing::make_pdf("x"), "not a Word document"},
      {"old.doc", "\xd0\xcf\x11\xe0", "old Word file"},
      {"program.exe", "MZ", "not a file Velmo can read"},
      {"noextension", "text", "not a file Velmo can read"},
  };
  for (const auto& c : cases) {
    auto text = extract_text(c.name, c.bytes);
    // Stops here if the text was read after all, since the lines below need an error to look at.
    ASSERT_FALSE(text) << c.name;
    EXPECT_NE(text.error().find(c.says), std::string::npos) << c.name << ": " << text.error();
    EXPECT_NE(text.error().find(c.name), std::string::npos) << "names the file: " << text.error();
  }
}

TEST(TextExtract, WordXmlEntitiesAndCharacterCount) {
  // The unknown entity vanishes and leaves two spaces, the ampersand without a semicolon stays,
  // and </w:p> adds the newline.
  EXPECT_EQ(docx_xml_text("<w:p><w:t>caf&#233; &#x2713; &lt;b&gt; &bogus; &</w:t></w:p>"), "café ✓ <b>  &\n");
  EXPECT_EQ(docx_xml_text("<w:t/>outside<w:t>in</w:t>"), "in");
  // Nine bytes but six characters: é takes two bytes and ✓ three.
  EXPECT_EQ(utf8_length("café ✓"), 6u);
}

}  // namespace
}  // namespace velmo::assistant
