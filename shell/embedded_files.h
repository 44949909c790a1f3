#pragma once
// The front end, compressed into the program at build time and served from memory.
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "common/result.h"

namespace velmo::shell {

struct EmbeddedFile {
  const char* path;  // without a leading "/": "index.html", "assets/index-1234.js"
  const char* mime_type;
  const unsigned char* gzip_data;
  std::size_t gzip_size;
  const char* script_hashes;  // the file's inline scripts as CSP sources; empty for non-pages
};

struct EmbeddedFrontEnd {
  std::span<const EmbeddedFile> files;
  // The two scripts the shell injects into every embedded page, and their CSP hash sources.
  std::string_view page_bridge_js;
  std::string_view isolated_bridge_js;
  std::string_view bridge_script_hashes;
};

// What the build embedded (generated from the front end's build output).
const EmbeddedFrontEnd& embedded_front_end();

// The file for a request path; any path that is not a file is answered with index.html.
const EmbeddedFile* resolve_embedded(std::span<const EmbeddedFile> files, std::string_view request_path);

Result<std::string> inflate_embedded(const EmbeddedFile& file);

}  // namespace velmo::shell
