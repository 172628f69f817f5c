// The plug-in's renders driven in-process, over the host library's record
// and callbacks serving a real image file: loading the host image with its
// mip levels, the dialog's preview at the fitting scale and at 100 %, PSD
// writing, and the cost of one evaluation of the wave height field.
//
//   nuvra_render_bench INPUT [--runs N] [--only preview|gap] [--psd-dir DIR] [--threads N]
//
// --threads caps the pool's processor count (0: the system's).
//
// Prints CSV rows: measure,runs,median_ms,p95_ms,min_ms,max_ms,note
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "app/FilterSession.h"
#include "app/ImageIo.h"
#include "host/PluginGlobals.h"
#include "host/PluginMain.h"
#include "host/RunSteps.h"
#include "imaging/MipBuild.h"
#include "imaging/TiledImage.h"
#include "output/PsdOptions.h"
#include "output/PsdWriter.h"
#include "render/JobKinds.h"
#include "render/JobRunner.h"
#include "render/RenderDrivers.h"
#include "render/WorkingBuffers.h"
#include "settings/ParamBlock.h"
#include "water/Scene.h"
#include "water/WaveField.h"

namespace {

constexpr int32_t kPaneWidth = 642, kPaneHeight = 488;  // the dialog's preview area

double NowMs() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

struct Stats {
  double median, p95, min, max;
};

Stats Summarise(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  auto at = [&](double q) {  // nearest rank
    size_t i = size_t(std::ceil(q * double(n))) - 1;
    return v[std::min(i, n - 1)];
  };
  const double median = n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
  return {median, at(0.95), v.front(), v.back()};
}

void Row(const char* measure, const std::vector<double>& ms, const std::string& note) {
  const Stats s = Summarise(ms);
  std::printf("%s,%zu,%.2f,%.2f,%.2f,%.2f,%s\n", measure, ms.size(), s.median, s.p95, s.min,
              s.max, note.c_str());
  std::fflush(stdout);
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "nuvra_render_bench: %s\n", message.c_str());
  return 1;
}

int32_t CeilDiv(int32_t a, int32_t b) { return (a + b - 1) / b; }

}  // namespace

