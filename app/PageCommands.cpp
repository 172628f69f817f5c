#include "app/PageCommands.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/Descriptors.h"
#include "app/FilterSession.h"
#include "app/ImageIo.h"
#include "app/OutputFile.h"
#include "app/PluginLoader.h"
#include "app/ResultCodes.h"
#include "platform/common/DescriptorExtensionKeys.h"

namespace {

// Paths the plug-in takes through a descriptor hold at most this many bytes.
constexpr size_t kMaxPluginPath = 259;
constexpr int32_t kMaxColumns = 10;
// Result codes of the plug-in's pages.
constexpr int16_t kPageUnopenedResult = 99;
constexpr int16_t kPageFailedResult = -20;
constexpr int16_t kPageRenderFailedResult = -108;
constexpr int32_t kPictureWidth = 384, kPictureHeight = 256;
constexpr int32_t kTinyPicture = 16;

int Fail(int code, const std::string& message) {
  std::fprintf(stderr, "nuvra: %s\n", message.c_str());
  return code;
}

int Usage(const std::string& message) {
  std::fprintf(stderr, "nuvra: %s\n(see nuvra --help)\n", message.c_str());
  return kExitUsage;
}

struct PageOptions {
  std::string folder, page, image, plugin;
  int32_t columns = 0;  // 0: the plug-in's default
};

// Parses the options; `wantFolder`, `wantPage`: whether the command takes
// FOLDER and -o PAGE; `takesColumns`, `takesImage`: its other options.
bool ParseOptions(const std::vector<std::string>& args, bool wantFolder, bool wantPage,
                  bool takesColumns, bool takesImage, PageOptions* o, int* code) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](const char* name, std::string* v) {
      const size_t n = std::strlen(name);
      if (a == name) {
        if (i + 1 >= args.size()) {
          *code = Usage(std::string(name) + " needs a value");
          return -1;
        }
        *v = args[++i];
        return 1;
      }
      if (a.size() > n && a.compare(0, n, name) == 0 && a[n] == '=') {
        *v = a.substr(n + 1);
        return 1;
      }
      return 0;
    };
    std::string v;
    int r;
    if ((r = value("-o", &o->page)) || (r = value("--output", &o->page))) {
      if (r < 0) return false;
      if (!wantPage) {
        *code = Usage("this command writes no page (-o)");
        return false;
      }
    } else if ((r = value("--plugin", &o->plugin))) {
      if (r < 0) return false;
    } else if (takesImage && (r = value("--image", &o->image))) {
      if (r < 0) return false;
    } else if (takesColumns && (r = value("--columns", &v))) {
      if (r < 0) return false;
      char* end = nullptr;
      const long n = std::strtol(v.c_str(), &end, 10);
      if (v.empty() || *end || n < 1 || n > kMaxColumns) {
        *code = Usage("--columns wants a number from 1 to 10");
        return false;
      }
      o->columns = int32_t(n);
    } else if (a == "-q" || a == "--quiet") {
      // No progress is shown by these commands anyway.
    } else if (a.size() > 1 && a[0] == '-') {
      *code = Usage("unknown option \"" + a + "\"");
      return false;
    } else if (wantFolder && o->folder.empty()) {
      o->folder = a;
    } else {
      *code = Usage("unexpected argument \"" + a + "\"");
      return false;
    }
  }
  if (wantFolder && o->folder.empty()) {
    *code = Usage("the command needs a FOLDER");
    return false;
  }
  if (wantPage && o->page.empty()) {
    *code = Usage("the command needs the page's file (-o PAGE.html)");
    return false;
  }
  return true;
}

// A folder to read, as the plug-in takes it (with its trailing '/').
bool CheckFolder(std::string* folder, int* code) {
  struct stat st;
  if (stat(folder->c_str(), &st) != 0) {
    *code = Fail(kExitInput, *folder + ": " + std::strerror(errno));
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    *code = Fail(kExitInput, *folder + ": not a folder");
    return false;
  }
  if (folder->back() != '/') *folder += '/';
  if (folder->size() > kMaxPluginPath) {
    *code = Fail(kExitUsage, *folder + ": the path is longer than 259 bytes");
    return false;
  }
  return true;
}

// The page's path: a file name in a folder we may write into.
bool CheckPage(const std::string& page, int* code) {
  if (page.size() > kMaxPluginPath) {
    *code = Fail(kExitUsage, page + ": the path is longer than 259 bytes");
    return false;
  }
  const size_t slash = page.rfind('/');
  const std::string name = slash == std::string::npos ? page : page.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") {
    *code = Fail(kExitUsage, page + ": names no file");
    return false;
  }
  const std::string folder = FolderOf(page);
  if (access(folder.c_str(), W_OK | X_OK) != 0) {
    *code = Fail(kExitOutput, page + ": cannot write into " + folder + ": " + std::strerror(errno));
    return false;
  }
  struct stat st;
  if (lstat(page.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    *code = Fail(kExitOutput, page + ": the name is taken by something that is not a file");
    return false;
  }
  return true;
}

std::string PageFailure(int16_t result, const std::string& what) {
  switch (result) {
    case kPageUnopenedResult:
      return what + ": could not be opened (its web_images folder cannot be made or is a link, "
                    "or the folder to list cannot be read); nothing was written";
    case kPageFailedResult:
      return what + ": some files could not be written (the page, an image or a preset file); "
                    "what was written is complete";
    case kPageRenderFailedResult:
      return what + ": a thumbnail could not be rendered (out of memory); no image was written "
                    "for it";
    default:
      return what + ": the plug-in failed: " + ResultWords(result) + " (" +
             std::to_string(result) + ")";
  }
}

