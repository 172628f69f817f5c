// The GIMP bridge inside the real GIMP: gimp-console-2.10 runs Script-Fu
// batches (no display) with a scratch profile whose plug-ins folder holds the
// built nuvra-gimp, and a scratch settings folder for the filter. Every case
// loads a file, runs a procedure of the bridge and exports the drawable; the
// exported pixels are compared with what `nuvra apply` makes of the same file
// with the same settings. GIMP starts twice for the whole program (once more
// with the cancel hook set), so its start-up is paid few times.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "app/HostImage.h"
#include "app/ImageIo.h"
#include "app/app_test_support.h"

namespace fs = std::filesystem;

namespace {

#ifdef NUVRA_TEST_GIMP_BRIDGE
constexpr const char* kBridge = NUVRA_TEST_GIMP_BRIDGE;
#else
constexpr const char* kBridge = "";
#endif
#ifdef NUVRA_TEST_GIMP_DRIVER
constexpr const char* kDriver = NUVRA_TEST_GIMP_DRIVER;
#else
constexpr const char* kDriver = "";
#endif
constexpr const char* kGimp = "/usr/bin/gimp-console-2.10";
// GIMP reports a plug-in's progress only with its interface, so the progress
// check runs the full GIMP on a virtual display.
constexpr const char* kGimpWithInterface = "/usr/bin/gimp-2.10";
constexpr const char* kVirtualDisplay = "/usr/bin/xvfb-run";

// The selection of the selection cases: x, y, width, height.
constexpr int kSelX = 20, kSelY = 14, kSelW = 36, kSelH = 30;
constexpr int kWidth = 80, kHeight = 60;

// GIMP's precision numbers (GimpPrecision).
constexpr int kU8Linear = 100, kU16Linear = 200, kU32Gamma = 350, kU32Linear = 300,
              kHalfGamma = 550, kHalfLinear = 500, kFloatGamma = 650, kFloatLinear = 600,
              kDoubleLinear = 700;

// One run inside GIMP.
struct GimpCase {
  std::string name;
  std::string input;        // file in the scratch folder
  std::string procedure;    // plug-in-nuvra or plug-in-nuvra-values
  std::string runMode;      // RUN-NONINTERACTIVE, RUN-WITH-LAST-VALS, RUN-INTERACTIVE
  std::string argument;     // action file path or settings lines
  bool selection = false;
  int precision = 0;        // converted to this precision first (0: as loaded)
  std::string before;       // also export the drawable before the run (float TIFF)
  std::string output;       // export after the run (.png or .tif)
  std::string layer;        // a file added as a layer at (layerX, layerY), the drawable filtered
  int layerX = 0, layerY = 0;
  std::string selectAlpha;  // the selection is this file's alpha (values between 0 and 255)
};

// A non-interactive run of plug-in-nuvra.
GimpCase Case(const std::string& name, const std::string& input, const std::string& argument,
              const std::string& output) {
  GimpCase c;
  c.name = name;
  c.input = input;
  c.procedure = "plug-in-nuvra";
  c.runMode = "RUN-NONINTERACTIVE";
  c.argument = argument;
  c.output = output;
  return c;
}

// Where the added layer sits: partly outside the canvas, partly selected.
constexpr int kLayerX = 40, kLayerY = 30, kLayerW = 50, kLayerH = 40;

std::string Quote(const std::string& s) {
  std::string q = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') q += '\\';
    q += c == '\n' ? std::string("\\n") : std::string(1, c);
  }
  return q + "\"";
}

std::string ExportCall(const std::string& path) {
  const std::string p = Quote(path);
  if (path.size() > 4 && path.substr(path.size() - 4) == ".tif")
    return "(gimp-file-save RUN-NONINTERACTIVE img (car (gimp-image-get-active-drawable img)) " + p + " " + p + ")";
  // No interlace, level 3, no chunks, colours of transparent pixels kept.
  return "(file-png-save2 RUN-NONINTERACTIVE img (car (gimp-image-get-active-drawable img)) " + p + " " + p +
         " 0 3 0 0 0 0 0 0 1)";
}

