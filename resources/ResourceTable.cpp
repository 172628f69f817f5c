#include "resources/ResourceTable.h"

#include <vector>

#include "resources/DialogTemplates.h"
#include "resources/PictureData.h"
#include "resources/PropertyListResource.h"
#include "resources/Terminology.h"

namespace {

std::vector<PluginResource> BuildTable() {
  std::vector<PluginResource> t;
  const std::vector<uint8_t>& pipl = NuvraPropertyListBytes();
  t.push_back({FourCC("PiPL"), 16000, nullptr, pipl.data(), pipl.size()});
  const std::vector<uint8_t>& aete = NuvraTerminologyBytes();
  t.push_back({FourCC("aete"), kTerminologyResourceId, nullptr, aete.data(), aete.size()});
  int32_t templates = 0;
  const DialogTemplate* const* list = DialogTemplates(&templates);
  for (int32_t i = 0; i < templates; ++i)
    t.push_back({kDialogResourceType, 1000 + i, list[i]->name, list[i], sizeof(DialogTemplate)});
  AppendPictureResources(t);
  return t;
}

const std::vector<PluginResource>& Table() {
  static const std::vector<PluginResource> table = BuildTable();
  return table;
}

}  // namespace

const PluginResource* ResourceTable() { return Table().data(); }
size_t ResourceTableSize() { return Table().size(); }
