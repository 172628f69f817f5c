// The filter plug-in host interface: the records and callback tables that a
// host hands to a filter plug-in. Field and type names follow the published
// filter standard; the layout is our own (plain C structs, natural alignment),
// shared by the plug-in and the host program, which are built by one compiler.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

using int8 = int8_t;
using int16 = int16_t;
using int32 = int32_t;
using uint8 = uint8_t;
using uint16 = uint16_t;
using uint32 = uint32_t;
using Boolean = uint8_t;
using OSErr = int16_t;
using Ptr = char*;
using BufferID = struct BufferOpaque*;
using PIDescriptorHandle = struct DescriptorOpaque*;
using PIReadDescriptor = struct ReadDescriptorOpaque*;
using PIWriteDescriptor = struct WriteDescriptorOpaque*;
using DescriptorKeyID = uint32_t;
using DescType = uint32_t;
using DescEnum = uint32_t;
using DescriptorKeyIDArray = const DescriptorKeyID*;  // zero-terminated

// A host handle: an opaque relocatable block, locked to get a pointer.
using Handle = struct HandleOpaque*;

// Four-character codes read as big-endian 32-bit values ("8BFM").
constexpr uint32_t FourCC(const char (&s)[5]) {
  return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) |
         (uint32_t(uint8_t(s[2])) << 8) | uint32_t(uint8_t(s[3]));
}

// Value types of scripting descriptors.
constexpr DescType typeInteger = FourCC("long");
constexpr DescType typeFloat = FourCC("doub");
constexpr DescType typeUnitFloat = FourCC("UntF");
constexpr DescType typeBoolean = FourCC("bool");
constexpr DescType typeEnumerated = FourCC("enum");
constexpr DescType typeChar = FourCC("TEXT");
constexpr DescType typeAlias = FourCC("alis");

// Selectors of PluginMain.
enum : int16_t {
  filterSelectorAbout = 0,
  filterSelectorParameters = 1,
  filterSelectorPrepare = 2,
  filterSelectorStart = 3,
  filterSelectorContinue = 4,
  filterSelectorFinish = 5,
};

// Result codes.
enum : int16_t {
  noErr = 0,
  userCanceledErr = -128,
  memFullErr = -108,
  writErr = -20,
  filterBadParameters = -30100,
};

// Image modes.
enum : int16_t {
  plugInModeBitmap = 0,
  plugInModeGrayScale = 1,
  plugInModeIndexedColor = 2,
  plugInModeRGBColor = 3,
  plugInModeCMYKColor = 4,
  plugInModeHSLColor = 5,
  plugInModeHSBColor = 6,
  plugInModeMultichannel = 7,
  plugInModeDuotone = 8,
  plugInModeLabColor = 9,
  plugInModeGray16 = 10,
  plugInModeRGB48 = 11,
  plugInModeLab48 = 12,
  plugInModeCMYK64 = 13,
  plugInModeDeepMultichannel = 14,
  plugInModeDuotone16 = 15,
  plugInModeRGB96 = 16,
  plugInModeGray32 = 17,
};

// Filter cases (which kind of layer is being filtered).
enum : int16_t {
  filterCaseUnsupported = -1,
  filterCaseFlatImageNoSelection = 1,
  filterCaseFlatImageWithSelection = 2,
  filterCaseFloatingSelection = 3,
  filterCaseEditableTransparencyNoSelection = 4,
  filterCaseEditableTransparencyWithSelection = 5,
  filterCaseProtectedTransparencyNoSelection = 6,
  filterCaseProtectedTransparencyWithSelection = 7,
};

// Play and record modes of a scripting descriptor.
enum : int32_t {
  plugInDialogDontDisplay = 0,
  plugInDialogDisplay = 1,
  plugInDialogSilent = 2,
};
enum : int32_t {
  plugInDialogOptional = 0,
  plugInDialogRequired = 1,
  plugInDialogNone = 2,
};

struct Point {  // 16-bit point, vertical first
  int16 v, h;
};
struct VPoint {  // 32-bit point
  int32 v, h;
};
struct Rect {  // 16-bit rectangle
  int16 top, left, bottom, right;
};
struct VRect {  // 32-bit rectangle
  int32 top, left, bottom, right;
};
struct RGBColor {
  uint16 red, green, blue;
};