// Script-Fu that loads every input once (each file plug-in run costs GIMP a
// process), as "src-NAME".
std::string SourceName(const std::string& file) { return "src-" + file.substr(0, file.find('.')); }
std::string LoadScript(const std::vector<std::string>& files, const std::string& dir) {
  std::string s;
  for (const std::string& f : files)
    s += "(define " + SourceName(f) + " (car (gimp-file-load RUN-NONINTERACTIVE " + Quote(dir + "/" + f) + " " +
         Quote(f) + ")))\n";
  return s;
}

// The Script-Fu of one case, on a copy of its input. It exports only when the
// run succeeded; with exportAlways it is made of top-level forms, so that
// Script-Fu reports the run's failure and still exports what is left. Without
// an output it prints the drawable's mean before and after the run instead
// ("NAME rendered 0.41 0.37").
std::string CaseScript(const GimpCase& c, const std::string& dir, bool exportAlways) {
  const std::string drawable = "(car (gimp-image-get-active-drawable img))";
  std::string s = "(define img (car (gimp-image-duplicate " + SourceName(c.input) + ")))\n";
  if (c.precision) s += "(gimp-image-convert-precision img " + std::to_string(c.precision) + ")\n";
  if (!c.before.empty()) s += ExportCall(dir + "/" + c.before) + "\n";
  if (!c.layer.empty())
    s += "(define layer (car (gimp-file-load-layer RUN-NONINTERACTIVE img " + Quote(dir + "/" + c.layer) +
         ")))\n(gimp-image-insert-layer img layer 0 -1)\n(gimp-layer-set-offsets layer " +
         std::to_string(c.layerX) + " " + std::to_string(c.layerY) + ")\n";
  if (c.selection)
    s += "(gimp-image-select-rectangle img CHANNEL-OP-REPLACE " + std::to_string(kSelX) + " " +
         std::to_string(kSelY) + " " + std::to_string(kSelW) + " " + std::to_string(kSelH) + ")\n";
  if (!c.selectAlpha.empty())
    s += "(define base (car (gimp-image-get-active-layer img)))\n"
         "(define m (car (gimp-file-load-layer RUN-NONINTERACTIVE img " + Quote(dir + "/" + c.selectAlpha) + ")))\n"
         "(gimp-image-insert-layer img m 0 -1)\n(gimp-image-select-item img CHANNEL-OP-REPLACE m)\n"
         "(gimp-image-remove-layer img m)\n(gimp-image-set-active-layer img base)\n";
  // Whether the run left an undo step: the image is clean before it.
  s += "(gimp-image-clean-all img)\n";
  // And what is left of the selection: its bounds and the image's channels.
  const std::string dirty =
      "(gimp-message (string-append " + Quote(c.name + " dirty ") +
      " (number->string (car (gimp-image-is-dirty img))) \" selection\"" +
      " (apply string-append (map (lambda (v) (string-append \" \" (number->string v))) (gimp-selection-bounds img)))"
      " \" channels \" (number->string (car (gimp-image-get-channels img)))))\n";
  const std::string run = "(" + c.procedure + " " + c.runMode + " img " + drawable + " " + Quote(c.argument) + ")";
  const std::string mean = "(number->string (car (gimp-drawable-histogram " + drawable + " HISTOGRAM-VALUE 0 1)))";
  if (exportAlways) {
    s += run + "\n" + dirty + ExportCall(dir + "/" + c.output) + "\n";
  } else if (c.output.empty()) {
    s += "(define before " + mean + ")\n";
    s += "(gimp-message (string-append " + Quote(c.name) + " (if (catch #f " + run +
         " #t) \" rendered \" \" failed \") before \" \" " + mean + "))\n" + dirty;
  } else {
    s += "(if (catch #f " + run + " #t) " + ExportCall(dir + "/" + c.output) + ")\n" + dirty;
  }
  return s + "(gimp-image-delete img)\n";
}

