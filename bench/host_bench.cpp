// One final render through the real plug-in (Nuvra.8bf, loaded like the
// host program loads it) and the host library, as `nuvra apply` runs it, with
// the phases timed apart: decoding the input, the selector calls (Prepare,
// Start with the render, Continue, Finish) and encoding the output. One run
// per process, so that the peak memory is the run's own.
//
//   nuvra_host_bench INPUT OUTPUT [--plugin PATH] [--set NAME=VALUE]... [--no-output]
//
// --no-output skips encoding (encode_s is then left out).
//
// Prints one line of key=value pairs:
//   decode_s render_s render_cpu_s caller_cpu_s threads rss_before_kb peak_rss_kb
//   host_image_kb pixels encode_s
// caller_cpu_s is the CPU time of the calling thread alone (the host's
// thread: host requests, job set-up and whatever compositing it does), the
// part of the render that does not spread over the cores.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/FilterSession.h"
#include "app/ImageIo.h"
#include "app/PluginLoader.h"
#include "app/ScriptOptions.h"
#include "app/ScriptingDictionary.h"

namespace {

double Now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec) + double(u.ru_stime.tv_sec) +
         1e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

// The CPU time of this thread alone.
double ThreadCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_THREAD, &u);
  return double(u.ru_utime.tv_sec) + double(u.ru_stime.tv_sec) +
         1e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

long PeakRssKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

// The resident size now (not the peak), from /proc.
long CurrentRssKb() {
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return 0;
  long pages = 0, resident = 0;
  if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
  std::fclose(f);
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "nuvra_host_bench: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string input, output, pluginOption;
  std::vector<std::string> settings;
  bool writeOutput = true;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--plugin" && i + 1 < argc) pluginOption = argv[++i];
    else if (a == "--set" && i + 1 < argc) settings.push_back(argv[++i]);
    else if (a == "--no-output") writeOutput = false;
    else if (input.empty()) input = a;
    else if (output.empty()) output = a;
    else return Fail("unexpected argument " + a);
  }
  if (input.empty() || output.empty())
    return Fail("usage: nuvra_host_bench INPUT OUTPUT [--plugin PATH] [--set NAME=VALUE]...");

  std::string why;
  const double t0 = Now();
  HostImage source;
  if (!ReadImageFile(input, &source, &why)) return Fail(input + ": " + why);
  const double decode = Now() - t0;

  std::string pluginPath;
  if (!FindPlugin(pluginOption, &pluginPath, &why)) return Fail(why);
  LoadedPlugin plugin;
  if (!LoadPlugin(pluginPath, &plugin, &why)) return Fail(why);
  Descriptor descriptor;
  if (!settings.empty()) {
    ScriptingDictionary dictionary;
    if (!LoadScriptingDictionary(plugin, &dictionary, &why)) return Fail(why);
    const DictionaryEvent* event =
        dictionary.FindEvent(plugin.info.terminologyClass, plugin.info.terminologyEvent);
    if (!event) return Fail("the plug-in's terminology has no event");
    for (const std::string& s : settings)
      if (!ApplySetting(s, dictionary, *event, &descriptor, &why)) return Fail(why);
  }

  SessionSetup setup;
  setup.imageMode = HostModeOf(source);
  FilterSession session(plugin, source, nullptr, setup);
  session.PassDescriptor(descriptor, plugInDialogDontDisplay);

  const long rssBefore = CurrentRssKb();
  const double c1 = CpuSeconds(), t1 = Now(), own1 = ThreadCpuSeconds();
  int16_t r = session.Call(filterSelectorPrepare);
  if (r != 0) return Fail("Prepare answered " + std::to_string(r));
  r = session.Call(filterSelectorStart);
  session.Flush();
  if (r != 0) return Fail("Start answered " + std::to_string(r));
  while (!session.RectanglesEmpty()) {
    if (session.Advance() != 0) return Fail("the host could not serve a request");
    r = session.Call(filterSelectorContinue);
    session.Flush();
    if (r != 0) return Fail("Continue answered " + std::to_string(r));
  }
  r = session.Call(filterSelectorFinish);
  session.Flush();
  if (r != 0) return Fail("Finish answered " + std::to_string(r));
  const double render = Now() - t1, renderCpu = CpuSeconds() - c1;
  const double callerCpu = ThreadCpuSeconds() - own1;
  const long peak = PeakRssKb();

  std::string encoded;
  if (writeOutput) {
    const double t2 = Now();
    const ImageFileFormat format = FormatFromExtension(output);
    if (!WriteImageFile(output, format, session.Output(), &why)) return Fail(output + ": " + why);
    encoded = " encode_s=" + std::to_string(Now() - t2);
  }

  const long hostImages = long(2 * ImageBytes(source) / 1024);  // the input and the output copy
  std::printf(
      "decode_s=%.4f render_s=%.4f render_cpu_s=%.4f caller_cpu_s=%.4f threads=%ld "
      "rss_before_kb=%ld peak_rss_kb=%ld host_image_kb=%ld pixels=%lld%s\n",
      decode, render, renderCpu, callerCpu, sysconf(_SC_NPROCESSORS_ONLN), rssBefore, peak, hostImages,
      (long long)source.width * source.height, encoded.c_str());
  return 0;
}
