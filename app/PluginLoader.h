// Finding and loading a filter plug-in: the shared object, its resource
// table, its property list and its entry point.
#pragma once

#include <string>

#include "app/ScriptingDictionary.h"
#include "platform/PluginApi.h"
#include "platform/common/PropertyList.h"

constexpr const char* kPluginFileName = "Nuvra.8bf";

struct LoadedPlugin {
  std::string path;
  void* module = nullptr;
  PluginMainProc main = nullptr;
  const PluginResource* resources = nullptr;
  int32_t resourceCount = 0;
  PropertyListInfo info;

  LoadedPlugin() = default;
  LoadedPlugin(const LoadedPlugin&) = delete;
  LoadedPlugin& operator=(const LoadedPlugin&) = delete;
  ~LoadedPlugin();

  // The resource of a type and id, or null.
  const PluginResource* Find(uint32_t type, int32_t id) const;
};

// Where the plug-in is: the explicit path when given (a file, or a folder
// holding Nuvra.8bf); else next to the program; else in the build tree the
// program sits in (bin/ beside or above it); else in the folders of
// NUVRA_PLUGIN_PATH (colon-separated). False with a reason when none exists.
bool FindPlugin(const std::string& explicitPath, std::string* found, std::string* error);

// Loads the shared object, reads and checks its property list (kind 8BFM,
// the entry point exported) and resolves the entry point.
bool LoadPlugin(const std::string& path, LoadedPlugin* out, std::string* error);

// The scripting dictionary of the plug-in's terminology resource (the id its
// property list names); false with a reason when it has none or it is bad.
bool LoadScriptingDictionary(const LoadedPlugin& plugin, ScriptingDictionary* out,
                             std::string* error);

// The folder of the running program.
std::string ProgramFolder();