int Shell(const std::string& command) {
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

HostImage Read(const std::string& path) {
  HostImage img;
  std::string why;
  EXPECT_TRUE(ReadImageFile(path, &img, &why)) << path << ": " << why;
  return img;
}

// Pixels equal; the first difference otherwise.
::testing::AssertionResult SamePixels(const HostImage& a, const HostImage& b, double tolerance = 0) {
  if (a.width != b.width || a.height != b.height || a.colorPlanes != b.colorPlanes ||
      a.hasAlpha != b.hasAlpha || a.depth != b.depth)
    return ::testing::AssertionFailure() << DescribeImage(a) << " " << a.width << "x" << a.height << " vs "
                                         << DescribeImage(b) << " " << b.width << "x" << b.height;
  if (a.pixels.empty()) return ::testing::AssertionFailure() << "no pixels";
  const int64_t elem = ElementBytes(a.depth);
  const int64_t n = int64_t(a.pixels.size()) / elem;
  for (int64_t i = 0; i < n; ++i) {
    double x, y;
    if (a.depth == 8) {
      x = a.pixels[size_t(i)];
      y = b.pixels[size_t(i)];
    } else if (a.depth == 16) {
      x = reinterpret_cast<const uint16_t*>(a.pixels.data())[i];
      y = reinterpret_cast<const uint16_t*>(b.pixels.data())[i];
    } else {
      x = reinterpret_cast<const float*>(a.pixels.data())[i];
      y = reinterpret_cast<const float*>(b.pixels.data())[i];
    }
    if (!(std::fabs(x - y) <= tolerance)) {
      const int64_t planes = ImagePlanes(a), pixel = i / planes;
      return ::testing::AssertionFailure() << "pixel (" << pixel % a.width << ", " << pixel / a.width
                                           << ") plane " << i % planes << ": " << x << " vs " << y;
    }
  }
  return ::testing::AssertionSuccess();
}

class GimpBridge : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!*kBridge || access(kGimp, X_OK) != 0) return;
    dir_ = testsupport::MakeScratchFolder("gimp");
    ASSERT_FALSE(dir_.empty());
    const std::string nuvra = NUVRA_TEST_HOST;

    // The inputs.
    struct Input { const char* file; int planes; bool alpha; int depth; };
    const Input inputs[] = {{"rgb8.png", 3, false, 8},   {"rgba8.png", 3, true, 8},
                            {"gray8.png", 1, false, 8},  {"graya8.png", 1, true, 8},
                            {"rgb16.png", 3, false, 16}, {"graya16.png", 1, true, 16},
                            {"rgba16.png", 3, true, 16}};
    for (const Input& in : inputs)
      apptest::WriteImageOrFail(Path(in.file), apptest::MakeImage(kWidth, kHeight, in.planes, in.alpha, in.depth));
    HostImage mask = apptest::MakeImage(kWidth, kHeight, 1, false, 8);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        mask.pixels[size_t(y * kWidth + x)] =
            x >= kSelX && x < kSelX + kSelW && y >= kSelY && y < kSelY + kSelH ? 255 : 0;
    apptest::WriteImageOrFail(Path("mask.png"), mask);
    // The layer and the part of the selection that falls on it.
    apptest::WriteImageOrFail(Path("layer.png"), apptest::MakeImage(kLayerW, kLayerH, 3, true, 8));
    HostImage layerMask = apptest::MakeImage(kLayerW, kLayerH, 1, false, 8);
    for (int y = 0; y < kLayerH; ++y)
      for (int x = 0; x < kLayerW; ++x) {
        const int ix = x + kLayerX, iy = y + kLayerY;
        layerMask.pixels[size_t(y * kLayerW + x)] =
            ix >= kSelX && ix < kSelX + kSelW && iy >= kSelY && iy < kSelY + kSelH ? 255 : 0;
      }
    apptest::WriteImageOrFail(Path("layer-mask.png"), layerMask);
    // A soft selection: every value from 0 to 255 somewhere.
    HostImage soft = apptest::MakeImage(kWidth, kHeight, 3, true, 8);
    HostImage softMask = apptest::MakeImage(kWidth, kHeight, 1, false, 8);
    for (int i = 0; i < kWidth * kHeight; ++i) {
      const int x = i % kWidth, y = i / kWidth;
      const uint8_t v = uint8_t(std::clamp((x - 10) * 6 + (y - 20) * 2, 0, 255));
      soft.pixels[size_t(i) * 4 + 3] = v;
      softMask.pixels[size_t(i)] = v;
    }
    apptest::WriteImageOrFail(Path("soft-alpha.png"), soft);
    apptest::WriteImageOrFail(Path("soft-mask.png"), softMask);

    // The settings: an action file recorded by nuvra, and scripting values.
    fs::create_directories(Path("nuvra-settings"));
    fs::create_directories(Path("gimp-settings"));
    const std::string env = "NUVRA_SETTINGS_DIR=" + Path("nuvra-settings") + " ";
    ASSERT_EQ(Shell(env + nuvra + " apply -q " + Path("rgb8.png") + " -o " + Path("scratch.png") +
                  " --set 'horizon float=45' --set glue=screendim --set 'ripple height=30' --record " +
                  Path("look.json")),
              0);
    values_ = "horizon float=58\nglue=multiply\nwater style=1\n";

    // The cases, in the order GIMP runs them (the cached settings follow the
    // runs before them).
    const std::string look = Path("look.json");
    auto add = [&](GimpCase c) { cases_[c.name] = c; order_.push_back(c.name); };
    for (const char* n : {"rgb8", "rgba8", "gray8", "graya8", "rgb16", "graya16"})
      add(Case(n, std::string(n) + ".png", look, std::string("g-") + n + ".png"));
    GimpCase c = Case("rgb8-selection", "rgb8.png", look, "g-rgb8-sel.png");
    c.selection = true;
    add(c);
    c = Case("rgba16-selection", "rgba16.png", look, "g-rgba16-sel.png");
    c.selection = true;
    add(c);
    c = Case("layer-selection", "rgb8.png", look, "g-layer-sel.png");
    c.selection = true;
    c.layer = "layer.png";
    c.layerX = kLayerX;
    c.layerY = kLayerY;
    add(c);
    c = Case("soft-selection", "rgb16.png", look, "g-soft-sel.png");
    c.selectAlpha = "soft-alpha.png";
    add(c);
    c = Case("float-linear", "rgba8.png", look, "g-float-after.tif");
    c.precision = kFloatLinear;
    c.before = "g-float-before.tif";
    add(c);
    // After a run with the action file, an empty one and "Repeat last" play
    // the cached settings.
    add(Case("cached", "gray8.png", "", "g-cached.png"));
    c = Case("last-values", "rgb16.png", "", "g-last.png");
    c.runMode = "RUN-WITH-LAST-VALS";
    add(c);
    c = Case("values", "rgba8.png", values_, "g-values.png");
    c.procedure = "plug-in-nuvra-values";
    add(c);
    // Every other precision renders.
    for (int p : {kU8Linear, kU16Linear, kU32Gamma, kU32Linear, kHalfGamma, kHalfLinear, kFloatGamma,
                  kDoubleLinear}) {
      c = Case("precision-" + std::to_string(p), "rgb8.png", look, "");
      c.precision = p;
      add(c);
    }

    // GIMP with a profile of its own that holds only the bridge besides the
    // system's plug-ins, put there by the install step (the bridge then finds
    // Nuvra.8bf beside itself).
    const std::string build = fs::path(kBridge).parent_path().parent_path().string();
    ASSERT_EQ(Shell("GIMP2_DIRECTORY=" + Path("profile") + " bash " NUVRA_SOURCE_DIR "/scripts/install-gimp.sh --user " +
                    build + " > " + Path("install.log") + " 2>&1"),
              0)
        << Log("install.log");
    ASSERT_TRUE(fs::exists(Path("profile/plug-ins/nuvra-gimp/Nuvra.8bf")));
    fs::create_directories(Path("profile/plug-ins/nuvra-test-progress-driver"));
    fs::create_symlink(kDriver, Path("profile/plug-ins/nuvra-test-progress-driver/nuvra-test-progress-driver"));
    for (const char* data : {"brushes", "dynamics", "gradients", "patterns", "palettes", "tool-presets",
                             "fonts", "mypaint-brushes"})
      fs::create_directories(Path(std::string("profile/") + data));
    std::vector<std::string> files;
    for (const Input& in : inputs) files.push_back(in.file);
    std::string script = LoadScript(files, dir_);
    for (const std::string& n : order_) script += CaseScript(cases_[n], dir_, false);
    std::ofstream(Path("batch.scm")) << script << "(gimp-quit 0)\n";
    // The failures: the cancel hook aborts the render, and an interactive run
    // asks for the dialog, which is cancelled.
    GimpCase dialog = Case("dialog", "rgba8.png", "", "g-dialog.png");
    dialog.runMode = "RUN-INTERACTIVE";
    dialog.selection = true;
    // And a selection that misses the layer leaves nothing to do.
    GimpCase miss = Case("miss", "rgb8.png", look, "g-miss.png");
    miss.selection = true;
    miss.layer = "layer.png";
    miss.layerX = kSelX + kSelW;
    miss.layerY = kSelY + kSelH;
    const std::string failing = LoadScript({"rgb8.png", "rgba8.png"}, dir_) +
                                CaseScript(Case("cancel", "rgb8.png", look, "g-cancel.png"), dir_, true) +
                                CaseScript(dialog, dir_, true) + CaseScript(miss, dir_, true);
    std::ofstream(Path("failing.scm")) << failing << "(gimp-quit 0)\n";
    // Under AddressSanitizer the bridge reports what GEGL's unloaded modules
    // leave at exit; its own errors are still reported (and fail the run).
    // GIMP, babl and GEGL keep their caches in the scratch folder too.
    const std::string gimpEnv = "GIMP2_DIRECTORY=" + Path("profile") +
                                " NUVRA_SETTINGS_DIR=" + Path("gimp-settings") + " XDG_CACHE_HOME=" +
                                Path("cache") + " XDG_CONFIG_HOME=" + Path("config") + " XDG_DATA_HOME=" +
                                Path("data") +
                                " ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 ";
    const std::string gimp = std::string(kGimp) + " -i -d -f -n -c --stack-trace-mode never";
    gimpStatus_ = Shell("cd " + dir_ + " && " + gimpEnv + gimp + " -b - < batch.scm > gimp.log 2>&1");
    withInterface_ = access(kGimpWithInterface, X_OK) == 0 && access(kVirtualDisplay, X_OK) == 0;
    if (withInterface_) {
      std::ofstream(Path("progress.scm"))
          << LoadScript({"rgb8.png"}, dir_)
          << "(nuvra-test-progress-driver RUN-NONINTERACTIVE src-rgb8 (car (gimp-image-get-active-drawable src-rgb8)) "
          << Quote(look) << ")\n(gimp-quit 0)\n";
      progressStatus_ = Shell("cd " + dir_ + " && " + gimpEnv + kVirtualDisplay + " -a " + kGimpWithInterface +
                              " -d -f -n -s -c --stack-trace-mode never -b - < progress.scm > progress.log 2>&1");
    }
    // The dialog opens on Qt's offscreen platform and Cancel is pressed on it once it shows its
    // first preview; the render of the other cases is stopped at its first abort poll.
    failingStatus_ = Shell("cd " + dir_ + " && " + gimpEnv +
                           "QT_QPA_PLATFORM=offscreen NUVRA_GIMP_DIALOG=cancel NUVRA_GIMP_ABORT_AFTER=0 " + gimp +
                         " -b - < failing.scm > failing.log 2>&1");

    // What nuvra makes of the same files.
    auto ref = [&](const std::string& in, const std::string& out, const std::string& args) {
      EXPECT_EQ(Shell(env + nuvra + " apply -q " + Path(in) + " -o " + Path(out) + " " + args), 0) << out;
    };
    for (const char* n : {"rgb8", "rgba8", "gray8", "graya8", "rgb16", "graya16"})
      ref(std::string(n) + ".png", std::string("n-") + n + ".png", "--replay " + look);
    ref("rgb8.png", "n-rgb8-sel.png", "--replay " + look + " --mask " + Path("mask.png"));
    ref("rgba16.png", "n-rgba16-sel.png", "--replay " + look + " --mask " + Path("mask.png"));
    ref("layer.png", "n-layer-sel.png", "--replay " + look + " --mask " + Path("layer-mask.png"));
    ref("rgb16.png", "n-soft-sel.png", "--replay " + look + " --mask " + Path("soft-mask.png"));
    if (fs::exists(Path("g-float-before.tif")))
      ref("g-float-before.tif", "n-float.tif", "--replay " + look);
    // The cached settings after a run with the action file.
    ref("gray8.png", "n-cached.png", "--no-descriptor");
    ref("rgb16.png", "n-last.png", "--no-descriptor");
    std::string set;
    for (const char* v : {"horizon float=58", "glue=multiply", "water style=1"}) set += std::string(" --set '") + v + "'";
    ref("rgba8.png", "n-values.png", set);
  }
  static void TearDownTestSuite() {
    if (!dir_.empty() && !std::getenv("NUVRA_KEEP_TEST_FILES")) fs::remove_all(dir_);
  }
  void SetUp() override {
    if (!*kBridge) GTEST_SKIP() << "the GIMP bridge is not built (no libgimp-2.0)";
    if (access(kGimp, X_OK) != 0) GTEST_SKIP() << kGimp << " is not installed";
    ASSERT_FALSE(dir_.empty());
  }

  static std::string Path(const std::string& name) { return dir_ + "/" + name; }
  static std::string Log(const char* name) { return apptest::ReadText(Path(name)); }
  // The case's export, which exists only when the run succeeded.
  static HostImage Exported(const std::string& name) {
    const GimpCase& c = cases_.at(name);
    EXPECT_TRUE(fs::exists(Path(c.output))) << name << ": GIMP wrote no result; its log:\n" << Log("gimp.log");
    return fs::exists(Path(c.output)) ? Read(Path(c.output)) : HostImage{};
  }

  static std::string dir_;
  static std::map<std::string, GimpCase> cases_;
  static std::vector<std::string> order_;
  static std::string values_;
  static int gimpStatus_, failingStatus_, progressStatus_;
  static bool withInterface_;
};

