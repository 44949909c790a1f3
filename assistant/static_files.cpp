// Serves the built web app: its files as they are, and the host page for every other address
// that is not an API call, so that the app's own routes (/dashboard, /session/7) load in a browser.
#include <sodium.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "assistant/http_routes.h"
#include "assistant/static_files.h"

namespace velmo::assistant {
namespace {

namespace fs = std::filesystem;

// Looks the last extension up by exact, case-sensitive match: "app.js.map" is taken as ".map",
// while ".PNG" or no extension gives the generic binary type. send_file also sends nosniff, so
// browsers do not guess a better type; a new kind of script or stylesheet needs an entry here to
// load.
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

}  // namespace

// Builds the path part by part from the address: "/assets//app.js" splits into "", "assets", ""
// and "app.js" and gives root/assets/app.js. "/" leaves only the root, a directory, so the result
// is empty and the caller falls back to the host page.
std::optional<fs::path> file_for(const fs::path& root, std::string_view address) {
  // A zero byte would end the path early in system calls, and a backslash separates folders on
  // Windows, where the split on '/' below would miss it.
  if (address.find('\0') != std::string_view::npos || address.find('\\') != std::string_view::npos) {
    return std::nullopt;
  }
  fs::path file = root;
  std::size_t start = 0;
  while (start <= address.size()) {
    std::size_t end = address.find('/', start);
    if (end == std::string_view::npos) end = address.size();
    std::string_view part = address.substr(start, end - start);
    // A ".." part is refused, not resolved, even where the path would come back under root.
    if (part == "..") return std::nullopt;
    if (!part.empty() && part != ".") file /= std::string(part);
    start = end + 1;
  }
  std::error_code error;
  // The overload with an error code reports a missing or unreadable path as false instead of
  // throwing.
  if (!fs::is_regular_file(file, error)) return std::nullopt;
  return file;
}

namespace {

// 'sha256-…' for each inline script of a page (a <script> without src), so the page's own
// inline code runs and nothing injected does.
std::string inline_script_hashes(const std::string& html) {
  std::string hashes;
  // Only the bare tag matches; a script tag with attributes is passed over, and one with src is
  // covered by 'self' in the policy.
  for (std::size_t at = html.find("<script>"); at != std::string::npos; at = html.find("<script>", at)) {
    at += 8;
    auto end = html.find("</script>", at);
    if (end == std::string::npos) break;
    unsigned char digest[crypto_hash_sha256_BYTES];
    // The browser hashes the exact bytes between the tags, spaces and line breaks included, so
    // nothing may be trimmed here or changed in the page afterwards.
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(html.data() + at), end - at);
    char base64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
    sodium_bin2base64(base64, sizeof base64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
    // The leading space lets the result follow 'self' directly in the policy; a page without
    // inline scripts adds nothing.
    hashes += std::string(" 'sha256-") + base64 + "'";
    at = end;
  }
  return hashes;
}

// The web app loads everything from this server; no other site may frame it, an injected
// <base> changes nothing and forms post only here.
void add_page_policy(httplib::Response& res, const std::string& html) {
  res.set_header("Content-Security-Policy",
                 "default-src 'self'; script-src 'self'" + inline_script_hashes(html) +
                     "; style-src 'self' 'unsafe-inline' https://fonts.googleapis.com; font-src 'self' data: "
                     "https://fonts.gstatic.com; img-src 'self' data: blob:; media-src 'self' blob:; "
                     "connect-src 'self'; worker-src 'self'; object-src 'none'; base-uri 'none'; "
                     "form-action 'self'; frame-ancestors 'none'");
  // Says the same as frame-ancestors for browsers that do not know that directive.
  res.set_header("X-Frame-Options", "DENY");
}

}  // namespace

bool send_file(httplib::Response& res, const fs::path& file, const char* cache) {
  std::ifstream in(file, std::ios::binary);
  // Leaves before `res` is touched, so the caller can still send another file or an error.
  if (!in) return false;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  res.set_header("Cache-Control", cache);
  res.set_header("X-Content-Type-Options", "nosniff");
  std::string type = mime_type(file);
  // The policy is computed from the same bytes that are sent, so its script hashes match the page.
  if (type.starts_with("text/html")) add_page_policy(res, bytes.str());
  res.set_content(bytes.str(), type);
  return true;
}

// Answers a GET by trying the named file, then index.html, then a 503 text. The handler keeps a
// reference to `ctx`, which must outlive the server.
void add_static_routes(Router& server, Context& ctx) {
  server.Get(".*", [&ctx](const httplib::Request& req, httplib::Response& res) {
    // Unknown API calls get a 404 here; otherwise the client would receive the host page with a
    // success status.
    if (req.path.starts_with("/api/") || req.path == "/api") {
      return send_error(res, 404, "The assistant service has no such call. Update Velmo and try again.");
    }
    fs::path root = ctx.config.web_root;
    if (!root.empty()) {
      if (auto file = file_for(root, req.path)) {
        // Files under /assets/ may be cached for 31536000 seconds, 365 days, without asking again,
        // so changed content there needs a new name. Other files are checked with the server
        // before reuse, which lets a new build's page point to its new assets.
        bool hashed = req.path.starts_with("/assets/");
        if (send_file(res, *file, hashed ? "public, max-age=31536000, immutable" : "no-cache")) return;
      }
      if (send_file(res, root / "index.html", "no-cache")) return;
    }
    // Reached when no web root is set or its index.html cannot be opened.
    res.status = 503;
    res.set_content(
        "Velmo's web app has not been built. Build it with \"make build\", or start velmo-assistant "
        "with --web-root and the folder of a built front end.\n",
        "text/plain; charset=utf-8");
  });
}

}  // namespace velmo::assistant
