/*
 * Finds the embedded file for a request path and, as a separate step, unpacks its gzip data into a
 * string.
 */
#include "shell/embedded_files.h"

#include <zlib.h>

namespace velmo::shell {

const EmbeddedFile* resolve_embedded(std::span<const EmbeddedFile> files, std::string_view request_path) {
  while (!request_path.empty() && request_path.front() == '/') request_path.remove_prefix(1);
  // Query and fragment are cut before comparing, so "assets/app.js?v=2" matches "assets/app.js".
  request_path = request_path.substr(0, request_path.find_first_of("?#"));
  // Stays null if the list has no index.html, and callers then get null.
  const EmbeddedFile* index = nullptr;
  for (const auto& file : files) {
    const std::string_view path = file.path;
    if (path == request_path) return &file;
    if (path == "index.html") index = &file;
  }
  return index;
}

Result<std::string> inflate_embedded(const EmbeddedFile& file) {
  z_stream stream{};
  // Adding 16 to the window bits makes zlib expect a gzip header and trailer.
  if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) {
    return Result<std::string>::fail("Velmo could not unpack its own pages. Reinstall Velmo.");
  }
  stream.next_in = const_cast<unsigned char*>(file.gzip_data);
  stream.avail_in = static_cast<uInt>(file.gzip_size);
  std::string out;
  char buffer[65536];
  int status = Z_OK;
  while (status == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof buffer;
    status = inflate(&stream, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - stream.avail_out);
  }
  inflateEnd(&stream);
  // Input that stops early ends the loop with Z_BUF_ERROR; only Z_STREAM_END means the file was
  // whole.
  if (status != Z_STREAM_END) {
    return Result<std::string>::fail("Velmo's copy of " + std::string(file.path) +
                                     " is damaged. Reinstall Velmo.");
  }
  return Result<std::string>::ok(std::move(out));
}

}  // namespace velmo::shell