using TestAbortProc = Boolean (*)();
using ProgressProc = void (*)(int32 done, int32 total);
using AdvanceStateProc = OSErr (*)();

// Handle callbacks.
using NewPIHandleProc = Handle (*)(int32 size);
using DisposePIHandleProc = void (*)(Handle h);
using GetPIHandleSizeProc = int32 (*)(Handle h);
using SetPIHandleSizeProc = OSErr (*)(Handle h, int32 newSize);
using LockPIHandleProc = Ptr (*)(Handle h, Boolean moveHigh);
using UnlockPIHandleProc = void (*)(Handle h);
using RecoverSpaceProc = void (*)(int32 size);
using DisposeRegularHandleProc = void (*)(Handle h);

struct HandleProcs {
  int16 handleProcsVersion;
  int16 numHandleProcs;
  NewPIHandleProc newProc;
  DisposePIHandleProc disposeProc;
  GetPIHandleSizeProc getSizeProc;
  SetPIHandleSizeProc setSizeProc;
  LockPIHandleProc lockProc;
  UnlockPIHandleProc unlockProc;
  RecoverSpaceProc recoverSpaceProc;
  DisposeRegularHandleProc disposeRegularHandleProc;
};

// Buffer callbacks.
using AllocateBufferProc = OSErr (*)(int32 size, BufferID* bufferID);
using LockBufferProc = Ptr (*)(BufferID bufferID, Boolean moveHigh);
using UnlockBufferProc = void (*)(BufferID bufferID);
using FreeBufferProc = void (*)(BufferID bufferID);
using BufferSpaceProc = int32 (*)();

struct BufferProcs {
  int16 bufferProcsVersion;  // 2
  int16 numBufferProcs;      // at least 6 (five procs plus reserve)
  AllocateBufferProc allocateProc;
  LockBufferProc lockProc;
  UnlockBufferProc unlockProc;
  FreeBufferProc freeProc;
  BufferSpaceProc spaceProc;
  void* reserveProc;
  void* allocateProc64;
  void* spaceProc64;
};
constexpr int16 kCurrentBufferProcsVersion = 2;

// Pixel display: an interleaved or planar pixel map shown in a window.
struct PSPixelMap {
  int32 version;
  VRect bounds;
  int32 imageMode;
  int32 rowBytes;
  int32 colBytes;
  int32 planeBytes;
  void* baseAddr;
  void* mat;
  void* masks;
  int32 maskPhaseRow;
  int32 maskPhaseCol;
};
using DisplayPixelsProc = OSErr (*)(const PSPixelMap* source, const VRect* srcRect,
                                    int32 dstRow, int32 dstCol, void* platformContext);

// What displayPixels receives as its platform context: where the plug-in
// wants the pixels drawn. The host turns the pixel map into rows of 24-bit
// B, G, R pixels (top row first, rows padded to a multiple of 4 bytes) and
// hands them to drawRows with the destination's top left corner.
struct PlatformDrawContext {
  int32 version;  // kPlatformDrawContextVersion
  void* target;   // the plug-in's drawing context
  void (*drawRows)(void* target, const uint8* rows, int32 width, int32 height, int32 rowBytes,
                   int32 x, int32 y);
};
constexpr int32 kPlatformDrawContextVersion = 1;

// Colour services: the host's colour picker.
enum : int16 {
  plugIncolorServicesChooseColor = 0,
  plugIncolorServicesConvertColor = 1,
};
// Colour spaces of colour services.
enum : int16 {
  plugIncolorServicesRGBSpace = 0,
  plugIncolorServicesChosenSpace = -1,
};
struct ColorServicesInfo {
  int32 infoSize;
  int16 selector;
  int16 sourceSpace;
  int16 resultSpace;
  Boolean resultGamutInfoValid;
  Boolean resultInGamut;
  void* reservedSourceSpaceInfo;
  void* reservedResultSpaceInfo;
  int16 colorComponents[4];
  void* reserved;
  const char* pickerPrompt;  // NUL-terminated
};
using ColorServicesProc = OSErr (*)(ColorServicesInfo* info);

