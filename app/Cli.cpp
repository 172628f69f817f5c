#include "app/Cli.h"

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/BatchRun.h"
#include "app/Descriptors.h"
#include "app/FilterRun.h"
#include "app/PageCommands.h"
#include "app/ResultCodes.h"
#include "app/TerminalStatus.h"
#include "platform/PluginApi.h"

namespace {

volatile std::sig_atomic_t gInterrupted = 0;

void OnInterrupt(int) { gInterrupted = 1; }

// Ctrl-C asks the plug-in to stop (its abort callback answers true); a
// second Ctrl-C ends the program at once.
void InstallInterruptHandler() {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = OnInterrupt;
  sa.sa_flags = SA_RESETHAND;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
}

const char kHelp[] =
    "Usage:\n"
    "  nuvra info [--plugin PATH]\n"
    "  nuvra apply INPUT -o OUTPUT [options]\n"
    "  nuvra apply INPUT... -o FOLDER/ | --suffix SUFFIX [options]\n"
    "  nuvra presets-page FOLDER -o PAGE.html [--columns N]\n"
    "  nuvra dots-page -o PAGE.html [--image FILE]\n"
    "  nuvra refresh-thumbnails FOLDER [--image FILE]\n"
    "  nuvra dialog-shot INPUT -o PICTURE.png [--set ...] [--scale 2] [options]\n"
    "  nuvra --help | --version\n"
    "\n"
    "nuvra plays the host for the Nuvra filter plug-in (Nuvra.8bf): it loads the\n"
    "plug-in, reads its property list, runs the filter over an image file and\n"
    "writes the result.\n"
    "\n"
    "info      prints the plug-in's property list (kind, name, category, entry\n"
    "          point, modes, version) and its scripting parameters.\n"
    "apply     filters INPUT into OUTPUT. Images: PNG (8/16-bit), TIFF (8/16-bit,\n"
    "          32-bit float) and JPEG (8-bit), gray or RGB, with or without alpha\n"
    "          (not in JPEG). The output keeps the input's depth and colour mode;\n"
    "          its format follows the extension of OUTPUT (.png, .tif, .tiff,\n"
    "          .jpg, .jpeg; 32-bit float needs TIFF). No file the\n"
    "          run reads is changed, and OUTPUT, the PSD file and the recorded\n"
    "          action are replaced only when the whole run succeeds.\n"
    "          With many inputs (or -o naming a folder, or --suffix) every\n"
    "          input is filtered in turn, the plug-in loaded once: each output\n"
    "          is named as its input (with the suffix before the extension)\n"
    "          in the folder, or beside its input. A file that fails is\n"
    "          reported with its name and the others go on. Two inputs with\n"
    "          the same output, or an output that is one of the inputs, are\n"
    "          refused before anything runs; --record and --psd take a single\n"
    "          input.\n"
    "          A JPEG input's colour profile and Exif block are kept; its Exif\n"
    "          orientation is applied (the pixels turned upright, the tag 1).\n"
    "presets-page  writes an HTML page of the presets (*.q8r) in FOLDER, each\n"
    "          shown by its stored thumbnail (web_images/ beside the page);\n"
    "          --columns: thumbnails per row, 1 to 10 (default 5).\n"
    "dots-page writes an HTML page of the filled memory dots (the persistent\n"
    "          dots of the settings folder), each rendered with its settings.\n"
    "refresh-thumbnails  renders a new thumbnail into every *q9q* and *q5q*\n"
    "          settings file in FOLDER; *.q9q files are then renamed to *.q5q.\n"
    "          The renders of both use --image FILE, else a picture of the host's\n"
    "          own (384 x 256). These run the plug-in without its dialog and open\n"
    "          no browser; --plugin PATH as for apply.\n"
    "\n"
    "Options of apply:\n"
    "  -o, --output FILE      the filtered image; a folder (existing, or ending\n"
    "                         in '/', which must exist) takes INPUT's name\n"
    "  --suffix SUFFIX        the output is INPUT's name with SUFFIX before the\n"
    "                         extension (photo.png -> photo-water.png with\n"
    "                         --suffix -water), beside INPUT or in the -o folder\n"
    "  --mask FILE            selection: a gray image of the same size (any depth)\n"
    "                         (255 filtered, 0 left alone)\n"
    "  --set NAME=VALUE       a scripting value (repeatable): NAME is a name of the\n"
    "                         plug-in's terminology (\"horizon float\", \"water red\",\n"
    "                         \"glue\") or its four-character key (0019); glue takes a\n"
    "                         mode name (\"screendim\") or GLnn. See `nuvra info`.\n"
    "  --replay FILE          play an action file (JSON, as --record writes it);\n"
    "                         --set values are applied over it\n"
    "  --record FILE          write the settings the run used as an action file\n"
    "  --preset FILE.q8r      load a preset file before the other values\n"
    "  --psd FILE.psd         also write the rendered image as a layered PSD file\n"
    "  --psd-size WxH         size of the PSD output (default: the image's)\n"
    "  --dice SEED            random settings, as the dialog's Dice button draws\n"
    "                         them (all of the look but horizon, offset, spin,\n"
    "                         light, style, glue and centre), after the other\n"
    "                         values; the same SEED (0..4294967295) gives the same\n"
    "                         look. With --record the action keeps what was drawn.\n"
    "  --quality N            JPEG output quality 1..100 (default 92; from 90 up\n"
    "                         colour at full resolution, 4:4:4, below it 4:2:0)\n"
    "  --dialog               show the plug-in's dialog (on the desktop through Qt:\n"
    "                         X11 or Wayland; QT_QPA_PLATFORM=offscreen for none);\n"
    "                         OK renders and writes OUTPUT, Cancel writes nothing\n"
    "  --no-colour-services   offer no colour picker (the plug-in uses its own)\n"
    "  --scale 2              show the dialog at twice its size (a screen with a\n"
    "                         device pixel ratio of 2)\n"
    "  -q, --quiet            no status line and no summary (they are shown only\n"
    "                         when standard error is a terminal); errors always\n"
    "  --plugin PATH          the plug-in file, or a folder holding Nuvra.8bf\n"
    "\n"
    "  Without --set, --replay or --preset the filter runs with its default\n"
    "  settings. The plug-in is looked for with --plugin, else next to this\n"
    "  program, else in the build tree it sits in, else in the folders of\n"
    "  NUVRA_PLUGIN_PATH (colon-separated).\n"
    "\n"
    "Options for testing hosts:\n"
    "  --host-sig CODE        the host signature the plug-in sees (default NUVR;\n"
    "                         e.g. PSP9)\n"
    "  --mode multichannel    present the image as multichannel (skips the\n"
    "                         property list's mode check, so the plug-in refuses)\n"
    "  --no-advance-state     offer no advanceState callback\n"
    "  --no-display-pixels    offer no displayPixels callback\n"
    "  --no-descriptor        pass no scripting descriptor at all (the plug-in then\n"
    "                         uses the cached settings of its last run)\n"
    "  --no-sampling          no reduced-resolution sampling support\n"
    "  --max-space BYTES      the memory the host offers (default 536870912)\n"
    "  --dialog-accept        press OK once the dialog shows its first preview\n"
    "  --dialog-cancel        press Cancel once the dialog shows its first preview\n"
    "\n"
    "dialog-shot opens the dialog (on the offscreen platform when there is no\n"
    "display), waits for its first preview, writes a PNG picture of the whole\n"
    "dialog and cancels.\n"
    "\n"
    "Action files (JSON):\n"
    "  {\"event\": \"NVL2\", \"dialog\": false, \"descriptor\": [\n"
    "    {\"key\": \"0019\", \"name\": \"horizon float\", \"type\": \"float\", \"value\": 50.0},\n"
    "    {\"key\": \"GLUE\", \"name\": \"glue\", \"type\": \"enumerated\",\n"
    "     \"enumType\": \"GLty\", \"value\": \"GL62\"}]}\n"
    "  Types: integer, float, boolean, enumerated, text, alias, unitFloat.\n"
    "\n"
    "On a terminal a status line shows the file, the stage (reading, preparing,\n"
    "rendering, writing), its share done, the time so far and the time the stage\n"
    "still needs; a last line tells what was written: its size in pixels and\n"
    "bytes, its depth and the time taken (with many files one line per file and\n"
    "a total).\n"
    "\n"
    "Ctrl-C stops the run at any stage; the file under way writes nothing (in a\n"
    "batch the files already written stay, the rest are not run). A second\n"
    "Ctrl-C ends nuvra at once.\n"
    "\n"
    "Exit codes:\n"
    "  0  success\n"
    "  1  internal error of nuvra\n"
    "  2  usage: bad command line, unknown --set name or value, output format,\n"
    "     a result that would replace a file the run reads or another result\n"
    "  3  an input file (image, mask, action, preset) is missing, unreadable or\n"
    "     not a regular file\n"
    "  4  the plug-in cannot be found, loaded or used for this image\n"
    "  5  the plug-in refused to run (result 1)\n"
    "  6  cancelled (result -128, or Ctrl-C)\n"
    "  7  another plug-in error; the message gives the result code in words\n"
    "     (-108 out of memory, -30100 missing parameters, 3 working buffers,\n"
    "     999 source image, ...)\n"
    "  8  the output, the recorded action or a page could not be written\n"
    "  With many files: 0 when every file was written, else the code of the\n"
    "  first file that failed (6 when Ctrl-C stopped the batch).\n";

// -o names a folder to write into: one that exists, or a name ending in '/'.
bool NamesOutputFolder(const std::string& path) {
  if (path.empty()) return false;
  if (path.back() == '/') return true;
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int Usage(const std::string& message) {
  std::fprintf(stderr, "nuvra: %s\n(see nuvra --help)\n", message.c_str());
  return kExitUsage;
}

// Takes the value of an option given as "--name value" or "--name=value".
bool OptionValue(const std::vector<std::string>& args, size_t* i, const std::string& name,
                 std::string* value, bool* matched) {
  const std::string& a = args[*i];
  *matched = false;
  if (a == name) {
    *matched = true;
    if (*i + 1 >= args.size()) return false;
    *value = args[++*i];
    return true;
  }
  if (a.size() > name.size() && a.compare(0, name.size(), name) == 0 && a[name.size()] == '=') {
    *matched = true;
    *value = a.substr(name.size() + 1);
    return true;
  }
  return true;
}

bool ParseSize(const std::string& s, int32_t* w, int32_t* h) {
  size_t x = s.find_first_of("xX");
  if (x == std::string::npos) return false;
  char* end = nullptr;
  long a = std::strtol(s.c_str(), &end, 10);
  if (end != s.c_str() + x) return false;
  long b = std::strtol(s.c_str() + x + 1, &end, 10);
  if (*end || a <= 0 || b <= 0 || a > 300000 || b > 300000) return false;
  *w = int32_t(a);
  *h = int32_t(b);
  return true;
}

int Info(const std::vector<std::string>& args) {
  std::string plugin;
  for (size_t i = 0; i < args.size(); ++i) {
    bool matched = false;
    if (!OptionValue(args, &i, "--plugin", &plugin, &matched)) return Usage("--plugin needs a path");
    if (!matched) return Usage("info takes only --plugin PATH, not \"" + args[i] + "\"");
  }
  std::string text;
  int code = kExitOk;
  if (!DescribePlugin(plugin, &text, &code)) {
    std::fprintf(stderr, "nuvra: %s\n", text.c_str());
    return code;
  }
  std::fputs(text.c_str(), stdout);
  return kExitOk;
}

int Apply(const std::vector<std::string>& args, bool shot) {
  RunOptions o;
  bool quiet = false;
  std::vector<std::string> inputs;
  std::string suffix;
  bool haveSuffix = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string a = args[i];
    std::string v;
    bool missing = false;
    // True when args[i] is the option (its value in v).
    auto take = [&](const char* name) {
      bool matched = false;
      if (!OptionValue(args, &i, name, &v, &matched)) missing = true;
      return matched;
    };
    if (take("-o") || take("--output")) o.outputPath = v;
    else if (take("--mask")) o.maskPath = v;
    else if (take("--plugin")) o.pluginPath = v;
    else if (take("--replay")) o.replayPath = v;
    else if (take("--record")) o.recordPath = v;
    else if (take("--preset")) o.presetPath = v;
    else if (take("--psd")) o.psdPath = v;
    else if (take("--set")) o.settings.push_back(v);
    else if (take("--suffix")) {
      suffix = v;
      haveSuffix = true;
      if (!missing && v.empty()) return Usage("--suffix needs a text, such as -water");
    }
    else if (take("--psd-size")) {
      if (!missing && !ParseSize(v, &o.psdWidth, &o.psdHeight))
        return Usage("--psd-size wants WIDTHxHEIGHT, such as 1200x800");
    } else if (take("--dice")) {
      char* end = nullptr;
      const unsigned long long n = std::strtoull(v.c_str(), &end, 10);
      if (!missing && (v.empty() || v[0] < '0' || v[0] > '9' || *end || n > 0xffffffffull))
        return Usage("--dice wants a seed, a whole number from 0 to 4294967295");
      o.dice = true;
      o.diceSeed = uint32_t(n);
    } else if (take("--quality")) {
      char* end = nullptr;
      long q = std::strtol(v.c_str(), &end, 10);
      if (!missing && (v.empty() || *end || q < 1 || q > 100)) return Usage("--quality wants a number 1 to 100");
      o.jpegQuality = int(q);
    } else if (take("--host-sig")) {
      if (!missing && !KeyFromText(v, &o.hostSig)) return Usage("--host-sig wants four characters, such as PSP9");
    } else if (take("--mode")) {
      if (!missing && v != "multichannel") return Usage("--mode takes only \"multichannel\"");
      o.forceMode = plugInModeMultichannel;
    } else if (take("--max-space")) {
      char* end = nullptr;
      long long n = std::strtoll(v.c_str(), &end, 10);
      if (!missing && (v.empty() || *end || n <= 0 || n > 0x7fffffff))
        return Usage("--max-space wants a byte count up to 2147483647");
      o.maxSpace = int32_t(n);
    } else if (take("--scale")) {
      if (!missing && v != "1" && v != "2") return Usage("--scale takes 1 or 2");
      o.dialogScale = v == "2" ? 2 : 1;
    } else if (a == "--dialog") o.dialog = true;
    else if (a == "--dialog-accept") o.dialogScript = DialogScript::accept;
    else if (a == "--dialog-cancel") o.dialogScript = DialogScript::cancel;
    else if (a == "--no-colour-services") o.withholdColourServices = true;
    else if (a == "-q" || a == "--quiet") quiet = true;
    else if (a == "--no-advance-state") o.withholdAdvanceState = true;
    else if (a == "--no-display-pixels") o.withholdDisplayPixels = true;
    else if (a == "--no-descriptor") o.noDescriptor = true;
    else if (a == "--no-sampling") o.samplingSupport = 0;
    else if (a.size() > 1 && a[0] == '-') return Usage("unknown option \"" + a + "\"");
    else inputs.push_back(a);
    if (missing) return Usage(a + " needs a value");
  }
  const char* command = shot ? "dialog-shot" : "apply";
  if (inputs.empty()) return Usage(std::string(command) + " needs an input image");
  if (shot) {
    if (inputs.size() != 1 || haveSuffix) return Usage("dialog-shot takes one input image");
    if (o.outputPath.empty()) return Usage("dialog-shot needs an output file (-o PICTURE.png)");
    if (o.dialogScript != DialogScript::none) return Usage("dialog-shot presses Cancel itself");
    o.dialog = true;
    o.dialogScript = DialogScript::shot;
    o.shotPath = o.outputPath;
  }
  if (o.psdWidth && o.psdPath.empty()) return Usage("--psd-size needs --psd FILE");

  // One output named by -o, or one per input: in a folder, with a suffix.
  std::vector<std::string> outputs;
  if (inputs.size() > 1 || haveSuffix || NamesOutputFolder(o.outputPath)) {
    const bool toFolder = NamesOutputFolder(o.outputPath);
    if (!toFolder && !o.outputPath.empty())
      return Usage(haveSuffix ? "with --suffix, -o takes a folder (ending in '/'), not \"" + o.outputPath + "\""
                              : "several input images need -o FOLDER/ or --suffix SUFFIX, not -o \"" +
                                    o.outputPath + "\"");
    if (!toFolder && !haveSuffix)
      return Usage("several input images need -o FOLDER/ or --suffix SUFFIX");
    if (inputs.size() > 1 && (!o.recordPath.empty() || !o.psdPath.empty()))
      return Usage(std::string(o.recordPath.empty() ? "--psd" : "--record") +
                   " takes a single input image, not " + std::to_string(inputs.size()));
    struct stat st;
    if (toFolder && (stat(o.outputPath.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))) {
      std::fprintf(stderr, "nuvra: %s: no such folder to write into\n", o.outputPath.c_str());
      return kExitOutput;
    }
    std::string why;
    if (!PlanBatchOutputs(inputs, toFolder ? o.outputPath : "", suffix, &outputs, &why) ||
        !CheckBatchFiles(inputs, outputs, &why))
      return Usage(why);
  } else {
    if (o.outputPath.empty()) return Usage("apply needs an output file (-o OUTPUT)");
    outputs.push_back(o.outputPath);
  }

  TerminalStatus status(STDERR_FILENO, !quiet && isatty(STDERR_FILENO));
  o.interrupted = &gInterrupted;
  InstallInterruptHandler();
  if (inputs.size() > 1) return RunBatch(o, inputs, outputs, status, nullptr);
  o.inputPath = inputs[0];
  o.outputPath = outputs[0];
  o.status = &status;
  status.BeginFile(o.inputPath, 1, 1);
  RunReport report;
  int code = RunFilter(o, &report);
  if (shot) {
    std::string why;
    if (DialogShotWritten(&why)) return kExitOk;  // the run itself ends cancelled
    if (code == kExitOk || code == kExitCancelled) {
      status.Error(why);
      return kExitOutput;
    }
  }
  if (code != kExitOk) status.Error(report.message);
  return code;
}

}  // namespace

const char* NuvraHelpText() { return kHelp; }

int RunNuvraCli(int argc, char** argv) {
  try {
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    if (args.empty()) return Usage("no command given");
    const std::string command = args[0];
    args.erase(args.begin());
    if (command == "--help" || command == "-h" || command == "help") {
      std::fputs(kHelp, stdout);
      return kExitOk;
    }
    if (command == "--version") {
      std::puts("nuvra 4.0");
      return kExitOk;
    }
    if (command == "info") return Info(args);
    if (command == "apply") return Apply(args, false);
    if (command == "dialog-shot") return Apply(args, true);
    if (command == "presets-page") return PresetsPageCommand(args);
    if (command == "dots-page") return DotsPageCommand(args);
    if (command == "refresh-thumbnails") return RefreshThumbnailsCommand(args);
    return Usage("unknown command \"" + command + "\"");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "nuvra: internal error: %s\n", e.what());
    return kExitInternal;
  } catch (...) {
    std::fprintf(stderr, "nuvra: internal error\n");
    return kExitInternal;
  }
}
