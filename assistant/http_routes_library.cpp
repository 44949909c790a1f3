/*
 * Keeps a user's documents, takes problem reports and lists CVs. An upload passes from cheap
 * checks through text extraction to one transaction that settles the limits and stores as much
 * text as fits. A report is gathered from form parts and stored only while the user is under the
 * daily number. Handlers call require_user first and use its id in their queries, so a user
 * reaches only their own rows. ctx.library is told of each stored or deleted document once the
 * store call is over.
 */
#include <algorithm>

#include "assistant/answers/picture_limits.h"
#include "assistant/cvs.h"
#include "assistant/http_routes.h"
#include "assistant/library_index.h"
#include "assistant/reports.h"
#include "assistant/text_extract.h"

namespace velmo::assistant {
namespace {

// Whole megabytes, rounded down: 8388608 bytes give "8 MB", and 1.5 MB would read "1 MB".
std::string megabytes(std::size_t bytes) { return std::to_string(bytes / (1024 * 1024)) + " MB"; }

// The name a browser sent, without any folder part or control characters.
std::string clean_filename(std::string_view name, std::string_view fallback) {
  // Both separators count, so "C:\docs\cv.pdf" and "docs/cv.pdf" become "cv.pdf". A name ending in
  // a separator leaves nothing and takes the fallback.
  auto slash = name.find_last_of("/\\");
  if (slash != std::string_view::npos) name = name.substr(slash + 1);
  std::string out;
  for (char c : name) {
    // The cast matters: where char is signed, the bytes of non-ASCII UTF-8 letters are negative
    // and would be dropped as control characters.
    if (static_cast<unsigned char>(c) >= ' ' && c != 0x7f) out += c;
  }
  out = trim(out);
  if (out.size() > 255) out.resize(255);
  return out.empty() || out == "." || out == ".." ? std::string(fallback) : out;
}

// The first `characters` characters of UTF-8 text.
std::string_view utf8_prefix(std::string_view text, std::size_t characters) {
  std::size_t at = 0;
  for (std::size_t seen = 0; at < text.size(); ++at) {
    // Bytes of the form 10xxxxxx continue a character, so only the others are counted, and the cut
    // falls just before the first character too many. For "éa" with one character wanted, byte 0
    // raises seen to 1, byte 1 is passed over, and byte 2 stops the loop, leaving the two bytes of
    // "é".
    if ((static_cast<unsigned char>(text[at]) & 0xc0) != 0x80 && seen++ == characters) break;
  }
  return text.substr(0, at);
}

json document_json(std::int64_t id, const std::string& filename, std::int64_t size, std::size_t characters,
                   std::int64_t created_at) {
  return {{"id", id},
          {"filename", filename},
          {"size", size},
          {"characters", characters},
          {"created_at", iso_time(created_at)}};
}

// A missing or unreadable parameter gives the fallback, and one that is too large gives max:
// page_size=500 with max 100 reads as 100. The cap is applied in 64 bits, before the cast, so a
// huge number cannot wrap around in int.
int query_number(const httplib::Request& req, const char* name, int fallback, int max) {
  auto value = parse_id(req.get_param_value(name));
  return value ? static_cast<int>(std::min<std::int64_t>(*value, max)) : fallback;
}

// Runs its checks in rising order of cost: form part, byte size, document count, picture size, and
// only then text extraction. The limits that depend on stored rows are settled in the transaction
// at the end.
void upload_document(Context& ctx, const httplib::Request& req, httplib::Response& res) {
  auto user = require_user(ctx, req, res);
  if (!user) return;
  const auto* file = form_part(req, "file");
  if (!file) return send_error(res, 400, "No file arrived. Send the document as the form part \"file\".");
  std::string filename = clean_filename(file->filename, "document.txt");
  if (file->content.size() > kMaxDocumentBytes) {
    return send_error(res, 413,
                      filename + " is larger than " + megabytes(kMaxDocumentBytes) +
                          ". Upload a smaller file, or split it into parts.");
  }
  constexpr std::string_view kFull =
      "You have 20 documents, the most Velmo keeps. Remove one to add another.";
  // Shared by the early check and the one inside the transaction, so both count the same rows.
  auto count = [&](Db& db) {
    auto stmt = db.query("SELECT COUNT(*) FROM documents WHERE user_id = ?", *user);
    stmt.step();
    return stmt.integer(0);
  };
  // Spares a user whose library is full the work of extraction. It does not settle the matter, as
  // another upload may finish meanwhile.
  if (ctx.store.with(count) >= kMaxDocuments) return send_error(res, 413, kFull);

  if (auto fits = check_picture_pixels(file->content); !fits) return send_error(res, 413, fits.error());
  auto text = extract_text(filename, file->content);
  if (!text) return send_error(res, 422, text.error());
  // The length before any cut; compared with the stored length at the end to tell the user that
  // text was left out.
  const std::size_t found = utf8_length(text.value());
  std::int64_t created_at = now_ms();
  struct Stored {
    std::int64_t id = 0;
    std::size_t characters = 0;
  };
  // Starts as the document-count sentence and is replaced only when the character limit is the
  // reason, so the reply fits whichever check returned early.
  std::string refusal(kFull);
  auto stored = ctx.store.with([&](Db& db) -> std::optional<Stored> {
    std::optional<Stored> inserted;
    // A plain return leaves `inserted` empty and nothing written; the outer callback then hands
    // back nullopt.
    db.transaction([&] {
      // Checked again inside the transaction: two uploads may have raced past the first check.
      if (count(db) >= kMaxDocuments) return;
      // SUM over no rows is NULL in SQL, so COALESCE makes a first upload start from 0.
      auto sum = db.query("SELECT COALESCE(SUM(characters), 0) FROM documents WHERE user_id = ?", *user);
      sum.step();
      const auto held = static_cast<std::size_t>(sum.integer(0));
      // Besides refusing a full library, this keeps the unsigned subtraction below from wrapping
      // around.
      if (held >= kMaxLibraryCharacters) {
        refusal = "Your documents hold " + with_thousands(kMaxLibraryCharacters) +
                  " characters, the most Velmo keeps. Remove one to add another.";
        return;
      }
      // The smallest of the three wins. With 500 characters found, room for 200 in the library and
      // a larger limit per document, 200 are kept.
      const std::size_t keep = std::min({found, kMaxDocumentCharacters, kMaxLibraryCharacters - held});
      std::string_view kept = utf8_prefix(text.value(), keep);
      // `size` is that of the uploaded file in bytes, while `characters` counts the text actually
      // kept, so the later SUM adds up stored text only.
      db.run(
          "INSERT INTO documents (user_id, filename, size, characters, text, created_at) VALUES (?, ?, ?, ?, "
          "?, ?)",
          *user, filename, static_cast<std::int64_t>(file->content.size()), static_cast<std::int64_t>(keep),
          kept, created_at);
      inserted = Stored{db.last_insert_id(), keep};
    });
    return inserted;
  });
  if (!stored) return send_error(res, 413, refusal);
  // Told only after the row is stored; a refused upload leaves the library as it was.
  ctx.library.changed(*user);
  json reply = document_json(stored->id, filename, static_cast<std::int64_t>(file->content.size()),
                             stored->characters, created_at);
  // A shortened document is still a success, so the reply stays 201 and explains the cut. If the
  // kept length equals the limit per document, that limit is named, even where the library's room
  // was just as small.
  if (stored->characters < found) {
    reply["detail"] =
        filename + " holds " + with_thousands(found) + " characters; Velmo kept the first " +
        with_thousands(stored->characters) +
        (stored->characters == kMaxDocumentCharacters
             ? ", the most it keeps of one document."
             : ", as your documents may hold " + with_thousands(kMaxLibraryCharacters) + " in all.");
  }
  send_json(res, 201, reply);
}

// Goes by the opening bytes, the PNG signature or the start of a JPEG, not by the file name or the
// content type the client states.
bool is_picture_bytes(std::string_view bytes) {
  return bytes.starts_with("\x89PNG\r\n\x1a\n") || bytes.starts_with("\xff\xd8\xff");
}

void bug_report(Context& ctx, const httplib::Request& req, httplib::Response& res) {
  auto user = require_user(ctx, req, res);
  if (!user) return;
  if (!is_multipart(req)) return send_error(res, 415, "Send the problem report as a form.");
  auto part_text = [&](const char* name, std::size_t max) {
    const auto* part = form_part(req, name);
    std::string text = part ? std::string(trim(part->content)) : std::string();
    if (utf8_length(text) > max) text.resize(max);
    return text;
  };
  Report report;
  report.user_id = *user;
  report.description = part_text("description", 20000);
  // Measured after trimming, so a description made of spaces is refused too.
  if (utf8_length(report.description) < 3) {
    return send_error(res, 422, "Tell us what went wrong in a few words.");
  }
  report.app_name = part_text("app_name", 200);
  report.system = part_text("system", 500);
  report.page = part_text("page", 500);
  // The picture is optional, and an empty part counts as none. One that was sent must pass every
  // check, or the whole report is refused.
  if (const auto* picture = form_part(req, "screenshot"); picture && !picture->content.empty()) {
    if (picture->content.size() > kMaxReportPictureBytes) {
      return send_error(res, 413, "The picture can be up to 8 MB. Attach a smaller one.");
    }
    if (auto fits = check_picture_pixels(picture->content); !fits) return send_error(res, 413, fits.error());
    if (!is_picture_bytes(picture->content)) {
      return send_error(res, 422, "The picture must be a PNG or JPEG image. Attach another one.");
    }
    report.picture = picture->content;
    report.picture_name = clean_filename(picture->filename, "screenshot.png");
  }
  constexpr std::int64_t kDayMs = 24 * 60 * 60 * 1000;
  const std::size_t most = ctx.config.kept.reports_a_day;
  auto id = ctx.store.with([&](Db& db) -> std::optional<std::int64_t> {
    // A sliding window of 24 hours, not a calendar day. Counting and inserting share one store
    // call, and nullopt means the limit was reached.
    if (reports_since(db, *user, now_ms() - kDayMs) >= most) return std::nullopt;
    return insert_report(db, report);
  });
  if (!id) {
    res.set_header("Retry-After", "3600");
    return send_error(res, 429,
                      "You have sent " + with_thousands(most) +
                          " problem reports in the last day, the most Velmo takes. Send this one tomorrow, "
                          "or add it to one you sent.");
  }
  send_json(res, 201, {{"id", *id}, {"message", "Thank you. Your report was saved."}});
}

}  // namespace

void add_library_routes(Router& server, Context& ctx) {
  server.Get("/api/v1/cvs", [&ctx](const httplib::Request& req, httplib::Response& res) {
    auto user = require_user(ctx, req, res);
    if (!user) return;
    int page = query_number(req, "page", 1, 1000000);
    int page_size = query_number(req, "page_size", 50, 100);
    send_json(res, 200, ctx.store.with([&](Db& db) { return cv_page_json(db, *user, page, page_size); }));
  });

  server.Get("/api/v1/velmo/console/documents", [&ctx](const httplib::Request& req, httplib::Response& res) {
    auto user = require_user(ctx, req, res);
    if (!user) return;
    json documents = json::array();
    ctx.store.with([&](Db& db) {
      // The text column is left out, so listing does not load whole documents. The id settles the
      // order of documents created in the same millisecond.
      auto stmt = db.query(
          "SELECT id, filename, size, characters, created_at FROM documents WHERE user_id = ? "
          "ORDER BY created_at DESC, id DESC",
          *user);
      while (stmt.step()) {
        documents.push_back(document_json(stmt.integer(0), stmt.text(1), stmt.integer(2),
                                          static_cast<std::size_t>(stmt.integer(3)), stmt.integer(4)));
      }
    });
    send_json(res, 200, {{"documents", std::move(documents)}});
  });
  server.Post("/api/v1/velmo/console/documents", [&ctx](const httplib::Request& req, httplib::Response& res) {
    upload_document(ctx, req, res);
  });
  server.Delete(R"(/api/v1/velmo/console/documents/([^/]+))", [&ctx](const httplib::Request& req,
                                                                     httplib::Response& res) {
    auto user = require_user(ctx, req, res);
    if (!user) return;
    auto id = parse_id(req.matches[1].str());
    // An id that does not parse skips the store and ends in the same 404 as a missing document.
    bool deleted = id && ctx.store.with([&](Db& db) {
      // The user_id condition makes another user's document look like a missing one: no row
      // changes. The number of changes is read in the same callback, before any other statement
      // can replace it.
      db.run("DELETE FROM documents WHERE id = ? AND user_id = ?", *id, *user);
      return db.changes() > 0;
    });
    if (!deleted) return send_error(res, 404, "This document was not found. Reload the list and try again.");
    ctx.library.changed(*user);
    send_json(res, 200, {{"message", "Document deleted."}});
  });

  server.Post("/api/v1/velmo/bug-report",
              [&ctx](const httplib::Request& req, httplib::Response& res) { bug_report(ctx, req, res); });
}

}  // namespace velmo::assistant
