// capture_screen of a 2880 x 1800 screen: the whole command's work, then each stage alone
// (reading the screen, scaling to 1600 wide, PNG, Base64), and PNG size beside ImageMagick's.
//
// Starts its own Xvfb. Run it pinned to one core, Xvfb included (children inherit the mask):
//   taskset -c 2 build-x/bench/capture_bench
#include <benchmark/benchmark.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "capture/libdeflate_png.h"
#include "capture/linear_scale.h"
#include "capture/png_base64.h"
#include "capture/screenshots.h"
#include "capture/x11_screens.h"
#include "capture/xvfb_for_tests.h"
#include "common/base64.h"

#include <X11/Xlib.h>

namespace {

using namespace velmo::capture;

// The stages scale to a literal 1600 x 1000, which keeps this shape: 2880 / 1600 and 1800 / 1000
// are both 1.8. A new size here needs those literals, and the coordinates in
// draw_interview_screen, changed to suit.
constexpr int kWidth = 2880;
constexpr int kHeight = 1800;

// Packs a pixel as 0xRRGGBB, so rgb(36, 52, 71) gives 0x243447. Nothing is masked: each part must
// lie in 0 to 255, or it spills into the channel above.
unsigned long rgb(int r, int g, int b) {
  return (static_cast<unsigned long>(r) << 16) | (static_cast<unsigned long>(g) << 8) |
         static_cast<unsigned long>(b);
}

// Something like a screen during an interview: a desktop, an editor full of code, a sidebar, a
// video tile of noisy colour, a browser-like panel with paragraphs.
void draw_interview_screen(Display* d) {
  const Window root = DefaultRootWindow(d);
  GC gc = XCreateGC(d, root, 0, nullptr);
  // Leaves its colour set in the shared GC, so the text loops below must set their own foreground
  // before drawing.
  auto fill = [&](unsigned long colour, int x, int y, int w, int h) {
    XSetForeground(d, gc, colour);
    XFillRectangle(d, root, gc, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h));
  };
  fill(rgb(36, 52, 71), 0, 0, kWidth, kHeight);  // desktop
  fill(rgb(250, 250, 250), 80, 60, 1700, 1640);  // editor window
  fill(rgb(235, 238, 242), 80, 60, 320, 1640);   // its file list
  fill(rgb(60, 64, 72), 80, 60, 1700, 56);       // title bar
  fill(rgb(255, 255, 255), 1840, 60, 960, 900);  // browser panel
  fill(rgb(30, 30, 30), 1840, 1000, 960, 700);   // video tile
  const char* code[] = {"int main(int argc, char** argv) {", "  std::vector<int> values = read(argv[1]);",
                        "  for (auto& v : values) v = v * 2 + 1;", "  return print(values) ? 0 : 1;", "}"};
  const unsigned long inks[] = {rgb(0, 0, 160), rgb(20, 20, 20), rgb(160, 0, 80), rgb(0, 110, 0)};
  // Baselines run from y = 140 to 1630, inside the editor window, which ends at 1700. With five
  // texts and four inks, the same pairing returns only after 20 lines.
  for (int line = 0; line < 150; ++line) {
    const char* text = code[line % 5];
    XSetForeground(d, gc, inks[line % 4]);
    XDrawString(d, root, gc, 440, 140 + line * 10, text, static_cast<int>(std::strlen(text)));
    XDrawString(d, root, gc, 100, 140 + line * 10, "src/file.cpp", 12);
  }
  const char* prose =
      "Explain how you would design a rate limiter for a public HTTP API serving many clients.";
  XSetForeground(d, gc, rgb(40, 40, 40));
  for (int line = 0; line < 80; ++line) {
    // Cuts 0 to 30 characters off the 87-character sentence, so line ends are ragged like those of
    // real paragraphs.
    XDrawString(d, root, gc, 1870, 100 + line * 10, prose,
                static_cast<int>(std::strlen(prose)) - (line % 7) * 5);
  }
  // A person on camera: smooth shading with sensor noise, which compresses worst.
  unsigned seed = 12345;
  for (int y = 0; y < 700; y += 2) {
    for (int x = 0; x < 960; x += 2) {
      // The fixed seed and wrapping unsigned arithmetic give the same noise in each run, which
      // keeps PNG sizes comparable between runs.
      seed = seed * 1103515245u + 12345u;
      // Takes the upper bits because the low bits of such a generator repeat after short periods.
      // The result is 0 to 23.
      const int noise = static_cast<int>((seed >> 16) % 24);
      // The largest parts are red 90 + 79 + 23 = 192, green 70 + 69 + 23 = 162 and blue 60 + 23 =
      // 83, so none overflows its byte in rgb.
      fill(rgb(90 + x / 12 + noise, 70 + y / 10 + noise, 60 + noise), 1840 + x, 1000 + y, 2, 2);
    }
  }
  XFreeGC(d, gc);
  // Waits until the server has carried out the queued drawing. X11Screens is not handed this
  // connection, so without the wait it could read a half-drawn screen.
  XSync(d, False);
}

