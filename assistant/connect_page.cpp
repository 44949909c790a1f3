// The connect page of single sign-on: e-mail and password, then back to the app's
// /auth/callback with a one-time code, or, for the desktop app, a code shown to paste.
#include <string>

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

std::string page(std::string_view title, const std::string& body) {
  return "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\">"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"><title>" +
         html_escape(title) +
         " · Velmo</title><style>"
         "body{font-family:system-ui,sans-serif;background:#f4f5f8;color:#1b1d24;margin:0;display:flex;"
         "min-height:100vh;align-items:center;justify-content:center}"
         "main{background:#fff;border-radius:14px;box-shadow:0 6px 30px "
         "rgba(0,0,0,.08);padding:32px;width:360px}"
         "h1{font-size:22px;margin:0 0 6px}p{color:#555;line-height:1.45}label{display:block;font-size:14px;"
         "margin:14px 0 4px}input{width:100%;box-sizing:border-box;padding:10px;border:1px solid #ccd;"
         "border-radius:8px;font-size:15px}button{margin-top:20px;width:100%;padding:11px;border:0;"
         "border-radius:8px;background:#4f46e5;color:#fff;font-size:15px;cursor:pointer}"
         ".error{color:#b42318}.code{font:600 22px monospace;letter-spacing:2px;background:#eef;padding:12px;"
         "border-radius:8px;text-align:center;user-select:all}a{color:#4f46e5}"
         "</style></head><body><main>" +
         body + "</main></body></html>";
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
  if (origin_of(redirect_uri) && !redirect_uri.starts_with(kDesktopOrigin)) {
    body += "<p><a href=\"" +
            html_escape(
                with_query(redirect_uri, "error=access_denied&message=" +
                                             url_encode("Sign-in was cancelled. Sign in to use Velmo."))) +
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

void add_connect_routes(httplib::Server& server, Context& ctx) {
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
            code + "</p>");
  });
}

}  // namespace velmo::assistant
