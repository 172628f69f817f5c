// Writes the seed corpora of the harnesses, made by the program's own
// writers: settings files of several versions (with and without a JPEG
// thumbnail), JPEG thumbnails, action files, stored descriptors, the
// plug-in's property list, and PNG and TIFF images of every depth and layout.
// Usage: nuvra_fuzz_seeds FOLDER (one subfolder per harness).
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/ActionFile.h"
#include "app/Descriptors.h"
#include "app/HostImage.h"
#include "app/ImageIo.h"
#include "fuzz/FuzzSupport.h"
#include "host/PluginGlobals.h"
#include "host/ScriptParamsExtensions.h"
#include "imaging/Jpeg.h"
#include "imaging/TiledImage.h"
#include "resources/Resources.h"
#include "settings/ParamBlock.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsStream.h"

namespace {

std::string gRoot;

void Save(const std::string& harness, const std::string& name, const void* data, size_t size) {
  const std::string folder = gRoot + "/" + harness;
  mkdir(folder.c_str(), 0755);
  const std::string path = folder + "/" + name;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f || (size && std::fwrite(data, 1, size, f) != size) || std::fclose(f) != 0) {
    std::fprintf(stderr, "nuvra_fuzz_seeds: cannot write %s\n", path.c_str());
    std::exit(1);
  }
}
void Save(const std::string& harness, const std::string& name, const std::vector<uint8_t>& b) {
  Save(harness, name, b.data(), b.size());
}
void Save(const std::string& harness, const std::string& name, const std::string& s) {
  Save(harness, name, s.data(), s.size());
}

void Paint(TiledImage* image) {
  for (int32_t y = 0; y < image->height[0]; ++y)
    for (int32_t x = 0; x < image->width[0]; ++x) {
      const float px[4] = {float(x) / float(image->width[0]), float(y) / float(image->height[0]),
                           float((x * y) % 7) / 7.0f, 1.0f};
      WritePixel(x, y, image, 0, px);
    }
}

std::vector<uint8_t> Jpeg(int32_t width, int32_t height, PixelFormat format, bool metadata) {
  TiledImage image{};
  if (!InitTiledImage(&image, width, height, format, 0)) std::exit(1);
  Paint(&image);
  std::vector<uint8_t> buffer(JpegBufferSize(width, height) + 4096);
  JpegWriteRequest request;
  request.image = &image;
  request.rect = {0, 0, height, width};
  request.quality = 80;
  request.buffer = buffer.data();
  request.bufferSize = buffer.size();
  request.metadata = metadata;
  const size_t n = WriteJpeg(request);
  FreeTiles(&image);
  if (n == 0) std::exit(1);
  buffer.resize(n);
  return buffer;
}

void SettingsSeeds() {
  ParamBlock params{};
  ResetParamBlock(params);
  PluginGlobals globals{};
  WorkingBlock block{};
  globals.workingBlock = &block;
  if (!InitTiledImage(&globals.thumbnailImage, 128, 128, Rgba8, 0)) std::exit(1);
  Paint(&globals.thumbnailImage);
  gParams = &params;
  gGlobals = &globals;
  std::vector<uint8_t> plain = EncodeSettings(&globals, false);
  Save("settings", "v45", plain);
  // A small thumbnail keeps the seed small; the reader scales it to 128.
  FreeTiles(&globals.thumbnailImage);
  if (!InitTiledImage(&globals.thumbnailImage, 16, 16, Rgba8, 0)) std::exit(1);
  Paint(&globals.thumbnailImage);
  Save("settings", "v45-thumbnail", EncodeSettings(&globals, true));
  // Older versions: the version word and the fields up to the centre (the
  // old-style thumbnail block empty, or a 2 x 2 raw one for version 22).
  auto word = [](std::vector<uint8_t>& b, size_t at, uint32_t w) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(w >> (24 - 8 * i));
  };
  std::vector<uint8_t> v26(plain.begin(), plain.begin() + 284);
  word(v26, 0, 26);
  Save("settings", "v26", v26);
  std::vector<uint8_t> v22(plain.begin(), plain.begin() + 260);
  word(v22, 0, 22);
  const uint8_t oldThumb[] = {0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 2, 10, 20, 30, 40, 50, 60,
                              70, 80, 90, 100, 110, 120};
  v22.insert(v22.end(), oldThumb, oldThumb + sizeof oldThumb);
  Save("settings", "v22-old-thumbnail", v22);
  std::vector<uint8_t> v14(plain.begin(), plain.begin() + 228);
  word(v14, 0, 14);
  Save("settings", "v14", v14);
  std::vector<uint8_t> v1(plain.begin(), plain.begin() + 144);
  word(v1, 0, 1);
  Save("settings", "v1", v1);
  gParams = nullptr;
  gGlobals = nullptr;
  FreeTiles(&globals.thumbnailImage);
}

void JpegSeeds() {
  Save("jpeg", "colour-16", Jpeg(16, 16, Rgba8, false));
  Save("jpeg", "colour-metadata-20x17", Jpeg(20, 17, Rgba8, true));
  Save("jpeg", "gray-16", Jpeg(16, 16, Gray8, false));
}

