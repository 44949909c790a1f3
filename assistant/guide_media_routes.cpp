// The guide's narrated videos with their posters and captions, and the written guide's pictures.
// `make guide-media` builds them from the app itself; they are not part of the source tree, so
// an address without its file says how to make it, instead of falling through to the web app.
#include <filesystem>

#include "assistant/http_routes.h"
#include "assistant/static_files.h"

namespace velmo::assistant {
namespace {

void serve_from(Context& ctx, const char* folder, const httplib::Request& req, httplib::Response& res) {
  auto file = ctx.config.guide_media.empty()
                  ? std::nullopt
                  : file_for(std::filesystem::path(ctx.config.guide_media) / folder, req.matches[1].str());
  // Rebuilt media keep their names, so a copy is checked before it is used again.
  if (file && send_file(res, *file, "no-cache")) return;
  res.status = 404;
  res.set_header("Cache-Control", "no-cache");
  res.set_content(
      "This part of the guide has not been built. Build the guide's videos and pictures with "
      "\"make guide-media\", or start velmo-assistant with --guide-media and the folder that holds them.\n",
      "text/plain; charset=utf-8");
}

}  // namespace

void add_guide_media_routes(Router& server, Context& ctx) {
  server.Get(R"(/velmo/videos/([A-Za-z0-9_-]+\.(?:mp4|jpg|vtt)))",
             [&ctx](const httplib::Request& req, httplib::Response& res) {
               serve_from(ctx, "velmo/videos", req, res);
             });
  // "/guide" itself is a page of the web app; only its pictures are media.
  server.Get(R"(/guide/([A-Za-z0-9_-]+\.webp))", [&ctx](const httplib::Request& req, httplib::Response& res) {
    serve_from(ctx, "guide", req, res);
  });
}

}  // namespace velmo::assistant