std::string GimpBridge::dir_;
std::map<std::string, GimpCase> GimpBridge::cases_;
std::vector<std::string> GimpBridge::order_;
std::string GimpBridge::values_;
int GimpBridge::gimpStatus_ = -1;
int GimpBridge::failingStatus_ = -1;
int GimpBridge::progressStatus_ = -1;
bool GimpBridge::withInterface_ = false;

TEST_F(GimpBridge, BatchRunsToTheEnd) {
  EXPECT_EQ(gimpStatus_, 0) << Log("gimp.log");
  for (const char* log : {"gimp.log", "failing.log"}) {
    const std::string text = Log(log);
    for (const char* bad : {"execution error", "Sanitizer", "runtime error:", "crashed"})
      EXPECT_EQ(text.find(bad), std::string::npos) << log << ":\n" << text;
  }
}

// GIMP found the installed bridge and put the filter into its menu, for RGB
// and gray drawables, with the scripting procedure beside it.
TEST_F(GimpBridge, RegisteredInTheMenu) {
  const std::string rc = apptest::ReadText(Path("profile/pluginrc"));
  const size_t def = rc.find("(proc-def \"plug-in-nuvra\"");
  ASSERT_NE(def, std::string::npos) << "GIMP did not register the bridge";
  EXPECT_NE(rc.rfind("plug-ins/nuvra-gimp/nuvra-gimp", def), std::string::npos);
  const std::string entry = rc.substr(def, 1200);
  for (const char* want : {"\"Nuvra 2...\"", "(menu-path \"<Image>/Filters/Light and Shadow\")", "\"RGB*, GRAY*\"",
                           "\"action-file\""})
    EXPECT_NE(entry.find(want), std::string::npos) << want << " in\n" << entry;
  EXPECT_NE(rc.find("(proc-def \"plug-in-nuvra-values\""), std::string::npos);
}

