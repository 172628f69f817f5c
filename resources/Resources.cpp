// The plug-in's resources: the table the host reads, and the property list,
// dialog templates and pictures it holds (the terminology's bytes come from
// settings/Terminology.cpp). The pictures' bytes
// come from the source that nuvra_artgen writes at build time.
#include "resources/Resources.h"

#include <cstring>
#include <vector>

// ---------------------------------------------------------------------------
// The resource table
// ---------------------------------------------------------------------------

namespace {

// Built once, on first use: the property list and the terminology are
// encoded then, the templates and pictures are referred to where they are.
std::vector<PluginResource> BuildTable() {
  std::vector<PluginResource> t;
  const std::vector<uint8_t>& pipl = NuvraPropertyListBytes();
  t.push_back({PIPropertyListType, kPropertyListResourceId, nullptr, pipl.data(), pipl.size()});
  const std::vector<uint8_t>& aete = NuvraTerminologyBytes();
  t.push_back({kTerminologyResourceType, kTerminologyResourceId, nullptr, aete.data(), aete.size()});
  int32_t templates = 0;
  const DialogTemplate* const* list = DialogTemplates(&templates);
  for (int32_t i = 0; i < templates; ++i)
    t.push_back({kDialogResourceType, kFirstDialogResourceId + i, list[i]->name, list[i],
                 sizeof(DialogTemplate)});
  size_t pictures = 0;
  const EncodedPicture* encoded = EncodedPictures(&pictures);
  for (size_t i = 0; i < pictures; ++i)
    t.push_back({encoded[i].type, encoded[i].id, nullptr, encoded[i].bytes, encoded[i].size});
  return t;
}

const std::vector<PluginResource>& Table() {
  static const std::vector<PluginResource> table = BuildTable();
  return table;
}

}  // namespace

const PluginResource* NuvraResources(int32* count) {
  if (count) *count = int32(Table().size());
  return Table().data();
}

const PluginResource* FindResource(uint32_t type, int32_t id) {
  for (const PluginResource& r : Table())
    if (r.type == type && r.id == id) return &r;
  return nullptr;
}

const PluginResource* FindNamedResource(uint32_t type, const char* name) {
  if (!name) return nullptr;
  for (const PluginResource& r : Table())
    if (r.type == type && r.name && std::strcmp(r.name, name) == 0) return &r;
  return nullptr;
}

// ---------------------------------------------------------------------------
// The plug-in property list
// ---------------------------------------------------------------------------

PropertyListInfo NuvraPropertyListInfo() {
  PropertyListInfo info;
  info.kind = FourCC("8BFM");
  info.name = "Nuvra 2...";
  info.category = "Corvane Labs";
  info.versionMajor = 4;
  info.versionMinor = 0;
  info.entryPoint = "PluginMain";
  info.supportedModes = uint16_t(1u << plugInModeGrayScale | 1u << plugInModeRGBColor);
  info.enableInfo =
      "( in (PSHOP_ImageMode, RGBMode, GrayScaleMode, RGB48Mode, Gray16Mode, Gray32Mode, "
      "RGB96Mode) ) && (PSHOP_ImageMode !=  MultichannelMode)";
  info.terminologyClass = kTerminologyEventClass;
  info.terminologyEvent = kTerminologyEventId;
  info.terminologyId = int16_t(kTerminologyResourceId);
  info.terminologyScope = "Corvane Labs Nuvra 2";
  info.hasFilterCases = true;
  for (FilterCaseInfo& c : info.filterCases)
    c = {inStraightData, outStraightData, uint8_t(1u << PIFilterDontCopyToDestinationBit), 0};
  return info;
}

const std::vector<uint8_t>& NuvraPropertyListBytes() {
  static const std::vector<uint8_t> bytes = EncodePropertyList(NuvraPropertyListInfo());
  return bytes;
}

// ---------------------------------------------------------------------------
// The dialog templates
// ---------------------------------------------------------------------------