int main(int argc, char** argv) {
  std::string input, only, psdDir = "/tmp";
  int runs = 5;
  int threads = 0;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
    else if (a == "--only" && i + 1 < argc) only = argv[++i];
    else if (a == "--psd-dir" && i + 1 < argc) psdDir = argv[++i];
    else if (a == "--threads" && i + 1 < argc) threads = std::max(0, std::atoi(argv[++i]));
    else if (input.empty()) input = a;
    else return Fail("unexpected argument " + a);
  }
  if (input.empty()) return Fail("usage: nuvra_render_bench INPUT [--runs N] [--only preview|gap]");

  std::string why;
  HostImage source;
  if (!ReadImageFile(input, &source, &why)) return Fail(input + ": " + why);
  const int32_t W = source.width, H = source.height;
  SetBatchProcessorLimit(threads);

  // The host library plays the host; the plug-in's code is linked in, so its
  // drivers can be called between the selectors.
  LoadedPlugin plugin;
  plugin.main = &NuvraPluginMain;
  SessionSetup setup;
  setup.imageMode = HostModeOf(source);
  FilterSession session(plugin, source, nullptr, setup);
  session.PassDescriptor(Descriptor{}, plugInDialogDontDisplay);
  if (int16_t r = session.Call(filterSelectorPrepare); r != 0)
    return Fail("Prepare answered " + std::to_string(r));

  // Enter the plug-in as Start does before its dialog, and stay there.
  int16_t result = 0;
  gHost = &session.State();
  gFilterRecord = &session.Record();
  gData = &session.DataSlot();
  gResult = &result;
  LockHandles();
  if (!gParams || !gGlobals || !AllocateWorkingBuffers()) return Fail("no working buffers");
  ParamBlock& p = *gParams;
  PluginGlobals& g = *gGlobals;
  p.sourceLoaded = 0;
  g.previewPane = {0, 0, kPaneHeight, kPaneWidth};

  std::printf("measure,runs,median_ms,p95_ms,min_ms,max_ms,note\n");

  // 3. The host image into the source image, with its mip levels.
  {
    std::vector<double> load, mips;
    for (int i = 0; i < runs; ++i) {
      p.sourceLoaded = 0;
      const double t = NowMs();
      LoadSourceImage();
      load.push_back(NowMs() - t);
      if (result != 0 || !p.sourceLoaded) return Fail("LoadSourceImage failed");
    }
    for (int i = 0; i < runs; ++i) {
      const double t = NowMs();
      BuildMipLevels(&g.sourceImage, BuildLevelOnPool);
      mips.push_back(NowMs() - t);
    }
    TiledImage layout{};
    LayoutTiledImage(&layout, W, H, g.sourceImage.format, EdgeClamp);
    char note[160];
    std::snprintf(note, sizeof note, "%dx%d; source+mips %.1f MB in %d levels", W, H,
                  double(g.sourceImage.totalBytes) / 1048576.0, g.sourceImage.maxLevel + 1);
    if (only.empty()) {
      Row("load_source_with_mips", load, note);
      Row("build_mip_levels", mips, "the mip share of the load");
    }
    std::fprintf(stderr, "source_mip_bytes=%lld\n", (long long)g.sourceImage.totalBytes);
  }

  // 2. The dialog's preview: the fitting scale of the pane, and 100 % views
  // of the pane's size.
  if (only != "gap") {
    const int32_t fit = std::max(CeilDiv(H, std::min(H, kPaneHeight)),
                                 CeilDiv(W, std::min(W, kPaneWidth)));
    struct View {
      const char* name;
      int32_t scale, panX, panY;
      const char* where;
    };
    const View views[] = {
        {"preview_fit", fit, 0, 0, "whole image"},
        {"preview_100_centre", 1, std::max(0, (W - kPaneWidth) / 2),
         std::max(0, (H - kPaneHeight) / 2), "centre: sky above water"},
        {"preview_100_water", 1, std::max(0, (W - kPaneWidth) / 2), std::max(0, H - kPaneHeight),
         "bottom centre: all water"},
    };
    const int previewRuns = std::max(runs * 4, 20);
    for (const View& v : views) {
      p.previewScale = v.scale;
      p.panX = v.panX;
      p.panY = v.panY;
      RenderPreview();  // warm: the first preview of a run is not timed twice
      std::vector<double> ms;
      for (int i = 0; i < previewRuns; ++i) {
        const double t = NowMs();
        RenderPreview();
        ms.push_back(NowMs() - t);
        if (result != 0) return Fail("RenderPreview answered " + std::to_string(result));
      }
      char note[160];
      std::snprintf(note, sizeof note, "scale %d; %dx%d preview pixels; %s; %d threads",
                    v.scale, g.previewWidth, g.previewHeight, v.where, BatchProcessorCount());
      Row(v.name, ms, note);
    }
    p.previewScale = 1;
    p.panX = p.panY = 0;
  }
  if (only == "preview") return 0;

  // 5. The wave height field alone at points spread over the near water:
  // one five-octave and one four-octave evaluation, and the shapes the tracer
  // calls most, the coarse gaps of four rays marched together and a coarse
  // gap with the three gaps of a surface normal.
  {
    RenderContext ctx{};
    SetContextImageSize(ctx, float(W), float(H));
    DeriveScene(p, g.workingBlock->noise, ctx);
    for (double& w : ctx.octaveWeight) w = 1.0;
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> ux(-20.0, 20.0), uz(1.0, 60.0), uy(-0.2, 0.2);
    std::vector<Vec3d> points(4096);
    for (Vec3d& q : points) q = {ux(rng), uy(rng), uz(rng)};
    const double* weights[4] = {ctx.octaveWeight, ctx.octaveWeight, ctx.octaveWeight,
                                ctx.octaveWeight};
    constexpr int kRounds = 200;
    // Times `call` (which takes the index of its first point and returns a
    // value to sum) over every step-th point, in ns a call.
    auto measure = [&](const char* name, size_t step, auto call) {
      std::vector<double> ns;
      double sink = 0;
      for (int i = 0; i < runs; ++i) {
        const double t = NowMs();
        for (int r = 0; r < kRounds; ++r)
          for (size_t k = 0; k + step <= points.size(); k += step) sink += call(k);
        ns.push_back((NowMs() - t) * 1e6 / (double(kRounds) * double(points.size() / step)));
      }
      const Stats st = Summarise(ns);
      std::printf("%s,%d,%.5f,%.5f,%.5f,%.5f,per call (values in ns not ms; checksum %.3g)\n",
                  name, runs, st.median, st.p95, st.min, st.max, sink);
    };
    measure("surface_gap_ns", 1, [&](size_t k) { return SurfaceGap(points[k], ctx); });
    measure("coarse_surface_gap_ns", 1, [&](size_t k) { return CoarseSurfaceGap(points[k], ctx); });
    // A march's steps wait for each other: each point here waits for the
    // gap before it (the gap moves it by nothing, but the processor cannot
    // know), so this times one evaluation's latency rather than its share
    // of a stream of independent ones.
    double carried = 0;
    measure("coarse_surface_gap_chain_ns", 1, [&](size_t k) {
      const Vec3d q{points[k].x, points[k].y + carried * 1e-300, points[k].z};
      carried = CoarseSurfaceGap(q, ctx);
      return carried;
    });
    measure("coarse_gaps_x4_ns", 4, [&](size_t k) {
      double gaps[4];
      CoarseGapState kept[4];
      CoarseSurfaceGapsKept(&points[k], 4, ctx, weights, gaps, kept);
      return gaps[0] + gaps[3];
    });
    measure("coarse_and_normal_gaps_ns", 4, [&](size_t k) {
      double gap, g0, gx, gz;
      CoarseGapState kept;
      CoarseSurfaceGapsKept(&points[k], 1, ctx, weights, &gap, &kept);
      NormalGaps(points[k], 0.01, kept, ctx, ctx.octaveWeight, g0, gx, gz);
      return g0 + gx + gz;
    });
  }
  if (only == "gap") return 0;

  // 4. PSD writing at 8 bits at the image's size (8-bit input): the whole
  // writer with its offline render, and the offline render alone.
  {
    const IRect filter{0, 0, H, W};
    g.offlineRect = filter;
    const std::string path = psdDir + "/nuvra_bench_" + std::to_string(getpid()) + ".psd";
    for (int32_t style : {2, 1}) {
      p.waterStyle = style;
      const int psdRuns = style == 2 ? 1 : runs;
      std::vector<double> write, offline;
      for (int i = 0; i < psdRuns; ++i) {
        p.outputSizeMode = 6;
        p.psdWidth = W;
        p.psdHeight = H;
        p.renderTarget = kTargetHostImage;
        PsdFileRecord record{};
        std::strncpy(record.path, path.c_str(), sizeof record.path - 1);
        const double t = NowMs();
        const int32_t written = WritePsdFile(record);
        write.push_back(NowMs() - t);
        if (written != 0) return Fail("WritePsdFile answered " + std::to_string(written));
      }
      long long bytes = 0;
      if (FILE* f = std::fopen(path.c_str(), "rb")) {
        std::fseek(f, 0, SEEK_END);
        bytes = std::ftell(f);
        std::fclose(f);
      }
      std::remove(path.c_str());
      // The render alone, for the writer's own share (flat style only: the
      // default look's render is the final render measured elsewhere).
      for (int i = 0; style == 1 && i < psdRuns; ++i) {
        TiledImage& image = g.workingBlock->offlineImage;
        image.owner = gGlobals;
        image.tiles = nullptr;
        image.heapOwned = 0;
        if (!InitTiledImage(&image, W, H, PsdPixelFormat(1), EdgeClamp))
          return Fail("no offline image");
        p.renderTarget = kTargetOfflineImage;
        const double t = NowMs();
        RenderOffline(&image);
        offline.push_back(NowMs() - t);
        FreeTiles(&image);
      }
      const std::string note = std::string(style == 2 ? "default look" : "flat style") +
                               "; " + std::to_string(bytes / 1048576) + " MB file";
      Row(style == 2 ? "psd_write_8bit" : "psd_write_8bit_flat", write, note);
      if (!offline.empty())
        Row("psd_offline_render_flat", offline, "the flat style's offline render alone");
    }
    p.waterStyle = 2;
  }

  FinishRun();
  UnlockHandles();
  gFilterRecord = nullptr;
  gHost = nullptr;
  return 0;
}