// 8 and 16 bits, gray and RGB, with alpha: GIMP's result is nuvra's, exactly.
TEST_F(GimpBridge, ActionFileRunsEqualNuvraReplay) {
  for (const char* n : {"rgb8", "rgba8", "gray8", "graya8", "rgb16", "graya16"}) {
    SCOPED_TRACE(n);
    const HostImage g = Exported(n);
    EXPECT_TRUE(SamePixels(g, Read(Path(std::string("n-") + n + ".png"))));
    // And the filter did something.
    EXPECT_FALSE(SamePixels(g, Read(Path(cases_.at(n).input))));
  }
}

// A selection is the filter's mask; outside it nothing changes.
TEST_F(GimpBridge, SelectionIsTheMask) {
  // The layer sits off the origin and partly off the canvas: the selection
  // is taken where the layer lies.
  for (const auto& [n, ref] : {std::pair<const char*, const char*>{"rgb8-selection", "n-rgb8-sel.png"},
                               {"rgba16-selection", "n-rgba16-sel.png"},
                               {"layer-selection", "n-layer-sel.png"},
                               {"soft-selection", "n-soft-sel.png"}}) {
    SCOPED_TRACE(n);
    const HostImage g = Exported(n);
    EXPECT_TRUE(SamePixels(g, Read(Path(ref))));
  }
  // The selection is as it was after the run, and the image holds no channel
  // of the bridge's.
  const std::string log = Log("gimp.log");
  const std::string bounds = " selection 1 " + std::to_string(kSelX) + " " + std::to_string(kSelY) + " " +
                             std::to_string(kSelX + kSelW) + " " + std::to_string(kSelY + kSelH) + " channels 0";
  EXPECT_NE(log.find("rgb8-selection dirty 1" + bounds), std::string::npos) << log;
  const HostImage g = Exported("rgb8-selection"), in = Read(Path("rgb8.png"));
  ASSERT_EQ(g.pixels.size(), in.pixels.size());
  int64_t changedInside = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const bool inside = x >= kSelX && x < kSelX + kSelW && y >= kSelY && y < kSelY + kSelH;
      for (int c = 0; c < 3; ++c) {
        const size_t i = size_t((y * kWidth + x) * 3 + c);
        if (!inside) ASSERT_EQ(g.pixels[i], in.pixels[i]) << "unselected pixel (" << x << ", " << y << ") changed";
        else changedInside += g.pixels[i] != in.pixels[i];
      }
    }
  EXPECT_GT(changedInside, 0);
}