namespace {

// Templates are laid out in dialog units of their font, MS Sans Serif 8.
constexpr const char* kTemplateFont = "MS Sans Serif";
constexpr int16_t kTemplatePoints = 8;

// The main dialog: sliders with their edit fields and labels in three groups
// at the left, the preview at the top right, the memory-dot ring and the
// buttons below it.
constexpr DialogItemTemplate kMainItems[] = {
    {36, kClassStatic, 45, 13, 40, 11, nullptr},
    {37, kClassStatic, 95, 12, 90, 8, nullptr},
    {86, kClassEdit, 194, 10, 25, 11, ""},
    {56, kClassStatic, 44, 27, 41, 11, nullptr},
    {57, kClassStatic, 95, 26, 90, 8, nullptr},
    {91, kClassEdit, 193, 24, 26, 11, ""},
    {38, kClassStatic, 45, 40, 40, 11, nullptr},
    {39, kClassStatic, 95, 39, 90, 8, nullptr},
    {85, kClassEdit, 194, 37, 25, 11, ""},
    {102, kClassStatic, 44, 53, 41, 11, nullptr},
    {103, kClassStatic, 95, 52, 90, 8, nullptr},
    {104, kClassEdit, 193, 50, 26, 11, ""},
    {151, kClassStatic, 45, 67, 40, 11, nullptr},
    {152, kClassStatic, 95, 66, 90, 8, nullptr},
    {153, kClassEdit, 194, 64, 25, 11, ""},
    {146, kClassStatic, 45, 89, 40, 11, nullptr},
    {147, kClassDropList, 95, 86, 90, 12, nullptr},
    {58, kClassStatic, 44, 106, 41, 11, nullptr},
    {59, kClassStatic, 95, 105, 90, 8, nullptr},
    {92, kClassEdit, 193, 103, 26, 11, ""},
    {62, kClassStatic, 45, 119, 40, 11, nullptr},
    {63, kClassStatic, 95, 118, 90, 8, nullptr},
    {94, kClassEdit, 194, 116, 25, 11, ""},
    {64, kClassStatic, 44, 133, 41, 11, nullptr},
    {65, kClassStatic, 95, 132, 90, 8, nullptr},
    {81, kClassEdit, 193, 130, 26, 11, ""},
    {60, kClassStatic, 45, 147, 40, 11, nullptr},
    {61, kClassStatic, 95, 146, 90, 8, nullptr},
    {93, kClassEdit, 194, 144, 25, 11, ""},
    {54, kClassStatic, 44, 232, 41, 11, nullptr},
    {55, kClassStatic, 95, 231, 90, 8, nullptr},
    {90, kClassEdit, 193, 229, 26, 11, ""},
    {22, kClassStatic, 45, 246, 40, 11, nullptr},
    {12, kClassStatic, 95, 245, 90, 8, nullptr},
    {79, kClassEdit, 194, 243, 25, 11, ""},
    {50, kClassStatic, 44, 259, 41, 11, nullptr},
    {51, kClassStatic, 95, 258, 90, 8, nullptr},
    {83, kClassEdit, 193, 256, 26, 11, ""},
    {70, kClassStatic, 45, 291, 40, 11, nullptr},
    {73, kClassDropList, 95, 288, 90, 12, nullptr},
    {21, kClassIconButton, 190, 289, 11, 11, "&Next"},
    {114, kClassStatic, 45, 188, 40, 11, nullptr},
    {7, kClassOwnerButton, 95, 185, 13, 13, nullptr},
    {150, kClassStatic, 143, 167, 56, 53, nullptr},
    {149, kClassStatic, 105, 190, 34, 11, nullptr},
    {120, kClassOwnerButton, 201, 186, 13, 13, nullptr},
    {43, kClassStatic, 11, 10, 30, 9, nullptr},
    {46, kClassStatic, 11, 88, 30, 9, nullptr},
    {47, kClassStatic, 12, 231, 30, 9, nullptr},
    {35, kClassIconButton, 95, 316, 41, 18, "&Load"},
    {26, kClassIconButton, 146, 316, 41, 18, "&Save"},
    {72, kClassIconButton, 95, 340, 41, 18, "&Dice"},
    {75, kClassIconButton, 146, 340, 41, 18, "&Ecce"},
    {74, kClassIconButton, 95, 365, 41, 18, "&Undo"},
    {98, kClassIconButton, 146, 365, 41, 18, "&Reset"},
    {69, kClassIconButton, 95, 390, 41, 18, "&PSD"},
    {18, kClassFrame, 237, 0, 431, 303, nullptr},
    {33, kClassIconButton, 475, 331, 11, 11, "-"},
    {34, kClassPushButton, 489, 330, 23, 12, "100%"},
    {32, kClassIconButton, 515, 331, 11, 11, "+"},
    {40, kClassIconButton, 652, 330, 11, 11, "&Web"},
    {27, kClassIconButton, 337, 329, 16, 16, "&Info"},
    {76, kClassStatic, 335, 361, 332, 12, nullptr},
    {119, kClassStatic, 236, 330, 64, 61, nullptr},
    {121, kClassStatic, 225, 325, 5, 5, nullptr},
    {122, kClassStatic, 227, 333, 5, 5, nullptr},
    {123, kClassStatic, 227, 341, 5, 5, nullptr},
    {124, kClassStatic, 225, 349, 5, 5, nullptr},
    {125, kClassStatic, 222, 357, 5, 5, nullptr},
    {126, kClassStatic, 219, 365, 5, 5, nullptr},
    {127, kClassStatic, 219, 373, 5, 5, nullptr},
    {128, kClassStatic, 222, 380, 5, 5, nullptr},
    {129, kClassStatic, 226, 387, 5, 5, nullptr},
    {130, kClassStatic, 232, 393, 5, 5, nullptr},
    {131, kClassStatic, 239, 398, 5, 5, nullptr},
    {132, kClassStatic, 247, 404, 5, 5, nullptr},
    {133, kClassStatic, 256, 407, 5, 5, nullptr},
    {134, kClassStatic, 266, 410, 5, 5, nullptr},
    {135, kClassStatic, 276, 410, 5, 5, nullptr},
    {136, kClassStatic, 285, 407, 5, 5, nullptr},
    {137, kClassStatic, 294, 404, 5, 5, nullptr},
    {138, kClassStatic, 302, 398, 5, 5, nullptr},
    {139, kClassStatic, 308, 391, 5, 5, nullptr},
    {140, kClassStatic, 312, 383, 5, 5, nullptr},
    {141, kClassStatic, 315, 374, 5, 5, nullptr},
    {142, kClassStatic, 315, 365, 5, 5, nullptr},
    {143, kClassStatic, 312, 356, 5, 5, nullptr},
    {144, kClassStatic, 308, 348, 5, 5, nullptr},
    {145, kClassStatic, 302, 340, 5, 5, nullptr},
    {25, kClassStatic, 10, 389, 20, 20, nullptr},
    {2, kClassPushButton, 335, 390, 41, 18, "Cancel"},
    {3, kClassDefaultButton, 621, 390, 41, 18, "OK"},
};

// The About box: the logo and the button to the maker's pages.
constexpr DialogItemTemplate kAboutItems[] = {
    {222, kClassFrame, 19, 14, 347, 131, nullptr},
    {2, kClassPushButton, 153, 154, 80, 18, "&Web site"},
};

// The information box: one picture explaining the controls.
constexpr DialogItemTemplate kInfoItems[] = {
    {1, kClassFrame, 7, 13, 484, 277, nullptr},
};

// The panel the open dialog shows beside its own controls for presets.
constexpr DialogItemTemplate kOpenPanelItems[] = {
    {1119, kClassPanelArea, 0, 0, 360, 131, nullptr},
    {123, kClassFrame, 363, 20, 87, 80, nullptr},
};

// The PSD size dialog: the three ways to size the file, then width and height.
constexpr DialogItemTemplate kPsdSizeItems[] = {
    {1001, kClassText, 10, 8, 107, 10, "Size of the PSD file:"},
    {10, kClassRadioButton, 10, 22, 112, 12, "&Same size as the input"},
    {11, kClassRadioButton, 10, 38, 112, 12, "Same &proportions as input"},
    {12, kClassRadioButton, 10, 54, 112, 12, "&Custom size in pixels"},
    {1002, kClassText, 10, 78, 40, 10, "Width:"},
    {3, kClassEdit, 52, 76, 65, 12, ""},
    {1003, kClassText, 10, 96, 40, 10, "Height:"},
    {4, kClassEdit, 52, 94, 65, 12, ""},
    {2, kClassPushButton, 10, 130, 50, 16, "Cancel"},
    {1, kClassDefaultButton, 67, 130, 50, 16, "OK"},
};

// The PSD progress window: what is going on, and how far it is.
constexpr DialogItemTemplate kProgressItems[] = {
    {3, kClassCentredText, 5, 12, 92, 10, "Rendering the image..."},
    {2, kClassCentredText, 5, 28, 92, 10, "0%"},
};

template <size_t N>
constexpr int32_t Count(const DialogItemTemplate (&)[N]) {
  return int32_t(N);
}

constexpr DialogTemplate kTemplates[] = {
    {"DISSOLVESANSPARAM", 671, 424, "Nuvra 2.06", kTemplateFont, kTemplatePoints, kMainItems,
     Count(kMainItems)},
    {"ABOUTBOX", 386, 185, "About", kTemplateFont, kTemplatePoints, kAboutItems,
     Count(kAboutItems)},
    {"KESTO_INFO_BOX", 499, 303, "Information", kTemplateFont, kTemplatePoints, kInfoItems,
     Count(kInfoItems)},
    {"FANCY_OPEN4", 453, 131, "", kTemplateFont, kTemplatePoints, kOpenPanelItems,
     Count(kOpenPanelItems)},
    {"CHOOSEPSDWITHSIZE", 127, 158, "PSD file", kTemplateFont, kTemplatePoints, kPsdSizeItems,
     Count(kPsdSizeItems)},
    {"MONDO_PROGRESS", 102, 50, "Nuvra", kTemplateFont, kTemplatePoints, kProgressItems,
     Count(kProgressItems)},
};

const DialogTemplate* const kTemplateList[] = {&kTemplates[0], &kTemplates[1], &kTemplates[2],
                                               &kTemplates[3], &kTemplates[4], &kTemplates[5]};

}  // namespace