// Scripting descriptors, read side.
using OpenReadDescriptorProc = PIReadDescriptor (*)(PIDescriptorHandle, DescriptorKeyIDArray);
using CloseReadDescriptorProc = OSErr (*)(PIReadDescriptor);
using GetKeyProc = Boolean (*)(PIReadDescriptor, DescriptorKeyID* key, DescType* type, int32* flags);
using GetIntegerProc = OSErr (*)(PIReadDescriptor, int32* value);
using GetFloatProc = OSErr (*)(PIReadDescriptor, double* value);
using GetUnitFloatProc = OSErr (*)(PIReadDescriptor, uint32* unit, double* value);
using GetBooleanProc = OSErr (*)(PIReadDescriptor, Boolean* value);
using GetEnumeratedProc = OSErr (*)(PIReadDescriptor, DescEnum* value);
using GetGenericReadProc = OSErr (*)(PIReadDescriptor, void*);

struct ReadDescriptorProcs {
  int16 readDescriptorProcsVersion;  // 0
  int16 numReadDescriptorProcs;      // 18
  OpenReadDescriptorProc openReadDescriptorProc;
  CloseReadDescriptorProc closeReadDescriptorProc;
  GetKeyProc getKeyProc;
  GetIntegerProc getIntegerProc;
  GetFloatProc getFloatProc;
  GetUnitFloatProc getUnitFloatProc;
  GetBooleanProc getBooleanProc;
  GetGenericReadProc getTextProc;
  GetGenericReadProc getAliasProc;
  GetEnumeratedProc getEnumeratedProc;
  GetGenericReadProc getClassProc;
  GetGenericReadProc getSimpleReferenceProc;
  GetGenericReadProc getObjectProc;
  GetGenericReadProc getCountProc;
  GetGenericReadProc getStringProc;
  GetGenericReadProc getPinnedIntegerProc;
  GetGenericReadProc getPinnedFloatProc;
  GetGenericReadProc getPinnedUnitFloatProc;
};
constexpr int16 kCurrentReadDescriptorProcsVersion = 0;
constexpr int16 kCurrentReadDescriptorProcsCount = 18;

// Scripting descriptors, write side.
using OpenWriteDescriptorProc = PIWriteDescriptor (*)();
using CloseWriteDescriptorProc = OSErr (*)(PIWriteDescriptor, PIDescriptorHandle* newDescriptor);
using PutIntegerProc = OSErr (*)(PIWriteDescriptor, DescriptorKeyID, int32);
using PutFloatProc = OSErr (*)(PIWriteDescriptor, DescriptorKeyID, const double*);
using PutUnitFloatProc = OSErr (*)(PIWriteDescriptor, DescriptorKeyID, uint32 unit, const double*);
using PutBooleanProc = OSErr (*)(PIWriteDescriptor, DescriptorKeyID, Boolean);
using PutEnumeratedProc = OSErr (*)(PIWriteDescriptor, DescriptorKeyID, DescType type, DescEnum value);
using PutGenericWriteProc = OSErr (*)(PIWriteDescriptor, DescriptorKeyID, const void*);

struct WriteDescriptorProcs {
  int16 writeDescriptorProcsVersion;  // 0
  int16 numWriteDescriptorProcs;      // 16
  OpenWriteDescriptorProc openWriteDescriptorProc;
  CloseWriteDescriptorProc closeWriteDescriptorProc;
  PutIntegerProc putIntegerProc;
  PutFloatProc putFloatProc;
  PutUnitFloatProc putUnitFloatProc;
  PutBooleanProc putBooleanProc;
  PutGenericWriteProc putTextProc;
  PutGenericWriteProc putAliasProc;
  PutEnumeratedProc putEnumeratedProc;
  PutGenericWriteProc putClassProc;
  PutGenericWriteProc putSimpleReferenceProc;
  PutGenericWriteProc putObjectProc;
  PutGenericWriteProc putCountProc;
  PutGenericWriteProc putStringProc;
  PutGenericWriteProc putScopedClassProc;
  PutGenericWriteProc putScopedObjectProc;
};
constexpr int16 kCurrentWriteDescriptorProcsVersion = 0;
constexpr int16 kCurrentWriteDescriptorProcsCount = 16;

struct PIDescriptorParameters {
  int16 descriptorParametersVersion;  // 0
  int32 playInfo;                     // plugInDialog{DontDisplay,Display,Silent}
  int32 recordInfo;                   // plugInDialog{Optional,Required,None}
  PIDescriptorHandle descriptor;
  WriteDescriptorProcs* writeDescriptorProcs;
  ReadDescriptorProcs* readDescriptorProcs;
};