// A 32-bit linear image renders, and matches nuvra on the float TIFF GIMP
// exported of it before the run.
TEST_F(GimpBridge, FloatLinearMatchesNuvraOnTheSameTiff) {
  const HostImage g = Exported("float-linear");
  ASSERT_EQ(g.depth, 32);
  ASSERT_TRUE(fs::exists(Path("n-float.tif")));
  EXPECT_TRUE(SamePixels(g, Read(Path("n-float.tif")), 1e-6));
  EXPECT_FALSE(SamePixels(g, Read(Path("g-float-before.tif")), 1e-6));
}

// 8/16-bit linear, 32-bit integer, half, float and double: each renders
// and changes the drawable.
TEST_F(GimpBridge, EveryPrecisionRenders) {
  const std::string log = Log("gimp.log");
  for (const std::string& n : order_) {
    if (n.rfind("precision-", 0) != 0) continue;
    SCOPED_TRACE(n);
    const size_t at = log.find(n + " rendered ");
    ASSERT_NE(at, std::string::npos) << log;
    double before = -1, after = -1;
    ASSERT_EQ(std::sscanf(log.c_str() + at + n.size() + 10, "%lf %lf", &before, &after), 2);
    EXPECT_GT(before, 0.0);
    EXPECT_NE(before, after);
  }
}

