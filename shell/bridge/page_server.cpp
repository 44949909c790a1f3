/*
 * Answers a page request in a fixed order: the address must be the app's, the path must resolve to
 * a file, and the file must inflate. Only then are the headers built, so a refusal carries plain
 * text and no header list.
 */
#include "shell/bridge/page_server.h"

namespace velmo::shell {
namespace {

ServedPage refused(int status, std::string sentence) {
  ServedPage page;
  page.status = status;
  page.content_type = "text/plain; charset=utf-8";
  page.body = std::move(sentence);
  return page;
}

}  // namespace

ServedPage serve_page(const PageServer& server, std::string_view address, std::string_view path) {
  if (!is_app_address(address, server.origins))
    return refused(404, "Velmo serves its pages only at velmo://localhost/.");
  const EmbeddedFile* file = resolve_embedded(server.front_end->files, path);
  if (file == nullptr) return refused(404, "This copy of Velmo has no pages. Reinstall Velmo.");
  auto body = inflate_embedded(*file);
  if (!body) return refused(500, body.error());

  std::string hashes(file->script_hashes);
  // The separating space is added only between two non-empty lists, so neither side leaves a stray
  // one.
  if (!hashes.empty() && !server.front_end->bridge_script_hashes.empty()) hashes += ' ';
  hashes += server.front_end->bridge_script_hashes;
  ServedPage page;
  page.content_type = file->mime_type;
  page.headers = {
      {"Content-Security-Policy", build_content_policy(server.policy, hashes)},
      {"Content-Type", file->mime_type},
      {"Cache-Control", "no-cache"},
  };
  // Moves the inflated bytes out; body must not be read afterwards.
  page.body = std::move(body).value();
  return page;
}

}  // namespace velmo::shell