Descriptor FullDescriptor() {
  Descriptor d;
  for (const TerminologyKey& k : TerminologyKeys()) {
    switch (k.value) {
      case TermValue::Colour: d.items.push_back(IntegerItem(k.key, 46)); break;
      case TermValue::Integer: d.items.push_back(IntegerItem(k.key, 50)); break;
      case TermValue::Double: d.items.push_back(FloatItem(k.key, 12.5)); break;
      case TermValue::Glue:
        d.items.push_back(EnumeratedItem(k.key, kGlueEnumType, FourCC("GL62")));
        break;
    }
  }
  return d;
}

void DescriptorSeeds() {
  Save("descriptor", "all-keys", SerializeDescriptor(FullDescriptor()));
  Descriptor small;
  small.items.push_back(FloatItem(FourCC("0036"), 1e39));
  small.items.push_back(EnumeratedItem(FourCC("GLUE"), kGlueEnumType, FourCC("GL60")));
  small.items.push_back(IntegerItem(FourCC("0022"), 2));
  small.items.push_back(TextItem(kPsdSizeKey, typeChar, "1200x800"));
  small.items.push_back(BooleanItem(FourCC("xtra"), true));
  DescriptorItem unit = FloatItem(FourCC("0019"), 40);
  unit.type = kDescUnitFloat;
  unit.unit = FourCC("#Prc");
  small.items.push_back(unit);
  small.items.push_back(TextItem(FourCC("alis"), typeAlias, "a/b"));
  Save("descriptor", "mixed", SerializeDescriptor(small));
  Save("descriptor", "empty", SerializeDescriptor(Descriptor{}));
}

void ActionSeeds() {
  const ActionTerms terms = fuzz::StaticTerms();
  ActionFile action;
  action.event = FourCC("NVL2");
  action.pluginName = "Nuvra 2...";
  action.descriptor = FullDescriptor();
  Save("action", "all-keys.json", WriteActionJson(action, terms));
  Save("action", "hand-written.json",
       std::string("{\"event\": \"NVL2\", \"dialog\": true, \"descriptor\": [\n"
                   "  {\"name\": \"horizon float\", \"value\": 50.0},\n"
                   "  {\"key\": \"GLUE\", \"type\": \"enumerated\", \"enumType\": \"GLty\", "
                   "\"value\": \"screendim\"},\n"
                   "  {\"key\": \"NvPz\", \"type\": \"text\", \"value\": \"12x8\"},\n"
                   "  {\"key\": \"0x00ff0001\", \"type\": \"unitFloat\", \"unit\": \"#Pxl\", "
                   "\"value\": -1.5e-3},\n"
                   "  {\"key\": \"flag\", \"type\": \"boolean\", \"value\": false},\n"
                   "  {\"key\": \"path\", \"type\": \"alias\", \"value\": \"\\u00e9\\n\"}\n"
                   "]}\n"));
}

void PropertyListSeeds() {
  Save("proplist", "nuvra", NuvraPropertyListBytes());
  Save("proplist", "expression",
       std::string("in (PSHOP_ImageMode, RGBMode, GrayScaleMode) && (PSHOP_ImageDepth == 16 || "
                   "!PSHOP_HasAlpha) && PSHOP_ImageMode != MultichannelMode"));
}

void ImageSeeds() {
  struct Layout {
    int32_t planes;
    bool alpha;
    int32_t depth;
  };
  const Layout layouts[] = {{1, false, 8}, {3, true, 8},   {1, true, 16},
                            {3, false, 16}, {1, false, 32}, {3, true, 32}};
  for (const Layout& l : layouts) {
    HostImage image;
    image.width = 3;
    image.height = 2;
    image.colorPlanes = l.planes;
    image.hasAlpha = l.alpha;
    image.depth = l.depth;
    std::string error;
    if (!AllocateHostImage(image, &error)) std::exit(1);
    for (size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = uint8_t(i * 37 + 11);
    if (l.depth == 32)
      for (size_t i = 0; i + 4 <= image.pixels.size(); i += 4) {
        const float f = float(i) / float(image.pixels.size());
        std::memcpy(&image.pixels[i], &f, 4);
      }
    const std::string name = DescribeImage(image);
    std::string file = name;
    if (const size_t plus = file.find(" + "); plus != std::string::npos) file.replace(plus, 3, "+");
    for (char& c : file)
      if (c == ' ') c = '-';
    for (ImageFileFormat format : {ImageFileFormat::png, ImageFileFormat::tiff}) {
      if (!FormatHoldsDepth(format, l.depth)) continue;
      const char* harness = format == ImageFileFormat::png ? "png" : "tiff";
      const std::string tmp = gRoot + "/seed.tmp";
      if (!WriteImageFile(tmp, format, image, &error)) {
        std::fprintf(stderr, "nuvra_fuzz_seeds: %s\n", error.c_str());
        std::exit(1);
      }
      std::vector<uint8_t> bytes;
      FILE* f = std::fopen(tmp.c_str(), "rb");
      int c;
      while (f && (c = std::fgetc(f)) != EOF) bytes.push_back(uint8_t(c));
      if (f) std::fclose(f);
      std::remove(tmp.c_str());
      Save(harness, file, bytes);
      if (l.planes == 1 && !l.alpha) Save("mask", std::string(harness) + "-" + file, bytes);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: nuvra_fuzz_seeds FOLDER\n");
    return 2;
  }
  gRoot = argv[1];
  mkdir(gRoot.c_str(), 0755);
  SettingsSeeds();
  JpegSeeds();
  DescriptorSeeds();
  ActionSeeds();
  PropertyListSeeds();
  ImageSeeds();
  return 0;
}