// A successful run leaves one undo step (the image is dirty); GIMP 2.10 has
// no procedure that undoes, so taking the step back is not driven here.
TEST_F(GimpBridge, SuccessfulRunsLeaveAnUndoStep) {
  const std::string log = Log("gimp.log");
  for (const std::string& n : order_) {
    SCOPED_TRACE(n);
    EXPECT_NE(log.find(n + " dirty 1"), std::string::npos) << log;
  }
}

// The bridge's progress reaches GIMP: a plug-in of the tests' own stands in
// for GIMP's progress bar and hears the start, the values and the end.
TEST_F(GimpBridge, ProgressReachesGimp) {
  if (!withInterface_) GTEST_SKIP() << kGimpWithInterface << " or " << kVirtualDisplay << " is not installed";
  EXPECT_EQ(progressStatus_, 0);
  const std::string log = Log("progress.log");
  EXPECT_NE(log.find("driver progress start Nuvra 2"), std::string::npos) << log;
  const size_t value = log.find("driver progress value ");
  ASSERT_NE(value, std::string::npos) << log;
  double largest = 0;
  for (size_t at = value; at != std::string::npos; at = log.find("driver progress value ", at + 1))
    largest = std::max(largest, std::atof(log.c_str() + at + 22));
  EXPECT_GT(largest, 0.0);
  EXPECT_LE(largest, 1.0);
  EXPECT_NE(log.find("driver progress end"), std::string::npos) << log;
  EXPECT_NE(log.find("driver status 3"), std::string::npos) << log;  // success
}

