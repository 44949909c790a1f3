/*
 * Builds a front end in memory from a map of paths to page texts, in the form the embedded one
 * has: gzipped files with MIME types, plus the two bridge scripts with their placeholders filled
 * in. Each call adds to static storage, and nothing in it is released or changed later.
 */
#include "shell/test_front_end.h"

#include "shell/test_gzip.h"

#include <list>
#include <string>
#include <vector>

namespace velmo::shell::testing {

// Written by CMake from shell/bridge/ (test_bridge_scripts.cpp.in).
extern const char* const kTestPageBridgeJs;
extern const char* const kTestIsolatedBridgeJs;

namespace {

std::string bridge_script(const char* source) {
  std::string js = source;
  for (const auto& [key, value] :
       {std::pair{"@APP_NAME@", "Velmo Interview AI"}, {"@APP_VERSION@", "1.5.3"}}) {
    // Searches from the start until no placeholder is left, so a value must never contain its own
    // key or the loop would not end.
    for (auto at = js.find(key); at != std::string::npos; at = js.find(key))
      js.replace(at, std::string(key).size(), value);
  }
  return js;
}

std::string mime_of(const std::string& path) {
  // Panel addresses such as "panel/abc" have no extension, so the prefix marks them as HTML.
  if (path.ends_with(".html") || path.starts_with("panel/")) return "text/html; charset=utf-8";
  if (path.ends_with(".js")) return "text/javascript; charset=utf-8";
  if (path.ends_with(".css")) return "text/css; charset=utf-8";
  return "application/octet-stream";
}

}  // namespace

const EmbeddedFrontEnd& make_test_front_end(const std::map<std::string, std::string>& pages) {
  // Kept for the whole test run: web views may still ask for files after a test has ended.
  static std::list<std::vector<unsigned char>> data;
  // Lists, not vectors: the table entries are made from raw pointers into these elements, and a
  // list never moves an element when it grows.
  static std::list<std::string> texts;
  static std::list<std::vector<EmbeddedFile>> tables;
  static std::list<EmbeddedFrontEnd> front_ends;
  auto& table = tables.emplace_back();
  for (const auto& [path, text] : pages) {
    const auto& bytes = data.emplace_back(gzip(text));
    const auto& stored_path = texts.emplace_back(path);
    const auto& mime = texts.emplace_back(mime_of(path));
    table.push_back(EmbeddedFile{stored_path.c_str(), mime.c_str(), bytes.data(), bytes.size(), ""});
  }
  const auto& page_js = texts.emplace_back(bridge_script(kTestPageBridgeJs));
  const auto& isolated_js = texts.emplace_back(bridge_script(kTestIsolatedBridgeJs));
  return front_ends.emplace_back(EmbeddedFrontEnd{table, page_js, isolated_js, ""});
}

}  // namespace velmo::shell::testing
