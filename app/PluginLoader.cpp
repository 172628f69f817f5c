#include "app/PluginLoader.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <vector>

namespace {

bool IsFile(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
bool IsFolder(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
std::string Join(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}
// dlopen searches the library path for names without a slash; a path of ours
// always has one.
std::string WithSlash(const std::string& path) {
  return path.find('/') == std::string::npos ? "./" + path : path;
}

}  // namespace

LoadedPlugin::~LoadedPlugin() {
  if (module) dlclose(module);
}

const PluginResource* LoadedPlugin::Find(uint32_t type, int32_t id) const {
  for (int32_t i = 0; resources && i < resourceCount; ++i)
    if (resources[i].type == type && resources[i].id == id) return &resources[i];
  return nullptr;
}

std::string ProgramFolder() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "";
  std::string exe(buf, size_t(n));
  size_t slash = exe.find_last_of('/');
  return slash == std::string::npos ? "" : exe.substr(0, slash);
}

bool FindPlugin(const std::string& explicitPath, std::string* found, std::string* error) {
  if (!explicitPath.empty()) {
    if (IsFile(explicitPath)) {
      *found = WithSlash(explicitPath);
      return true;
    }
    if (IsFolder(explicitPath) && IsFile(Join(explicitPath, kPluginFileName))) {
      *found = WithSlash(Join(explicitPath, kPluginFileName));
      return true;
    }
    *error = explicitPath + ": no plug-in there";
    return false;
  }
  std::vector<std::string> candidates;
  std::string program = ProgramFolder();
  if (!program.empty()) {
    candidates.push_back(Join(program, kPluginFileName));
    candidates.push_back(Join(program, std::string("bin/") + kPluginFileName));
    candidates.push_back(Join(program, std::string("../bin/") + kPluginFileName));
  }
  if (const char* env = std::getenv("NUVRA_PLUGIN_PATH")) {
    std::string list = env;
    size_t start = 0;
    while (start <= list.size()) {
      size_t colon = list.find(':', start);
      std::string folder = list.substr(start, colon == std::string::npos ? std::string::npos
                                                                         : colon - start);
      if (!folder.empty()) candidates.push_back(Join(folder, kPluginFileName));
      if (colon == std::string::npos) break;
      start = colon + 1;
    }
  }
  for (const std::string& c : candidates)
    if (IsFile(c)) {
      *found = WithSlash(c);
      return true;
    }
  *error = std::string("cannot find ") + kPluginFileName +
           " (looked next to the program, in its build tree and on NUVRA_PLUGIN_PATH; "
           "use --plugin PATH)";
  return false;
}

bool LoadPlugin(const std::string& path, LoadedPlugin* out, std::string* error) {
  out->path = path;
  dlerror();
  out->module = dlopen(WithSlash(path).c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!out->module) {
    const char* why = dlerror();
    *error = path + ": cannot load the plug-in (" + (why ? why : "unknown reason") + ")";
    return false;
  }
  auto resources = reinterpret_cast<PluginResourcesProc>(dlsym(out->module, "PluginResources"));
  if (!resources) {
    *error = path + ": not a plug-in (no PluginResources table)";
    return false;
  }
  out->resources = resources(&out->resourceCount);
  if (!out->resources || out->resourceCount < 0) out->resourceCount = 0;
  const PluginResource* pipl = out->Find(PIPropertyListType, 16000);
  if (!pipl) {
    *error = path + ": the plug-in has no property list (PiPL 16000)";
    return false;
  }
  std::string why;
  if (!DecodePropertyList(pipl->data, pipl->size, &out->info, &why)) {
    *error = path + ": bad property list (" + why + ")";
    return false;
  }
  if (out->info.kind != FourCC("8BFM")) {
    *error = path + ": not a filter plug-in (kind " + FourCCString(out->info.kind) + ")";
    return false;
  }
  if (out->info.entryPoint.empty()) {
    *error = path + ": the property list names no entry point";
    return false;
  }
  out->main = reinterpret_cast<PluginMainProc>(dlsym(out->module, out->info.entryPoint.c_str()));
  if (!out->main) {
    *error = path + ": the entry point \"" + out->info.entryPoint + "\" is not exported";
    return false;
  }
  return true;
}

bool LoadScriptingDictionary(const LoadedPlugin& plugin, ScriptingDictionary* out,
                             std::string* error) {
  int32_t id = plugin.info.terminologyId ? plugin.info.terminologyId : 16000;
  const PluginResource* aete = plugin.Find(FourCC("aete"), id);
  if (!aete) {
    *error = plugin.path + ": the plug-in has no scripting terminology (aete " +
             std::to_string(id) + ")";
    return false;
  }
  std::string why;
  if (!DecodeScriptingDictionary(aete->data, aete->size, out, &why)) {
    *error = plugin.path + ": bad scripting terminology (" + why + ")";
    return false;
  }
  if (!out->FindEvent(plugin.info.terminologyClass, plugin.info.terminologyEvent)) {
    *error = plugin.path + ": the scripting terminology has no event " +
             FourCCString(plugin.info.terminologyEvent);
    return false;
  }
  return true;
}