std::unique_ptr<velmo::capture::testing::XvfbServer> g_server;
Display* g_display = nullptr;

// The screen as the command reads it: B, G, R, unused, in the X server's shared memory.
struct ScreenPicture {
  X11Screens screens;
  // Refers to pixels it does not own, so it must not be read after the screens member beside it is
  // gone.
  PixelView view;
};

// Needs a running server with at least one display: neither the results nor the chosen index are
// checked before use.
std::unique_ptr<ScreenPicture> screen_picture() {
  auto picture = std::make_unique<ScreenPicture>();
  auto displays = picture->screens.list_displays();
  picture->view =
      picture->screens.capture_display(displays.value()[*choose_display(displays.value())]).value();
  return picture;
}

RgbaImage scaled_screen() {
  const auto picture = screen_picture();
  // The scaled image holds its own pixels, so the picture may be released on return.
  return scale_linear(picture->view, 1600, 1000);
}

void BM_CaptureScreen(benchmark::State& state) {
  std::size_t text_size = 0;
  for (auto _ : state) {
    // As the command does: a source and an encoder per call, the connection from the pool.
    auto source = make_screen_source();
    auto encoder = make_image_encoder();
    auto text = capture_screen_now(*source, *encoder);
    if (!text) {
      state.SkipWithError(text.error().c_str());
      return;
    }
    text_size = text.value().size();
  }
  state.counters["base64_bytes"] = static_cast<double>(text_size);
}
BENCHMARK(BM_CaptureScreen)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

void BM_StageCapture(benchmark::State& state) {
  for (auto _ : state) {
    // Built inside the loop, so its set-up and the listing of displays count towards this stage's
    // time.
    X11Screens screens;
    auto displays = screens.list_displays();
    auto image = screens.capture_display(displays.value()[0]);
    benchmark::DoNotOptimize(image.value().data);
  }
}
BENCHMARK(BM_StageCapture)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

void BM_StageScale(benchmark::State& state) {
  // Read once before the loop, so only the scaling is timed.
  const auto picture = screen_picture();
  LibdeflatePng encoder;
  for (auto _ : state) {
    auto scaled = encoder.scale(picture->view, 1600, 1000);
    benchmark::DoNotOptimize(scaled.value().pixels.data());
  }
}
BENCHMARK(BM_StageScale)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

