/*
 * Builds documents in memory for tests. The PNG is assembled chunk by chunk with zlib, the Word
 * file goes through libzip and a temporary file, and the PDFs are put together from object
 * strings. The PDF makers pass their object bodies to one writer that numbers them by position, so
 * references such as "4 0 R" must match the order of the list. Pictures of words come from
 * ImageMagick's convert, and an empty string tells the caller that none was drawn.
 */
#include "assistant/test_files.h"

#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include "common/process.h"

namespace velmo::assistant::testing {

std::string make_blank_png(std::uint32_t width, std::uint32_t height) {
  // PNG stores its integers with the high byte first: 258 is appended as 00 00 01 02.
  auto be32 = [](std::string& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xff);
  };
  auto chunk = [&](std::string& out, const char* type, const std::string& data) {
    // The length counts the data alone, while the checksum below covers the type and the data;
    // that is why the two are joined in `typed` first.
    be32(out, static_cast<std::uint32_t>(data.size()));
    std::string typed = std::string(type, 4) + data;
    out += typed;
    be32(out, static_cast<std::uint32_t>(
                  crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()))));
  };
  std::string header;
  be32(header, width);
  be32(header, height);
  header += std::string("\x01\x00\x00\x00\x00", 5);  // 1 bit, grey, deflate, no filter, no interlace
  // Each row: filter byte 0, then white bits; deflated row by row.
  std::string row(1 + (width + 7) / 8, '\xff');
  // A row is one filter byte plus the pixels rounded up to whole bytes: a width of 10 gives 1 + 17
  // / 8 = 3 bytes. The fill of 0xff makes the pixels white, but the first byte has to be 0 to mean
  // "no filter".
  row[0] = 0;
  z_stream z{};
  deflateInit(&z, 9);
  std::string compressed;
  std::vector<unsigned char> buffer(1 << 16);
  // Runs height + 1 times. The extra pass gives no input and asks for Z_FINISH, which makes
  // deflate write out what it still holds and end the stream. The same row is used again each
  // time, so next_in must be set back after deflate has moved it. Only the compressed bytes pile
  // up, never the whole picture.
  for (std::uint32_t y = 0; y <= height; ++y) {
    z.next_in = reinterpret_cast<Bytef*>(row.data());
    z.avail_in = y < height ? static_cast<uInt>(row.size()) : 0;
    int flush = y < height ? Z_NO_FLUSH : Z_FINISH;
    // A completely filled buffer may mean that more output is waiting, so deflate is called again
    // until it leaves some space over.
    do {
      z.next_out = buffer.data();
      z.avail_out = static_cast<uInt>(buffer.size());
      deflate(&z, flush);
      compressed.append(reinterpret_cast<char*>(buffer.data()), buffer.size() - z.avail_out);
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  std::string png = "\x89PNG\r\n\x1a\n";
  chunk(png, "IHDR", header);
  chunk(png, "IDAT", compressed);
  chunk(png, "IEND", "");
  return png;
}

// Both strings go into the XML as they are, so a caller passes text that is already escaped, such
// as "&lt;".
std::string make_docx(const std::string& first, const std::string& second) {
  char path[] = "/tmp/velmo-docx-XXXXXX";
  int fd = mkstemp(path);
  ::close(fd);
  int error = 0;
  // mkstemp has already created an empty file at this path; ZIP_TRUNCATE starts a new archive
  // there instead of reading that file as one.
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
  // The final 0 leaves the buffer with its owner: libzip reads it when the archive is closed, so
  // `xml` and `types` must both live until zip_close.
  zip_source_t* doc = zip_source_buffer(archive, xml.data(), xml.size(), 0);
  zip_file_add(archive, "word/document.xml", doc, ZIP_FL_OVERWRITE);
  zip_source_t* ct = zip_source_buffer(archive, types.data(), types.size(), 0);
  zip_file_add(archive, "[Content_Types].xml", ct, ZIP_FL_OVERWRITE);
  // The archive is written to disk only here, so reading the file back has to come afterwards.
  zip_close(archive);
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  ::unlink(path);
  return bytes.str();
}

namespace {

// A PDF of the given objects, numbered from 1 in order; the first is the catalogue.
std::string pdf_of(const std::vector<std::string>& objects) {
  std::string pdf = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    // Taken before the object is appended, so it is the byte where "1 0 obj" starts: 9 for the
    // first object, the length of the header line.
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  std::size_t xref = pdf.size();
  // Entry 0 is the head of the free list and counts too, so five objects give "0 6".
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (auto offset : offsets) {
    char line[32];
    // A cross-reference entry must be exactly 20 bytes: 10 digits, a space, 5 digits, a space, the
    // letter, a space and the newline.
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
    pdf += line;
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

std::string stream_object(const std::string& dictionary, const std::string& data) {
  // /Length counts the data alone, without the newline put before "endstream".
  return "<< " + dictionary + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
         "\nendstream";
}

std::string deflated(const std::string& data) {
  // compressBound gives the largest size the result can have; compress2 then sets `size` to the
  // real one, and the resize cuts off the rest.
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
            static_cast<uLong>(data.size()), 9);
  out.resize(size);
  return out;
}

// Black words in DejaVu Sans on white, left-aligned at mid-height, written by ImageMagick as
// `format` ("png:-", "gray:-"); empty when convert is missing.
std::string draw_words(const std::string& words, std::uint32_t width, std::uint32_t height, int point_size,
                       const char* format) {
  auto out =
      run_and_capture({"convert", "-size", std::to_string(width) + "x" + std::to_string(height), "xc:white",
                       "-fill", "black", "-pointsize", std::to_string(point_size), "-font", "DejaVu-Sans",
                       "-annotate", "+" + std::to_string(point_size / 2) + "+" + std::to_string(height / 2),
                       words, "-colorspace", "Gray", "-depth", "8", format});
  return out ? std::move(out.value()) : std::string();
}

}  // namespace

std::string make_words_png(const std::string& words, std::uint32_t width, std::uint32_t height,
                           int point_size) {
  return draw_words(words, width, height, point_size, "png:-");
}

std::string make_pdf(const std::string& words) {
  // The words stand unescaped in a PDF string, so they should hold no backslash or unpaired
  // parenthesis.
  std::string stream = "BT /F1 24 Tf 72 700 Td (" + words + ") Tj ET";
  return pdf_of(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       // One object written over two lines.
       // NOLINTNEXTLINE(bugprone-suspicious-missing-comma)
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 "
       "5 0 R >> >> >>",
       stream_object("", stream), "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"});
}

std::string make_many_page_pdf(int pages) {
  // 8 TL sets the line step that the ' operator moves down before it shows its text. From 780, 95
  // lines end at 780 - 760 = 20, still on the page.
  std::string content = "BT /F1 6 Tf 8 TL 10 780 Td\n";
  for (int line = 0; line < 95; ++line) {
    content += "(";
    for (int word = 0; word < 20; ++word) content += "word ";
    content += ") '\n";
  }
  content += "ET";
  std::string kids;
  // Five shared objects come before the pages, so page numbers start at 6: two pages give "6 0 R 7
  // 0 R ". Each page points to the same content stream, which is stored once.
  for (int i = 0; i < pages; ++i) kids += std::to_string(6 + i) + " 0 R ";
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>",
      "<< /Font << /F1 5 0 R >> >>",
      stream_object("/Filter /FlateDecode", deflated(content)),
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
  };
  for (int i = 0; i < pages; ++i)
    objects.emplace_back(
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources 3 0 R >>");
  return pdf_of(objects);
}

std::string make_scanned_pdf(const std::string& words, double page_width, double page_height) {
  // The words drawn by ImageMagick as grey pixels, 1600 × 200, shown across the page's width.
  constexpr int kWidth = 1600;
  constexpr int kHeight = 200;
  const std::string pixels = draw_words(words, kWidth, kHeight, 64, "gray:-");
  // One byte a pixel makes 320,000 bytes. With any other size the /Width and /Height below would
  // not describe the stream.
  if (pixels.size() != std::size_t{kWidth} * kHeight) return {};
  const double shown_width = page_width * 0.8;
  // Keeps the picture's 8 to 1 shape: a page 612 points wide shows it at 489.6 × 61.2, which
  // `number` cuts to 489 and 61.
  const double shown_height = shown_width * kHeight / kWidth;
  auto number = [](double v) { return std::to_string(static_cast<long long>(v)); };
  // A PDF picture fills a square of one unit, so the matrix scales it to the shown size and moves
  // its lower left corner to a tenth of the width and half the height.
  std::string content = "q " + number(shown_width) + " 0 0 " + number(shown_height) + " " +
                        number(page_width * 0.1) + " " + number(page_height / 2) + " cm /Scan Do Q";
  return pdf_of({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                 "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + number(page_width) + " " +
                     number(page_height) + "] /Contents 4 0 R /Resources << /XObject << /Scan 5 0 R >> >> >>",
                 stream_object("", content),
                 stream_object("/Type /XObject /Subtype /Image /Width " + std::to_string(kWidth) +
                                   " /Height " + std::to_string(kHeight) +
                                   " /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /FlateDecode",
                               deflated(pixels))});
}

}  // namespace velmo::assistant::testing
