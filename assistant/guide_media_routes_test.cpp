// The guide's media through real HTTP: the desktop app's player fetches them from its own
// origin (velmo://localhost) with CORS and asks for byte ranges.
#include <filesystem>
#include <fstream>

#include "assistant/test_server.h"

namespace velmo::assistant::testing {
namespace {

class GuideMediaTest : public ServiceTest {
 protected:
  void configure(ServiceConfig& config) override {
    config.guide_media = dir_ + "/media";
    std::filesystem::create_directories(dir_ + "/media/velmo/videos");
    std::filesystem::create_directories(dir_ + "/media/guide");
    std::filesystem::create_directories(dir_ + "/web");
    std::ofstream(dir_ + "/media/velmo/videos/welcome.mp4") << "0123456789video";
    std::ofstream(dir_ + "/media/velmo/videos/welcome.jpg") << "poster";
    std::ofstream(dir_ + "/media/velmo/videos/welcome.vtt") << "WEBVTT\n";
    std::ofstream(dir_ + "/media/guide/home.webp") << "picture";
    std::ofstream(dir_ + "/web/index.html") << "<html>host page</html>";
    std::ofstream(dir_ + "/media/secret.mp4") << "outside";
  }
};

TEST_F(GuideMediaTest, ServesVideosPostersCaptionsAndPicturesWithTheirTypes) {
  auto c = client();
  struct Case {
    const char* path;
    const char* type;
    const char* body;
  };
  for (const Case& item : {Case{"/velmo/videos/welcome.mp4", "video/mp4", "0123456789video"},
                           Case{"/velmo/videos/welcome.jpg", "image/jpeg", "poster"},
                           Case{"/velmo/videos/welcome.vtt", "text/vtt; charset=utf-8", "WEBVTT\n"},
                           Case{"/guide/home.webp", "image/webp", "picture"}}) {
    auto res = c.Get(item.path, {{"Origin", "velmo://localhost"}});
    ASSERT_TRUE(res) << item.path;
    EXPECT_EQ(res->status, 200) << item.path;
    EXPECT_EQ(res->get_header_value("Content-Type"), item.type) << item.path;
    EXPECT_EQ(res->body, item.body) << item.path;
    // The desktop app's player loads them as anonymous cross-origin media.
    EXPECT_EQ(res->get_header_value("Access-Control-Allow-Origin"), "velmo://localhost") << item.path;
  }
  auto part = c.Get("/velmo/videos/welcome.mp4", {{"Range", "bytes=2-5"}});
  ASSERT_TRUE(part);
  EXPECT_EQ(part->status, 206);
  EXPECT_EQ(part->body, "2345");
}

TEST_F(GuideMediaTest, AMissingFileSaysHowToBuildItAndTheGuidePageStaysTheApps) {
  auto c = client();
  for (const char* path : {"/velmo/videos/after.mp4", "/velmo/videos/after.vtt", "/guide/panel.webp"}) {
    auto res = c.Get(path);
    ASSERT_TRUE(res) << path;
    EXPECT_EQ(res->status, 404) << path;
    EXPECT_NE(res->body.find("make guide-media"), std::string::npos) << path;
  }
  // The guide asks so when a video fails, to tell media that are not installed from a service
  // that does not answer; the desktop app asks from its own origin.
  auto head = c.Head("/velmo/videos/after.mp4", {{"Origin", "velmo://localhost"}});
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status, 404);
  EXPECT_EQ(head->get_header_value("Access-Control-Allow-Origin"), "velmo://localhost");
  for (const char* escape : {"/velmo/videos/../../secret.mp4", "/velmo/videos/%2e%2e%2fsecret.mp4"}) {
    auto res = c.Get(escape);
    ASSERT_TRUE(res) << escape;
    EXPECT_NE(res->body, "outside") << escape;
  }
  auto page = c.Get("/guide");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->body, "<html>host page</html>");
}

}  // namespace
}  // namespace velmo::assistant::testing
