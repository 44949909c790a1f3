// The look of the web site's pages, shared by every page the service renders itself.
#include "assistant/site_page.h"

#include <cctype>

namespace velmo::assistant {
namespace {

// The app's own colours: dark unless the computer prefers light, as the app does for "System".
constexpr std::string_view kStyle =
    ":root{color-scheme:dark;--bg:#020926;--card:#05112e;--field:#081638;--text:#ffffff;--text-2:#dbeef0;"
    "--muted:rgba(176,228,232,.62);--line:rgba(107,218,223,.11);--line-hi:rgba(107,218,223,.3);"
    "--cyan:#6bdadf;--green:#7ac55a;--on-accent:#020926;--danger:#f87171;--danger-bg:rgba(248,113,113,.1);"
    "--err-text:#fecaca;--shadow:0 18px 44px rgba(0,0,0,.38)}"
    "@media (prefers-color-scheme:light){:root{color-scheme:light;--bg:#f4f7fb;--card:#ffffff;"
    "--field:#f1f5f9;--text:#0b1530;--text-2:#26344f;--muted:rgba(30,44,74,.68);--line:rgba(15,40,80,.11);"
    "--line-hi:rgba(13,138,146,.38);--cyan:#0d8a92;--green:#3b8a26;--on-accent:#ffffff;--danger:#dc2626;"
    "--danger-bg:rgba(220,38,38,.07);--err-text:#b91c1c;--shadow:0 12px 32px rgba(15,30,60,.1)}}"
    "body{font-family:\"Plus Jakarta Sans\",-apple-system,BlinkMacSystemFont,\"Segoe UI\",Roboto,sans-serif;"
    "background:var(--bg);color:var(--text);margin:0;display:flex;min-height:100vh;align-items:center;"
    "justify-content:center;padding:32px 16px;box-sizing:border-box}"
    "main{background:var(--card);border:1px solid var(--line);border-radius:12px;box-shadow:var(--shadow);"
    "padding:32px;width:100%;max-width:420px;box-sizing:border-box}"
    "h1{font-size:24px;font-weight:800;margin:0 0 6px}p{color:var(--muted);line-height:1.45}"
    "label{display:block;font-size:14px;font-weight:600;color:var(--text-2);margin:14px 0 4px}"
    "input{width:100%;box-sizing:border-box;padding:10px 12px;border:1px solid var(--line-hi);"
    "border-radius:8px;background:var(--field);color:var(--text);font:inherit;font-size:15px}"
    "button{margin-top:20px;width:100%;padding:12px;border:0;border-radius:8px;"
    "background:linear-gradient(135deg,var(--cyan),var(--green));color:var(--on-accent);font:inherit;"
    "font-weight:700;font-size:15px;cursor:pointer}"
    ".error{color:var(--err-text);background:var(--danger-bg);border:1px solid var(--danger);"
    "border-radius:8px;padding:10px 12px}"
    ".code{font:600 22px \"JetBrains Mono\",Menlo,Consolas,monospace;letter-spacing:2px;color:var(--text);"
    "background:var(--field);border:1px solid var(--line-hi);padding:12px;border-radius:8px;"
    "text-align:center;user-select:all}"
    "a{color:var(--cyan);font-weight:600}.foot{font-size:14px}";

}  // namespace

// Fits text between tags and attribute values in either kind of quote. Escape a value once, where
// it enters the page: a second pass turns "&lt;" into "&amp;lt;", which the reader would see as
// "&lt;".
std::string html_escape(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      // Bytes of multi-byte UTF-8 characters land here and pass unchanged, since none of them
      // equals one of the ASCII characters above.
      default:
        out += c;
    }
  }
  return out;
}

// Encodes one component, such as a query value. The separators "/", "?", "&" and "=" are encoded
// too, so a whole URL passed in would stop working as one. A space becomes %20, not "+".
std::string url_encode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Read as unsigned because std::isalnum is undefined for negative values other than EOF, and a
  // negative byte would index kHex out of range. "é" in UTF-8, bytes C3 A9, gives %C3%A9.
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      // High four bits first, then the low four: "/" is 0x2F, so 2 and F.
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// The title is escaped here, but `body` and `extra_style` go in as they are, so callers must run
// html_escape on any outside text they put in the body.
void send_site_page(httplib::Response& res, int status, std::string_view title, const std::string& body,
                    std::string_view extra_style, bool wide) {
  res.status = status;
  // Allows inline styles and blocks scripts, images, fonts and outside stylesheets, so a page that
  // needs one of these needs a change here as well. Forms still submit, because form-action does
  // not fall back to default-src.
  res.set_header("Content-Security-Policy",
                 "default-src 'none'; style-src 'unsafe-inline'; frame-ancestors 'none'");
  // Repeats the framing ban for browsers that do not know frame-ancestors.
  res.set_header("X-Frame-Options", "DENY");
  // Keeps browsers and proxies from storing the page.
  res.set_header("Cache-Control", "no-store");
  // extra_style follows kStyle so that its rules win at equal specificity. kStyle has no rule for
  // the "wide" class, so a wide page must bring its own there.
  res.set_content(
      "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\">"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
      "<meta name=\"color-scheme\" content=\"dark light\"><title>" +
          html_escape(title) + " · Velmo</title><style>" + std::string(kStyle) + std::string(extra_style) +
          "</style></head><body><main" + (wide ? " class=\"wide\"" : "") + ">" + body +
          "</main></body></html>",
      "text/html; charset=utf-8");
}

}  // namespace velmo::assistant