// An empty action file and "Repeat last" play the cached settings of the
// run before; the second procedure takes scripting values.
TEST_F(GimpBridge, CachedSettingsAndScriptingValues) {
  EXPECT_TRUE(SamePixels(Exported("cached"), Read(Path("n-cached.png"))));
  EXPECT_TRUE(SamePixels(Exported("last-values"), Read(Path("n-last.png"))));
  EXPECT_TRUE(SamePixels(Exported("values"), Read(Path("n-values.png"))));
}

// A cancelled render and a cancelled dialog leave the image as it was; GIMP is
// told of the render. (GIMP's own cancel, from its progress bar, ends the
// plug-in's process, which a batch cannot drive; the bridge's test hook
// NUVRA_GIMP_ABORT_AFTER makes the abort callback answer "stop" instead.)
TEST_F(GimpBridge, CancelAndACancelledDialogLeaveTheImageUntouched) {
  EXPECT_EQ(failingStatus_, 0) << Log("failing.log");
  ASSERT_TRUE(fs::exists(Path("g-cancel.png"))) << Log("failing.log");
  EXPECT_TRUE(SamePixels(Read(Path("g-cancel.png")), Read(Path("rgb8.png"))));
  ASSERT_TRUE(fs::exists(Path("g-dialog.png"))) << Log("failing.log");
  EXPECT_TRUE(SamePixels(Read(Path("g-dialog.png")), Read(Path("rgba8.png"))));
  const std::string log = Log("failing.log");
  EXPECT_NE(log.find("cancelled; nothing was changed"), std::string::npos) << log;
  ASSERT_TRUE(fs::exists(Path("g-miss.png"))) << Log("failing.log");
  EXPECT_TRUE(SamePixels(Read(Path("g-miss.png")), Read(Path("layer.png"))));
  // And none left an undo step.
  for (const char* n : {"cancel", "dialog", "miss"})
    EXPECT_NE(log.find(std::string(n) + " dirty 0"), std::string::npos) << n << "\n" << log;
}

}  // namespace
