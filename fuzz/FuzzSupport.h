// The plug-in's resources and scripting dictionary for the harnesses,
// without loading the plug-in's shared object.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/ActionFile.h"
#include "fuzz/MemoryFile.h"
#include "app/PluginLoader.h"
#include "platform/PluginApi.h"
#include "platform/common/PropertyList.h"
#include "resources/Resources.h"

namespace fuzz {

// The plug-in's own resources as a loaded plug-in (no shared object).
inline const LoadedPlugin& StaticPlugin() {
  static LoadedPlugin* plugin = [] {
    LoadedPlugin* p = new LoadedPlugin;
    p->path = "Nuvra (linked in)";
    p->resources = NuvraResources(&p->resourceCount);
    const PluginResource* pipl = FindResource(FourCC("PiPL"), 16000);
    std::string error;
    if (!pipl || !DecodePropertyList(pipl->data, pipl->size, &p->info, &error)) std::abort();
    return p;
  }();
  return *plugin;
}

// The dictionary and event the host checks action files against.
inline ActionTerms StaticTerms() {
  static ScriptingDictionary* dictionary = [] {
    ScriptingDictionary* d = new ScriptingDictionary;
    std::string error;
    if (!LoadScriptingDictionary(StaticPlugin(), d, &error)) std::abort();
    return d;
  }();
  ActionTerms terms;
  terms.dictionary = dictionary;
  terms.event =
      dictionary->FindEvent(StaticPlugin().info.terminologyClass, StaticPlugin().info.terminologyEvent);
  return terms;
}

}  // namespace fuzz