// For comparison: gdk-pixbuf's scaler, which the command used before, given RGBA as it needs.
void BM_StageScaleGdkPixbuf(benchmark::State& state) {
  const auto picture = screen_picture();
  RgbaImage rgba = RgbaImage::blank(picture->view.width, picture->view.height);
  for (int y = 0; y < rgba.height; ++y) {
    for (int x = 0; x < rgba.width; ++x) {
      const std::uint8_t* p = picture->view.row(y) + x * 4;
      std::uint8_t* q = rgba.pixels.data() + (static_cast<std::size_t>(y) * rgba.width + x) * 4;
      // Reorders B, G, R, unused into R, G, B, A. Alpha is set to 255 because the fourth source
      // byte carries no opacity.
      q[0] = p[2], q[1] = p[1], q[2] = p[0], q[3] = 255;
    }
  }
  // The pixbuf borrows the pixels without copying or freeing them, so rgba must outlive it.
  GdkPixbuf* source = gdk_pixbuf_new_from_data(rgba.pixels.data(), GDK_COLORSPACE_RGB, TRUE, 8, rgba.width,
                                               rgba.height, rgba.width * 4, nullptr, nullptr);
  for (auto _ : state) {
    GdkPixbuf* scaled = gdk_pixbuf_scale_simple(source, 1600, 1000, GDK_INTERP_BILINEAR);
    benchmark::DoNotOptimize(gdk_pixbuf_read_pixels(scaled));
    // Each pass creates a new pixbuf of about 6.4 MB, which would pile up over the iterations
    // without this.
    g_object_unref(scaled);
  }
  g_object_unref(source);
}
BENCHMARK(BM_StageScaleGdkPixbuf)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Argument: libdeflate level. The command uses LibdeflatePng::kDefaultCompression.
void BM_StageEncode(benchmark::State& state) {
  LibdeflatePng encoder(static_cast<int>(state.range(0)));
  const RgbaImage scaled = scaled_screen();
  std::size_t png_size = 0;
  for (auto _ : state) {
    auto png = encoder.encode_png(scaled);
    png_size = png.value().size();
  }
  state.counters["png_bytes"] = static_cast<double>(png_size);
}
BENCHMARK(BM_StageEncode)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Arg(6)
    ->Arg(9)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_StageBase64(benchmark::State& state) {
  LibdeflatePng encoder;
  const std::string png = encoder.encode_png(scaled_screen()).value();
  for (auto _ : state) benchmark::DoNotOptimize(velmo::base64_encode(png));
}
BENCHMARK(BM_StageBase64)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

long file_size(const std::string& path) {
  struct stat st {};
  // Gives -1 when the file cannot be examined, which tells it apart from an empty file.
  return ::stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

// The same 1600 x 1000 picture written by ImageMagick's `convert` at its defaults.
void compare_with_convert() {
  LibdeflatePng encoder;
  const RgbaImage scaled = scaled_screen();
  const std::string ours = encoder.encode_png(scaled).value();
  const std::string raw_path = "/tmp/velmo-capture-bench.rgba";
  const std::string png_path = "/tmp/velmo-capture-bench.png";
  // The temporary stream closes at the end of this statement, so the file is fully written before
  // convert opens it.
  std::ofstream(raw_path, std::ios::binary)
      .write(reinterpret_cast<const char*>(scaled.pixels.data()),
             static_cast<std::streamsize>(scaled.pixels.size()));
  // Raw RGBA has no header, so the size and depth must be stated: 1600 x 1000 x 4 = 6,400,000
  // bytes.
  const std::string command = "convert -size 1600x1000 -depth 8 rgba:" + raw_path + " " + png_path;
  const int status = std::system(command.c_str());
  std::printf("PNG of the scaled screen: Velmo %zu bytes (libdeflate level %d); convert %ld bytes%s\n",
              ours.size(), LibdeflatePng::kDefaultCompression, status == 0 ? file_size(png_path) : -1L,
              status == 0 ? "" : " (convert failed)");
  std::remove(raw_path.c_str());
  std::remove(png_path.c_str());
}

}  // namespace

// The order matters: the server starts first, DISPLAY is set before anything captures, and the
// picture is drawn before the PNG comparison and the benchmarks read it.
int main(int argc, char** argv) {
  g_server = std::make_unique<velmo::capture::testing::XvfbServer>(kWidth, kHeight);
  if (g_server->display_name().empty()) {
    std::fprintf(stderr, "Xvfb did not start; install the xvfb package.\n");
    return 1;
  }
  ::setenv("DISPLAY", g_server->display_name().c_str(), 1);
  g_display = XOpenDisplay(g_server->display_name().c_str());
  draw_interview_screen(g_display);
  compare_with_convert();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Closed while the server still runs, since Xlib by default ends the process when it finds its
  // connection broken.
  XCloseDisplay(g_display);
  g_server.reset();
  return 0;
}
