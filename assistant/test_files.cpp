#include "assistant/test_files.h"

#include <unistd.h>
#include <zip.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

namespace velmo::assistant::testing {

std::string make_docx(const std::string& first, const std::string& second) {
  char path[] = "/tmp/velmo-docx-XXXXXX";
  int fd = mkstemp(path);
  ::close(fd);
  int error = 0;
  zip_t* archive = zip_open(path, ZIP_TRUNCATE, &error);
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document xmlns:w=\"x\"><w:body>"
      "<w:p><w:r><w:t>" +
      first +
      "</w:t></w:r></w:p>"
      "<w:p><w:r><w:t xml:space=\"preserve\">" +
      second +
      " &amp; more</w:t></w:r><w:r><w:tab/><w:t>end</w:t></w:r></w:p>"
      "</w:body></w:document>";
  std::string types = "<?xml version=\"1.0\"?><Types/>";
  zip_source_t* doc = zip_source_buffer(archive, xml.data(), xml.size(), 0);
  zip_file_add(archive, "word/document.xml", doc, ZIP_FL_OVERWRITE);
  zip_source_t* ct = zip_source_buffer(archive, types.data(), types.size(), 0);
  zip_file_add(archive, "[Content_Types].xml", ct, ZIP_FL_OVERWRITE);
  zip_close(archive);
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  ::unlink(path);
  return bytes.str();
}

std::string make_pdf(const std::string& words) {
  std::string stream = "BT /F1 24 Tf 72 700 Td (" + words + ") Tj ET";
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      // One object written over two lines.
      // NOLINTNEXTLINE(bugprone-suspicious-missing-comma)
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R "
      ">> >> >>",
      "<< /Length " + std::to_string(stream.size()) + " >>\nstream\n" + stream + "\nendstream",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  std::string pdf = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  std::size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (auto offset : offsets) {
    char line[32];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
    pdf += line;
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

}  // namespace velmo::assistant::testing