// 32-bit coordinates for documents larger than 30000 pixels.
struct BigDocumentStruct {
  int32 PluginUsing32BitCoordinates;
  VPoint imageSize32;
  VRect filterRect32;
  VRect inRect32;
  VRect outRect32;
  VRect maskRect32;
  VPoint floatCoord32;
  VPoint wholeSize32;
};

// Platform data: the host's main window.
struct PlatformData {
  intptr_t hwnd;
};

// The host's basic suite table (opaque to the filter).
struct SPBasicSuite;

struct FilterRecord {
  int32 serialNumber;
  TestAbortProc abortProc;
  ProgressProc progressProc;
  Handle parameters;

  Point imageSize;
  int16 planes;
  Rect filterRect;
  RGBColor background;
  RGBColor foreground;

  int32 maxSpace;
  int32 bufferSpace;

  Rect inRect;
  int16 inLoPlane;
  int16 inHiPlane;
  Rect outRect;
  int16 outLoPlane;
  int16 outHiPlane;

  void* inData;
  int32 inRowBytes;
  void* outData;
  int32 outRowBytes;

  Boolean isFloating;
  Boolean haveMask;
  Boolean autoMask;
  Rect maskRect;
  void* maskData;
  int32 maskRowBytes;

  uint8 backColor[4];
  uint8 foreColor[4];
  uint32 hostSig;
  void* hostProc;
  int16 imageMode;
  int32 imageHRes;  // 16.16 fixed
  int32 imageVRes;
  Point floatCoord;
  Point wholeSize;

  void* platformData;  // PlatformData*
  BufferProcs* bufferProcs;
  void* resourceProcs;
  void* processEvent;
  DisplayPixelsProc displayPixels;
  HandleProcs* handleProcs;

  Boolean supportsDummyChannels;
  Boolean supportsAlternateLayouts;
  int16 wantLayout;
  int16 filterCase;
  int16 dummyPlaneValue;
  void* premiereHook;
  AdvanceStateProc advanceState;

  Boolean supportsAbsolute;
  Boolean wantsAbsolute;
  void* getPropertyObsolete;
  Boolean cannotUndo;
  Boolean supportsPadding;
  int16 inputPadding;
  int16 outputPadding;
  int16 maskPadding;
  char samplingSupport;  // 0 none, 1 integral, 2 fractional
  char reservedByte;
  int32 inputRate;  // 16.16 fixed
  int32 maskRate;
  ColorServicesProc colorServices;

  int16 inLayerPlanes;
  int16 inTransparencyMask;
  int16 inLayerMasks;
  int16 inInvertedLayerMasks;
  int16 inNonLayerPlanes;
  int16 outLayerPlanes;
  int16 outTransparencyMask;
  int16 outLayerMasks;
  int16 outInvertedLayerMasks;
  int16 outNonLayerPlanes;

  int16 inPreDummyPlanes;
  int16 inPostDummyPlanes;
  int16 outPreDummyPlanes;
  int16 outPostDummyPlanes;

  int32 inColumnBytes;
  int32 inPlaneBytes;
  int32 outColumnBytes;
  int32 outPlaneBytes;

  PIDescriptorParameters* descriptorParameters;
  void* errorString;
  SPBasicSuite* sSPBasic;
  void* plugInRef;
  int32 depth;  // 8, 16 or 32 bits per channel

  Handle iCCprofileData;
  int32 iCCprofileSize;
  int32 canUseICCProfiles;

  BigDocumentStruct* bigDocumentData;
};
using FilterRecordPtr = FilterRecord*;

struct AboutRecord {
  void* platformData;
  SPBasicSuite* sSPBasic;
  void* plugInRef;
};

// The plug-in's single exported entry point.
using PluginMainProc = void (*)(int16 selector, void* record, intptr_t* data, int16* result);

// The plug-in's resources as data: the host asks for one by type and id.
struct PluginResource {
  uint32 type;  // FourCC: 'PiPL', 'aete', 'DLOG', 'PICT', ...
  int32 id;
  const char* name;  // template name for dialogs, else null
  const void* data;
  size_t size;
};
// Exported as "PluginResources": the table and its entry count.
using PluginResourcesProc = const PluginResource* (*)(int32* count);

}  // extern "C"