const DialogTemplate* const* DialogTemplates(int32_t* count) {
  if (count) *count = int32_t(sizeof(kTemplateList) / sizeof(kTemplateList[0]));
  return kTemplateList;
}

const DialogTemplate* FindDialogTemplate(const char* name) {
  if (!name) return nullptr;
  for (const DialogTemplate* t : kTemplateList)
    if (std::strcmp(t->name, name) == 0) return t;
  return nullptr;
}

// ---------------------------------------------------------------------------
// The dialog's pictures, icons and cursors
// ---------------------------------------------------------------------------

namespace {

bool IsPictureType(uint32 type) {
  return type == kJpegResourceType || type == kBitmapResourceType || type == kIconResourceType ||
         type == kCursorResourceType;
}

}  // namespace

const PluginResource* FindPictureResource(uint32 type, int32 id) {
  // Found through the plug-in's own table, so a caller sees exactly what the host sees.
  return IsPictureType(type) ? FindResource(type, id) : nullptr;
}

CursorHotSpot CursorHotSpotOf(int32 id) {
  size_t count = 0;
  const EncodedPicture* pictures = EncodedPictures(&count);
  for (size_t i = 0; i < count; ++i)
    if (pictures[i].type == kCursorResourceType && pictures[i].id == id) return {pictures[i].hotX, pictures[i].hotY};
  return {};
}
