// The dialog's figures through the real plug-in (Nuvra.8bf) and the host
// library on Qt's offscreen platform:
//   first_preview_ms  from the Parameters call to the first preview on screen
//   release_ms        from a slider's release to the repainted preview (fit scale)
//   rss_growth_kb     resident memory after the last of `opens` dialog runs in one
//                     process, less the resident memory after the second
//
//   nuvra_dialog_bench INPUT [--runs N] [--opens N] [--plugin PATH]
//
// Prints one line of key=value pairs (medians over the runs).
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/DialogHost.h"
#include "app/FilterSession.h"
#include "app/ImageIo.h"
#include "app/PluginLoader.h"
#include "resources/Resources.h"

namespace {

double NowMs() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

long CurrentRssKb() {
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return 0;
  long pages = 0, resident = 0;
  if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
  std::fclose(f);
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

QWidget* MainDialog() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == "DISSOLVESANSPARAM" && w->isVisible()) return w;
  return nullptr;
}

// The horizon slider's track in layout pixels.
QRect HorizonTrack() {
  const DialogTemplate* t = FindDialogTemplate("DISSOLVESANSPARAM");
  for (int32_t i = 0; t && i < t->itemCount; ++i)
    if (t->items[i].id == 37) {
      const DialogItemTemplate& it = t->items[i];
      return QRect(it.x * 6 / 4, it.y * 13 / 8, it.cx * 6 / 4, it.cy * 13 / 8);
    }
  return QRect();
}

void Send(QWidget* w, QEvent::Type type, QPoint at) {
  const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), button, held, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "nuvra_dialog_bench: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string input, pluginOption;
  int runs = 5, opens = 20;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
    else if (a == "--opens" && i + 1 < argc) opens = std::max(2, std::atoi(argv[++i]));
    else if (a == "--plugin" && i + 1 < argc) pluginOption = argv[++i];
    else if (input.empty()) input = a;
    else return Fail("unexpected argument " + a);
  }
  if (input.empty()) return Fail("usage: nuvra_dialog_bench INPUT [--runs N] [--opens N]");
  std::string why;
  HostImage source;
  if (!ReadImageFile(input, &source, &why)) return Fail(input + ": " + why);
  std::string pluginPath;
  if (!FindPlugin(pluginOption, &pluginPath, &why)) return Fail(why);
  LoadedPlugin plugin;
  if (!LoadPlugin(pluginPath, &plugin, &why)) return Fail(why);
  DialogHostSetup ds;
  ds.offscreenWhenNoDisplay = true;
  if (!StartDialogHost(ds, &why)) return Fail(why);

  std::vector<double> firstPreview, release;
  long rssFirst = 0, rssLast = 0;
  const int total = std::max(runs, opens);
  for (int run = 0; run < total; ++run) {
    SessionSetup setup;
    setup.imageMode = HostModeOf(source);
    FilterSession session(plugin, source, nullptr, setup);
    session.PassNoDescriptor(plugInDialogDisplay);
    double start = 0, shown = 0;
    const bool measure = run < runs;
    SetFirstPreviewHook([&] {
      shown = NowMs();
      QWidget* w = MainDialog();
      if (!w) return;
      if (measure) {
        const QRect track = HorizonTrack();
        for (int k = 0; k < 3; ++k) {
          const QPoint at(track.left() + track.width() * (k + 1) / 5, track.center().y());
          Send(w, QEvent::MouseButtonPress, at);
          QCoreApplication::processEvents();
          Send(w, QEvent::MouseMove, at + QPoint(7, 0));
          const double t = NowMs();
          Send(w, QEvent::MouseButtonRelease, at + QPoint(7, 0));
          QCoreApplication::processEvents();  // the repaint
          release.push_back(NowMs() - t);
        }
      }
      QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
      QApplication::sendEvent(w, &escape);
    });
    start = NowMs();
    session.Call(filterSelectorParameters);
    session.Call(filterSelectorPrepare);
    session.Call(filterSelectorStart);
    session.Flush();
    SetFirstPreviewHook(nullptr);
    if (shown == 0) return Fail("the dialog showed no preview");
    if (measure) firstPreview.push_back(shown - start);
    // The first open warms the allocator (the render workers' arenas): the
    // growth is counted from the second.
    if (run == 1) rssFirst = CurrentRssKb();
    rssLast = CurrentRssKb();
    if (std::getenv("NUVRA_BENCH_TRACE")) std::fprintf(stderr, "run %d rss %ld kB\n", run, rssLast);
  }
  std::printf("first_preview_ms=%.1f release_ms=%.1f rss_growth_kb=%ld opens=%d threads=%ld pixels=%lld\n",
              Median(firstPreview), Median(release), rssLast - rssFirst, total,
              sysconf(_SC_NPROCESSORS_ONLN), (long long)source.width * source.height);
  return 0;
}