// One filter run without a dialog, the result thrown away.
int RunThroughPlugin(const PageOptions& o, const Descriptor& descriptor, int32_t pictureSide,
                     const std::string& what) {
  HostImage picture;
  std::string why;
  if (!o.image.empty()) {
    if (!ReadImageFile(o.image, &picture, &why)) return Fail(kExitInput, o.image + ": " + why);
  } else {
    picture = pictureSide > 0 ? MakePagePicture(pictureSide, pictureSide)
                              : MakePagePicture(kPictureWidth, kPictureHeight);
  }
  std::string pluginPath;
  if (!FindPlugin(o.plugin, &pluginPath, &why)) return Fail(kExitPlugin, why);
  LoadedPlugin plugin;
  if (!LoadPlugin(pluginPath, &plugin, &why)) return Fail(kExitPlugin, why);

  SessionSetup setup;
  FilterSession session(plugin, picture, nullptr, setup);
  session.PassDescriptor(descriptor, plugInDialogDontDisplay);
  auto failed = [&](int16_t selector, int16_t r) {
    if (selector == filterSelectorStart &&
        (r == kPageUnopenedResult || r == kPageFailedResult || r == kPageRenderFailedResult))
      return Fail(kExitOutput, PageFailure(r, what));
    const int code = ExitCodeForResult(r);
    return Fail(code == kExitPluginError ? kExitPluginError : code,
                std::string("the plug-in failed at ") + SelectorName(selector) + ": " +
                    ResultWords(r) + " (" + std::to_string(r) + ")");
  };
  int16_t r = session.Call(filterSelectorPrepare);
  if (r != 0) return failed(filterSelectorPrepare, r);
  r = session.Call(filterSelectorStart);
  session.Flush();
  if (r != 0) return failed(filterSelectorStart, r);
  for (int32_t calls = 0;; ++calls) {
    if (calls > 1000000) return Fail(kExitPluginError, "the plug-in never finished");
    if (session.Advance() != 0) {
      session.Call(filterSelectorFinish);
      return Fail(kExitPluginError, "the host could not give the plug-in its pixels");
    }
    r = session.Call(filterSelectorContinue);
    session.Flush();
    if (r != 0) return failed(filterSelectorContinue, r);
    if (session.RectanglesEmpty()) break;
  }
  r = session.Call(filterSelectorFinish);
  if (r != 0) return failed(filterSelectorFinish, r);
  return kExitOk;
}

DescriptorItem Text(uint32_t key, const std::string& value) {
  return TextItem(key, kDescText, value);
}

}  // namespace

HostImage MakePagePicture(int32_t width, int32_t height) {
  HostImage img;
  img.width = width;
  img.height = height;
  img.colorPlanes = 3;
  img.depth = 8;
  std::string error;
  if (!AllocateHostImage(img, &error)) return img;
  // A sky from deep blue to a pale horizon, a sun, and a line of hills
  // below it, so the water has something to mirror.
  const double sunX = 0.68 * width, sunY = 0.28 * height, sunR = 0.07 * height + 1;
  for (int32_t y = 0; y < height; ++y) {
    const double t = double(y) / (height > 1 ? height - 1 : 1);
    for (int32_t x = 0; x < width; ++x) {
      double r = 40 + 180 * t, g = 90 + 140 * t, b = 190 + 50 * t;
      const double dx = x - sunX, dy = y - sunY;
      if (dx * dx + dy * dy < sunR * sunR) r = 255, g = 236, b = 160;
      const double u = double(x) / (width > 1 ? width - 1 : 1);
      const double hill = 0.52 + 0.06 * std::sin(u * 9.0) + 0.04 * std::sin(u * 23.0 + 1.0);
      if (t > hill) r = 40 + 30 * u, g = 95 + 40 * std::sin(u * 5.0), b = 50;
      uint8_t* p = img.pixels.data() + (size_t(y) * width + x) * 3;
      p[0] = uint8_t(r > 255 ? 255 : r);
      p[1] = uint8_t(g > 255 ? 255 : g);
      p[2] = uint8_t(b > 255 ? 255 : b);
    }
  }
  return img;
}

int PresetsPageCommand(const std::vector<std::string>& args) {
  PageOptions o;
  int code = kExitOk;
  if (!ParseOptions(args, true, true, true, false, &o, &code)) return code;
  if (!CheckFolder(&o.folder, &code) || !CheckPage(o.page, &code)) return code;
  Descriptor d;
  d.Set(Text(kPresetsPageKey, o.page));
  d.Set(Text(kPresetsFolderKey, o.folder));
  if (o.columns > 0) d.Set(Text(kPageColumnsKey, std::to_string(o.columns)));
  return RunThroughPlugin(o, d, kTinyPicture, o.page);
}

int DotsPageCommand(const std::vector<std::string>& args) {
  PageOptions o;
  int code = kExitOk;
  if (!ParseOptions(args, false, true, false, true, &o, &code)) return code;
  if (!CheckPage(o.page, &code)) return code;
  Descriptor d;
  d.Set(Text(kDotsPageKey, o.page));
  return RunThroughPlugin(o, d, 0, o.page);
}

int RefreshThumbnailsCommand(const std::vector<std::string>& args) {
  PageOptions o;
  int code = kExitOk;
  if (!ParseOptions(args, true, false, false, true, &o, &code)) return code;
  if (!CheckFolder(&o.folder, &code)) return code;
  Descriptor d;
  d.Set(Text(kRefreshFolderKey, o.folder));
  return RunThroughPlugin(o, d, 0, o.folder);
}
