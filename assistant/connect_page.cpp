// The web site's pages that the app leads to: the connect page of single sign-on (e-mail and
// password, then back to the app's /auth/callback with a one-time code, or, for the desktop app,
// a code shown to paste) and the product page.
#include <string>
#include <string_view>

#include "assistant/accounts.h"
#include "assistant/cors.h"
#include "assistant/http_routes.h"
#include "assistant/site_page.h"
#include "assistant/tokens.h"

namespace velmo::assistant {
namespace {

std::string with_query(const std::string& uri, const std::string& query) {
  auto hash = uri.find('#');
  std::string base = uri.substr(0, hash);
  return base + (base.find('?') == std::string::npos ? "?" : "&") + query;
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
  send_site_page(
      res, 400, "Sign-in link not valid",
      "<h1>This sign-in link is not valid</h1><p>It asks to return to a site that is not Velmo, so "
      "Velmo will not sign you in there. Open Velmo and start signing in from it again.</p>");
}

}  // namespace

void add_connect_routes(Router& server, Context& ctx) {
  // The web site's product page, where the app's "See what Velmo does" leads.
  server.Get("/velmo", [](const httplib::Request&, httplib::Response& res) {
    send_site_page(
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
    send_site_page(res, 200, "Sign in", form(*redirect, "", ""));
  });

  server.Post("/velmo/connect", [&ctx](const httplib::Request& req, httplib::Response& res) {
    auto redirect = checked_redirect(ctx.config, req.get_param_value("redirect_uri"));
    if (!redirect) return refuse_redirect(res);
    std::string email(trim(req.get_param_value("email")));
    auto user = check_login(ctx.store, email, req.get_param_value("password"));
    if (!user) return send_site_page(res, 401, "Sign in", form(*redirect, email, user.error()));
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
    send_site_page(
        res, 200, "Your sign-in code",
        "<h1>You are signed in</h1><p>Copy this code into Velmo's sign-in screen (Sign in with a code). It "
        "works once, within 5 minutes.</p><p class=\"code\">" +
            code + "</p>" + back_to_app(*redirect, "code=" + code, "Return to Velmo with this code"));
  });
}

}  // namespace velmo::assistant
