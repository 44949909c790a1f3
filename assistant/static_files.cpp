// Serves the built web app: its files as they are, and the host page for every other address
// that is not an API call, so that the app's own routes (/dashboard, /session/7) load in a browser.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "assistant/http_routes.h"

namespace velmo::assistant {
namespace {

namespace fs = std::filesystem;

const char* mime_type(const fs::path& file) {
  static const std::pair<const char*, const char*> kTypes[] = {{".html", "text/html; charset=utf-8"},
                                                               {".js", "text/javascript; charset=utf-8"},
                                                               {".mjs", "text/javascript; charset=utf-8"},
                                                               {".css", "text/css; charset=utf-8"},
                                                               {".json", "application/json"},
                                                               {".webmanifest", "application/manifest+json"},
                                                               {".svg", "image/svg+xml"},
                                                               {".png", "image/png"},
                                                               {".jpg", "image/jpeg"},
                                                               {".jpeg", "image/jpeg"},
                                                               {".webp", "image/webp"},
                                                               {".gif", "image/gif"},
                                                               {".ico", "image/x-icon"},
                                                               {".woff", "font/woff"},
                                                               {".woff2", "font/woff2"},
                                                               {".ttf", "font/ttf"},
                                                               {".txt", "text/plain; charset=utf-8"},
                                                               {".map", "application/json"},
                                                               {".wasm", "application/wasm"},
                                                               {".mp4", "video/mp4"},
                                                               {".webm", "video/webm"},
                                                               {".vtt", "text/vtt; charset=utf-8"}};
  std::string ext = file.extension().string();
  for (auto [known, type] : kTypes) {
    if (ext == known) return type;
  }
  return "application/octet-stream";
}

// The file under `root` that an address names, when it is one; never a path outside root.
std::optional<fs::path> file_for(const fs::path& root, std::string_view address) {
  if (address.find('\0') != std::string_view::npos || address.find('\\') != std::string_view::npos) {
    return std::nullopt;
  }
  fs::path file = root;
  std::size_t start = 0;
  while (start <= address.size()) {
    std::size_t end = address.find('/', start);
    if (end == std::string_view::npos) end = address.size();
    std::string_view part = address.substr(start, end - start);
    if (part == "..") return std::nullopt;
    if (!part.empty() && part != ".") file /= std::string(part);
    start = end + 1;
  }
  std::error_code error;
  if (!fs::is_regular_file(file, error)) return std::nullopt;
  return file;
}

bool send_file(httplib::Response& res, const fs::path& file, const char* cache) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  res.set_header("Cache-Control", cache);
  res.set_content(bytes.str(), mime_type(file));
  return true;
}

}  // namespace

void add_static_routes(Router& server, Context& ctx) {
  server.Get(".*", [&ctx](const httplib::Request& req, httplib::Response& res) {
    if (req.path.starts_with("/api/") || req.path == "/api") {
      return send_error(res, 404, "The assistant service has no such call. Update Velmo and try again.");
    }
    fs::path root = ctx.config.web_root;
    if (!root.empty()) {
      if (auto file = file_for(root, req.path)) {
        bool hashed = req.path.starts_with("/assets/");
        if (send_file(res, *file, hashed ? "public, max-age=31536000, immutable" : "no-cache")) return;
      }
      if (send_file(res, root / "index.html", "no-cache")) return;
    }
    res.status = 503;
    res.set_content(
        "Velmo's web app has not been built. Build it with \"make build\", or start velmo-assistant "
        "with --web-root and the folder of a built front end.\n",
        "text/plain; charset=utf-8");
  });
}

}  // namespace velmo::assistant
