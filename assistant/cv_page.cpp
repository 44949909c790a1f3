// The web site's CV page: the user signs in with e-mail and password as on the connect page,
// then adds CVs (PDF, Word, text or Markdown), renames and deletes them and chooses the main one,
// which interviews use when they name no other. Plain forms, no scripts: the page works in any
// browser, and every change answers with the list as it now stands.
#include <optional>
#include <string>
#include <string_view>

#include "assistant/accounts.h"
#include "assistant/cvs.h"
#include "assistant/http_routes.h"
#include "assistant/site_page.h"
#include "assistant/text_extract.h"
#include "assistant/tokens.h"

namespace velmo::assistant {
namespace {

// Also the cookie's Path. The sign-in, sign-out and upload forms spell this path out in their
// HTML, so a change here must be made there too.
constexpr std::string_view kPath = "/velmo/cvs";
// The page's own sign-in, kept in a cookie that only this page's addresses receive and that no
// other site's page can send along (SameSite=Strict).
constexpr std::string_view kCookie = "velmo_cv_page";
// Also the page size send_list() asks for, so one page is enough for a full list. The message in
// upload() writes the number out.
constexpr std::int64_t kMaxCvs = 20;
// Counted in UTF-8 characters, not bytes. The forms' maxlength and the error sentences repeat the
// number and must change with it.
constexpr std::size_t kMaxTitleCharacters = 200;

// Added to the list page only; the sign-in form is sent without it. The colours are CSS variables
// that have to be defined outside this string.
constexpr std::string_view kStyle =
    "main.wide{max-width:720px}ul.cvs{list-style:none;padding:0;margin:18px 0;display:flex;"
    "flex-direction:column;gap:10px}ul.cvs li{border:1px solid var(--line);border-radius:8px;padding:12px;"
    "background:var(--field)}.row{display:flex;gap:8px;align-items:center;flex-wrap:wrap}"
    ".row form{display:flex;gap:8px;align-items:center;margin:0}.row input{width:auto;flex:1}"
    ".row button,.small{margin-top:0;width:auto;padding:8px 12px;font-size:14px}"
    ".quiet{background:transparent;border:1px solid var(--line-hi);color:var(--text-2)}"
    ".danger{background:var(--danger);color:var(--on-accent)}.main{color:var(--green);font-weight:700}"
    ".done{color:var(--text-2);background:var(--field);border:1px solid var(--green);border-radius:8px;"
    "padding:10px 12px}.head{display:flex;justify-content:space-between;align-items:center;gap:12px}"
    "h2{font-size:17px;margin:26px 0 4px}";

// What a finished change says on the page it leads back to; only these fixed sentences can be
// shown from the address, so a link cannot put words of its own on the page.
std::string_view done_sentence(std::string_view code) {
  if (code == "added") return "Your CV was added and is now your main CV.";
  if (code == "renamed") return "The CV was renamed.";
  if (code == "main") return "This is now your main CV. New interviews use it unless you choose another.";
  if (code == "deleted") return "The CV was deleted.";
  // An unknown code gives an empty view, and send_list() then shows no message.
  return {};
}

// Finds this page's cookie among those sent, or returns an empty string. For "a=1;
// velmo_cv_page=abc" the first pass cuts off "a=1;", the second trims the space and returns "abc".
std::string cookie_value(const httplib::Request& req) {
  const std::string all = req.get_header_value("Cookie");
  std::string_view header = all;
  // The "=" belongs to the comparison; without it a cookie whose name merely begins the same would
  // match.
  const std::string wanted = std::string(kCookie) + "=";
  while (!header.empty()) {
    auto end = header.find(';');
    std::string_view part = trim(header.substr(0, end));
    if (part.starts_with(wanted)) return std::string(part.substr(wanted.size()));
    if (end == std::string_view::npos) break;
    header.remove_prefix(end + 1);
  }
  return {};
}

// Signing out calls this with an empty value and an age of 0, which makes the browser drop the
// cookie. A browser replaces a cookie only when name and path agree, so setting and clearing must
// go through the same code.
void set_cookie(httplib::Response& res, const std::string& value, std::int64_t max_age_s) {
  res.set_header("Set-Cookie", std::string(kCookie) + "=" + value + "; Path=" + std::string(kPath) +
                                   "; Max-Age=" + std::to_string(max_age_s) + "; HttpOnly; SameSite=Strict");
}

// Nothing when there is no cookie or its token belongs to no user. The token is looked up for each
// request, so nothing about the sign-in is held in memory here.
std::optional<std::int64_t> page_user(Context& ctx, const httplib::Request& req) {
  std::string token = cookie_value(req);
  if (token.empty()) return std::nullopt;
  return ctx.store.with([&](Db& db) { return user_for_access_token(db, token); });
}

// A change must come from this page: a form on another site's page names that site as Origin.
bool from_this_site(const httplib::Request& req) {
  if (!req.has_header("Origin")) return true;  // the cookie's SameSite rule still holds
  return req.get_header_value("Origin") == "http://" + req.get_header_value("Host");
}

// Serves both the first visit and each failed or expired sign-in. The e-mail is filled in again
// after a failure, the password never; both texts are escaped because they can carry typed input.
void send_sign_in(httplib::Response& res, int status, const std::string& email, const std::string& error) {
  std::string body = "<h1>Your CVs</h1><p>Sign in with your Velmo account to add and manage your CVs.</p>";
  if (!error.empty()) body += "<p class=\"error\" role=\"alert\">" + html_escape(error) + "</p>";
  body +=
      "<form method=\"post\" action=\"/velmo/cvs/sign-in\"><label for=\"email\">E-mail</label>"
      "<input id=\"email\" name=\"email\" type=\"email\" autocomplete=\"username\" required value=\"" +
      html_escape(email) +
      "\"><label for=\"password\">Password</label><input id=\"password\" name=\"password\" "
      "type=\"password\" autocomplete=\"current-password\" required><button type=\"submit\">Sign in</button>"
      "</form>";
  send_site_page(res, status, "Your CVs", body);
}

// Draws one CV with its forms. Deleting takes two steps without scripts: the plain link only loads
// the list again with ?confirm=id, and that view holds the form whose POST deletes.
std::string cv_item(const json& cv, bool confirming) {
  const std::string id = std::to_string(cv["id"].get<std::int64_t>());
  // Typed by the user or taken from a file name, so it is escaped at each place it enters the
  // HTML, attributes included.
  const std::string title = cv["title"].get<std::string>();
  const std::string action = std::string(kPath) + "/" + id;
  std::string item = "<li><div class=\"row\"><strong>" + html_escape(title) + "</strong>";
  if (cv["is_primary"].get<bool>()) item += " <span class=\"main\">Main CV</span>";
  item += "</div><div class=\"row\"><form method=\"post\" action=\"" + action +
          "/rename\"><input name=\"title\" aria-label=\"New name for " + html_escape(title) +
          "\" maxlength=\"200\" required value=\"" + html_escape(title) +
          "\"><button type=\"submit\" class=\"quiet\">Rename</button></form>";
  // The main CV gets no such button, as there would be nothing to change.
  if (!cv["is_primary"].get<bool>()) {
    item += "<form method=\"post\" action=\"" + action +
            "/main\"><button type=\"submit\" class=\"quiet\" "
            "aria-label=\"Make " +
            html_escape(title) + " the main CV\">Make main</button></form>";
  }
  if (confirming) {
    item += "<span>Delete " + html_escape(title) + "?</span><form method=\"post\" action=\"" + action +
            "/delete\"><button type=\"submit\" class=\"danger\">Delete</button></form><a class=\"small\" "
            "href=\"" +
            std::string(kPath) + "\">Keep</a>";
  } else {
    item += "<a class=\"small\" href=\"" + std::string(kPath) + "?confirm=" + id + "\" aria-label=\"Delete " +
            html_escape(title) + "\">Delete</a>";
  }
  return item + "</div></li>";
}

// Reads the list afresh, so a handler must make its change before calling this. It also answers
// refused changes, with the status and error given, so that the user keeps the list in view.
void send_list(Context& ctx, httplib::Response& res, std::int64_t user, int status, std::string_view done,
               const std::string& error, std::optional<std::int64_t> confirming = std::nullopt) {
  // Both values come from one visit to the store. A user who is not found gives an empty e-mail
  // instead of failing.
  auto [cvs, email] = ctx.store.with([&](Db& db) {
    auto found = find_user(db, user);
    return std::pair{cv_page_json(db, user, 1, static_cast<int>(kMaxCvs)),
                     found ? found->email : std::string()};
  });
  std::string body =
      "<div class=\"head\"><h1>Your CVs</h1><form method=\"post\" action=\"/velmo/cvs/sign-out\">"
      "<button type=\"submit\" class=\"small quiet\">Sign out</button></form></div>"
      "<p>Signed in as " +
      html_escape(email) +
      ". Velmo answers from your main CV, or from the one you choose for an interview. When you "
      "are done, go back to Velmo: its CV list shows these.</p>";
  // Put in without escaping, so done must be one of the fixed sentences, never text from a
  // request; error is escaped.
  if (!done.empty()) body += "<p class=\"done\" role=\"status\">" + std::string(done) + "</p>";
  if (!error.empty()) body += "<p class=\"error\" role=\"alert\">" + html_escape(error) + "</p>";
  if (cvs["items"].empty()) {
    body += "<p>No CV yet. Add one below.</p>";
  } else {
    body += "<ul class=\"cvs\">";
    // An empty confirming equals no id, so each CV then gets the plain link; so does an id that is
    // not in this list.
    for (const auto& cv : cvs["items"]) body += cv_item(cv, confirming == cv["id"].get<std::int64_t>());
    body += "</ul>";
  }
  body +=
      "<h2>Add a CV</h2><p>PDF, Word (.docx), text or Markdown, up to 10 MB. It becomes your main CV.</p>"
      "<form method=\"post\" action=\"/velmo/cvs/upload\" enctype=\"multipart/form-data\">"
      "<label for=\"file\">CV file</label><input id=\"file\" name=\"file\" type=\"file\" required "
      "accept=\".pdf,.docx,.txt,.md\"><label for=\"title\">Name (optional)</label><input id=\"title\" "
      "name=\"title\" maxlength=\"200\" placeholder=\"Taken from the file name\">"
      "<button type=\"submit\">Add CV</button></form>";
  send_site_page(res, status, "Your CVs", body, kStyle, true);
}

// Status 303 makes the browser fetch the list with GET, so reloading the page does not send the
// form again. The code in the address is turned into its sentence by done_sentence().
void back_to_list(httplib::Response& res, std::string_view done) {
  res.status = 303;
  res.set_header("Location", std::string(kPath) + "?done=" + std::string(done));
  res.set_header("Cache-Control", "no-store");
}

// Compares the ending in lower case, so "CV.PDF" passes. Only the name is judged here; the content
// is tried later by extract_text().
bool readable_cv_name(std::string_view name) {
  std::string lower;
  for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (std::string_view end : {".pdf", ".docx", ".txt", ".md"}) {
    if (lower.ends_with(end)) return true;
  }
  return false;
}

// The name a CV gets from its file: without folders and without its extension.
std::string title_from_filename(std::string_view name) {
  // Both kinds of slash are cut, as a name may come from Windows: "C:\docs\my.cv.pdf" becomes
  // "my.cv.pdf" and then "my.cv".
  auto slash = name.find_last_of("/\\");
  if (slash != std::string_view::npos) name = name.substr(slash + 1);
  auto dot = name.find_last_of('.');
  // A dot in first place is no extension: ".pdf" stays whole instead of becoming empty.
  if (dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
  std::string out(trim(name));
  return out.empty() ? "My CV" : out;
}

// A title as typed: trimmed, control characters dropped; empty when nothing is left.
std::string clean_title(std::string_view text) {
  std::string out;
  for (char c : text) {
    // The cast keeps UTF-8 bytes, which as negative chars would compare below a space. Tabs and
    // line breaks vanish without a replacement, so "a", tab, "b" becomes "ab".
    if (static_cast<unsigned char>(c) >= ' ' && c != 0x7f) out += c;
  }
  return std::string(trim(out));
}

// Checks go from cheap to costly: presence, name, size and title come before the text is
// extracted, and the number of CVs is checked last, where the CV is stored. Each refusal sends the
// list with its own status and stops.
void upload(Context& ctx, const httplib::Request& req, httplib::Response& res, std::int64_t user) {
  const auto* file = form_part(req, "file");
  if (!file || file->content.empty()) {
    return send_list(ctx, res, user, 400, {}, "Choose a CV file to add, then press Add CV.");
  }
  // A file sent without a name is read as plain text.
  std::string name = file->filename.empty() ? "cv.txt" : file->filename;
  if (!readable_cv_name(name)) {
    return send_list(
        ctx, res, user, 415, {},
        title_from_filename(name) +
            ": Velmo reads CVs as PDF, Word (.docx), text or Markdown. Save it as one of these and "
            "add it again.");
  }
  if (file->content.size() > kMaxDocumentBytes) {
    return send_list(ctx, res, user, 413, {}, "This CV is larger than 10 MB. Add a smaller file.");
  }
  const auto* given = form_part(req, "title");
  std::string title = clean_title(given ? given->content : std::string());
  // Covers both a form without a title part and one left blank or holding only control characters.
  if (title.empty()) title = title_from_filename(name);
  if (utf8_length(title) > kMaxTitleCharacters) {
    return send_list(ctx, res, user, 422, {},
                     "A CV's name can be up to 200 characters. Choose a shorter one.");
  }
  auto text = extract_text(name, file->content);
  if (!text) return send_list(ctx, res, user, 422, {}, text.error());
  // Extraction can succeed and still yield only white space, for instance from a scanned page;
  // such a CV would give interviews nothing to answer from.
  if (trim(text.value()).empty()) {
    return send_list(
        ctx, res, user, 422, {},
        "Velmo found no text in this CV. Add a version with selectable text, such as the one your "
        "word processor saves.");
  }
  std::string kept = text.value();
  // The file limit above counts bytes; this one counts the characters of the extracted text.
  if (utf8_length(kept) > kMaxDocumentCharacters) {
    return send_list(
        ctx, res, user, 413, {},
        "This CV holds more than 200,000 characters, far more than a CV needs. Add a shorter one.");
  }
  bool added = ctx.store.with([&](Db& db) {
    bool fits = false;
    // Counting and adding share one transaction. Apart, two uploads could both count 19 and leave
    // the user with 21.
    db.transaction([&] {
      fits = count_cvs(db, user) < kMaxCvs;
      if (fits) add_cv(db, user, title, kept, std::nullopt);
    });
    return fits;
  });
  if (!added) {
    return send_list(ctx, res, user, 413, {},
                     "You have 20 CVs, the most Velmo keeps. Delete one to add another.");
  }
  // Reached only after the CV was stored; a refusal has already sent its own page.
  back_to_list(res, "added");
}

using Change = bool (*)(Db&, std::int64_t, std::int64_t, const httplib::Request&, std::string&);

// Shows how a Change reports: false with error set is bad input, which on_cv() answers with 422,
// while false with error empty means the CV was not found and gives 404.
bool rename_change(Db& db, std::int64_t user, std::int64_t id, const httplib::Request& req,
                   std::string& error) {
  std::string title = clean_title(req.get_param_value("title"));
  if (title.empty()) {
    error = "Give the CV a name, then press Rename.";
    return false;
  }
  if (utf8_length(title) > kMaxTitleCharacters) {
    error = "A CV's name can be up to 200 characters. Choose a shorter one.";
    return false;
  }
  return rename_cv(db, user, id, title);
}

}  // namespace

// The handlers keep a reference to ctx, so it must outlive the server.
void add_cv_page_routes(Router& server, Context& ctx) {
  const std::string path(kPath);
  server.Get(path, [&ctx](const httplib::Request& req, httplib::Response& res) {
    auto user = page_user(ctx, req);
    // A visit without a sign-in is no error and gets the form with 200; the changing routes below
    // answer 401 instead.
    if (!user) return send_sign_in(res, 200, "", "");
    send_list(ctx, res, *user, 200, done_sentence(req.get_param_value("done")), "",
              parse_id(req.get_param_value("confirm")));
  });

  server.Post(path + "/sign-in", [&ctx](const httplib::Request& req, httplib::Response& res) {
    // Comes before check_login(), so a form posted from another site never gets a password tried.
    if (!from_this_site(req)) return send_sign_in(res, 403, "", "Sign in on Velmo's own CV page.");
    std::string email(trim(req.get_param_value("email")));
    // check_login() sets this when the caller has to wait; a value above 0 turns the 401 into a
    // 429 with a Retry-After header.
    int retry_after = 0;
    auto user = check_login(ctx.store, email, req.get_param_value("password"), req.remote_addr, &retry_after);
    if (!user) {
      if (retry_after > 0) res.set_header("Retry-After", std::to_string(retry_after));
      return send_sign_in(res, retry_after > 0 ? 429 : 401, email, user.error());
    }
    auto tokens = ctx.store.with(
        [&](Db& db) { return issue_tokens(db, user.value().id, ctx.config.access_lifetime_ms); });
    // The lifetime is in milliseconds and Max-Age in seconds: 3,600,000 becomes 3600, so cookie
    // and token run out together.
    set_cookie(res, tokens.access_token, ctx.config.access_lifetime_ms / 1000);
    res.status = 303;
    res.set_header("Location", std::string(kPath));
    res.set_header("Cache-Control", "no-store");
  });

  server.Post(path + "/sign-out", [&ctx](const httplib::Request& req, httplib::Response& res) {
    if (from_this_site(req)) {
      std::string token = cookie_value(req);
      // Clearing the cookie alone would leave the token valid for whoever still holds a copy.
      if (!token.empty()) ctx.store.with([&](Db& db) { revoke_tokens(db, token, ""); });
    }
    set_cookie(res, "", 0);
    res.status = 303;
    res.set_header("Location", std::string(kPath));
  });

  server.Post(path + "/upload", [&ctx](const httplib::Request& req, httplib::Response& res) {
    // The user is settled first because the 403 answer shows that user's list.
    auto user = page_user(ctx, req);
    if (!user) return send_sign_in(res, 401, "", "Your sign-in on this page has expired. Sign in again.");
    if (!from_this_site(req))
      return send_list(ctx, res, *user, 403, {}, "Change your CVs on this page only.");
    upload(ctx, req, res, *user);
  });

  // Builds the handler shared by rename, main and delete, which differ only in the change made and
  // the code shown afterwards. The inner lambda copies done and change, since it lives on in the
  // router after this function has returned; done views a string literal, so the copy stays valid.
  auto on_cv = [&ctx](std::string_view done, Change change) {
    return [&ctx, done, change](const httplib::Request& req, httplib::Response& res) {
      auto user = page_user(ctx, req);
      if (!user) return send_sign_in(res, 401, "", "Your sign-in on this page has expired. Sign in again.");
      if (!from_this_site(req))
        return send_list(ctx, res, *user, 403, {}, "Change your CVs on this page only.");
      auto id = parse_id(req.matches[1].str());
      std::string error;
      // An id that does not parse skips the store and ends in the same 404 as a CV that is gone.
      bool changed = id && ctx.store.with([&](Db& db) { return change(db, *user, *id, req, error); });
      // Must come before the test of changed, which is false in this case too and would report the
      // CV as missing.
      if (!error.empty()) return send_list(ctx, res, *user, 422, {}, error);
      if (!changed) {
        return send_list(
            ctx, res, *user, 404, {},
            "This CV is no longer there; perhaps it was deleted in another window. The list shows "
            "your CVs as they are now.");
      }
      back_to_list(res, done);
    };
  };
  // The group takes one path segment without a slash and is what matches[1] reads above.
  server.Post(path + R"(/([^/]+)/rename)", on_cv("renamed", rename_change));
  // A lambda without captures converts to the plain function pointer Change; one that captured ctx
  // would not compile here.
  server.Post(path + R"(/([^/]+)/main)",
              on_cv("main", [](Db& db, std::int64_t user, std::int64_t id, const httplib::Request&,
                               std::string&) { return make_cv_primary(db, user, id); }));
  // Reached by the POST form of the confirming view; the link with ?confirm= goes to the GET route
  // and deletes nothing.
  server.Post(path + R"(/([^/]+)/delete)",
              on_cv("deleted", [](Db& db, std::int64_t user, std::int64_t id, const httplib::Request&,
                                  std::string&) { return delete_cv(db, user, id); }));
}

}  // namespace velmo::assistant
