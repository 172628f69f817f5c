// Writes the inputs of the page figures: N preset files (each with its own
// water colour and horizon and a 128 x 128 thumbnail of a colour of its
// own) into a folder, and D filled persistent memory dots (their slot files
// and the dot map) into a settings folder.
//
//   nuvra_bench_pages_input PRESET_FOLDER N SETTINGS_FOLDER D
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "host/PluginGlobals.h"
#include "imaging/Sampling.h"
#include "imaging/TiledImage.h"
#include "settings/DotMap.h"
#include "settings/ParamBlock.h"
#include "settings/PresetFiles.h"
#include "settings/SettingsFolder.h"
#include "settings/SettingsStores.h"

namespace {

// A look and a thumbnail colour of their own for index i.
void Vary(ParamBlock& p, PluginGlobals& g, int i) {
  SetDefaultLook();
  p.waterRed = uint16_t((i * 7919) % 65536);
  p.waterGreen = uint16_t((i * 104729) % 65536);
  p.waterBlue = uint16_t(20000 + (i * 31) % 40000);
  p.horizonFloat = float(30 + (i * 13) % 40);
  p.randomSeed = i;
  const float px[4] = {(i % 5) / 4.0f, (i % 7) / 6.0f, (i % 3) / 2.0f, 1.0f};
  TiledImage& t = g.thumbnailImage;
  for (int32_t y = 0; y < t.height[0]; ++y)
    for (int32_t x = 0; x < t.width[0]; ++x) WritePixel(x, y, &t, 0, px);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s PRESET_FOLDER N SETTINGS_FOLDER D\n", argv[0]);
    return 2;
  }
  const std::string presets = argv[1], settings = argv[3];
  const int n = std::atoi(argv[2]), dots = std::atoi(argv[4]);
  if (n < 0 || dots < 0 || dots > kMemoryDotCount) return 2;
  static ParamBlock params;
  static PluginGlobals globals;
  ResetParamBlock(params);
  gParams = &params;
  gGlobals = &globals;
  CopyFilterTables(&globals.thumbnailImage.filterTables);
  globals.thumbnailImage.owner = &globals;
  if (!InitTiledImage(&globals.thumbnailImage, 128, 128, Rgba8, EdgeClamp)) return 1;

  std::filesystem::create_directories(presets);
  for (int i = 0; i < n; ++i) {
    Vary(params, globals, i);
    char name[64];
    std::snprintf(name, sizeof name, "/preset %03d.q8r", i + 1);
    if (SavePreset(&globals, (presets + name).c_str()) != 0) return 1;
  }
  std::filesystem::create_directories(settings);
  std::filesystem::permissions(settings, std::filesystem::perms::owner_all);
  SetSettingsFolder(settings.c_str());
  ClearDotMap();
  for (int d = 0; d < dots; ++d) {
    Vary(params, globals, 1000 + d);
    if (StoreSlot(&globals, d) != 0) return 1;
    gDotPersistent[d] = 1;
  }
  if (SaveDotMap() != 0) return 1;
  FreeTiles(&globals.thumbnailImage);
  return 0;
}
