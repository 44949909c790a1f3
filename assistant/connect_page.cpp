// The web site's pages that the app leads to: the connect page of single sign-on (e-mail and
// password, then back to the app's /auth/callback with a one-time code, or, for the desktop app,
// a code shown to paste) and the product page.
#include <string>
#include <string_view>

#include "assistant/accounts.h"
#include "assistant/cors.h"
#include "assistant/http_routes.h"
#include "assistant/tokens.h"

namespace velmo::assistant {
namespace {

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
      default:
        out += c;
    }
  }
  return out;
}

std::string url_encode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string with_query(const std::string& uri, const std::string& query) {
  auto hash = uri.find('#');
  std::string base = uri.substr(0, hash);
  return base + (base.find('?') == std::string::npos ? "?" : "&") + query;
}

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

std::string page(std::string_view title, const std::string& body) {
  return "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\">"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
         "<meta name=\"color-scheme\" content=\"dark light\"><title>" +
         html_escape(title) + " · Velmo</title><style>" + std::string(kStyle) +
         "</style></head><body><main>" + body + "</main></body></html>";
}

// A browser cannot open the desktop app's own addresses, but the app's window can: when this
// page is shown inside it, these links take the user (and the code) back to the app.
std::string back_to_app(const std::string& redirect_uri, const std::string& query, std::string_view words) {
  return "<p class=\"foot\">Opened inside the Velmo app? <a href=\"" +
         html_escape(with_query(redirect_uri, query)) + "\">" + std::string(words) + "</a></p>";
}

std::string cancelled_query() {
  return "error=access_denied&message=" + url_encode("Sign-in was cancelled. Sign in to use Velmo.");
}

void send_page(httplib::Response& res, int status, std::string_view title, const std::string& body) {
  res.status = status;
  res.set_header("Content-Security-Policy",
                 "default-src 'none'; style-src 'unsafe-inline'; frame-ancestors 'none'");
  res.set_header("X-Frame-Options", "DENY");
  res.set_header("Cache-Control", "no-store");
  res.set_content(page(title, body), "text/html; charset=utf-8");
}

std::string form(const std::string& redirect_uri, const std::string& email, const std::string& error) {
  std::string body = "<h1>Sign in to Velmo</h1><p>Use your Velmo account on this computer.</p>";
  if (!error.empty()) body += "<p class=\"error\" role=\"alert\">" + html_escape(error) + "</p>";
  body +=
      "<form method=\"post\" action=\"/velmo/connect\">"
      "<input type=\"hidden\" name=\"redirect_uri\" value=\"" +
      html_escape(redirect_uri) +
      "\"><label for=\"email\">E-mail</label><input id=\"email\" name=\"email\" type=\"email\" "
      "autocomplete=\"username\" required value=\"" +
      html_escape(email) +
      "\"><label for=\"password\">Password</label><input id=\"password\" name=\"password\" "
      "type=\"password\" autocomplete=\"current-password\" required><button type=\"submit\">Sign in</button>"
      "</form>";
  if (redirect_uri.starts_with(kDesktopOrigin)) {
    body += back_to_app(redirect_uri, cancelled_query(), "Back to Velmo");
  } else if (origin_of(redirect_uri)) {
    body += "<p class=\"foot\"><a href=\"" + html_escape(with_query(redirect_uri, cancelled_query())) +
            "\">Cancel</a></p>";
  }
  return body;
}

// Empty when there is no address to return to; nothing when the address is not allowed.
std::optional<std::string> checked_redirect(const ServiceConfig& config, const std::string& redirect_uri) {
  if (redirect_uri.empty()) return std::string();
  auto origin = origin_of(redirect_uri);
  if (!origin || !is_allowed_origin(config, *origin)) return std::nullopt;
  return redirect_uri;
}

void refuse_redirect(httplib::Response& res) {
  send_page(res, 400, "Sign-in link not valid",
            "<h1>This sign-in link is not valid</h1><p>It asks to return to a site that is not Velmo, so "
            "Velmo will not sign you in there. Open Velmo and start signing in from it again.</p>");
}

}  // namespace

void add_connect_routes(Router& server, Context& ctx) {
  // The web site's product page, where the app's "See what Velmo does" leads.
  server.Get("/velmo", [](const httplib::Request&, httplib::Response& res) {
    send_page(
        res, 200, "Velmo by Korvane",
        "<h1>Velmo by Korvane</h1><p>A live interview assistant that transcribes questions and "
        "suggests answers from your CV.</p><p>While you sit in a video interview, Velmo hears the call, "
        "recognises the interviewer's questions and shows a suggested answer for each, in its main "
        "window and in a small panel that stays on top of the meeting.</p>"
        "<p class=\"foot\"><a href=\"/guide\">See how to use Velmo</a></p>");
  });

  server.Get("/velmo/connect", [&ctx](const httplib::Request& req, httplib::Response& res) {
    auto redirect = checked_redirect(ctx.config, req.get_param_value("redirect_uri"));
    if (!redirect) return refuse_redirect(res);
    send_page(res, 200, "Sign in", form(*redirect, "", ""));
  });

  server.Post("/velmo/connect", [&ctx](const httplib::Request& req, httplib::Response& res) {
    auto redirect = checked_redirect(ctx.config, req.get_param_value("redirect_uri"));
    if (!redirect) return refuse_redirect(res);
    std::string email(trim(req.get_param_value("email")));
    auto user = check_login(ctx.store, email, req.get_param_value("password"));
    if (!user) return send_page(res, 401, "Sign in", form(*redirect, email, user.error()));
    std::string code = ctx.store.with([&](Db& db) { return issue_code(db, user.value().id); });

    // A browser can return to the web app; the desktop app's own address cannot be opened
    // from a browser, so its user copies the code instead.
    bool web_return = redirect->starts_with("http://") || redirect->starts_with("https://");
    if (web_return) {
      res.status = 303;
      res.set_header("Location", with_query(*redirect, "code=" + code));
      res.set_header("Cache-Control", "no-store");
      return;
    }
    send_page(
        res, 200, "Your sign-in code",
        "<h1>You are signed in</h1><p>Copy this code into Velmo's sign-in screen (Sign in with a code). It "
        "works once, within 5 minutes.</p><p class=\"code\">" +
            code + "</p>" + back_to_app(*redirect, "code=" + code, "Return to Velmo with this code"));
  });
}

}  // namespace velmo::assistant
