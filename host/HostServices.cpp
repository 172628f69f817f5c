#include "host/HostServices.h"

#include <cstdlib>

#include "host/PluginGlobals.h"
#include "host/PluginMain.h"

namespace {

bool Uses32BitCoordinates() {
  return gFilterRecord && gFilterRecord->bigDocumentData &&
         gFilterRecord->bigDocumentData->PluginUsing32BitCoordinates != 0;
}

IRect Widen(const Rect& r) { return {r.top, r.left, r.bottom, r.right}; }
IRect Widen(const VRect& r) { return {r.top, r.left, r.bottom, r.right}; }
Rect Narrow(const IRect& r) {
  return {int16_t(r.top), int16_t(r.left), int16_t(r.bottom), int16_t(r.right)};
}
VRect ToVRect(const IRect& r) { return {r.top, r.left, r.bottom, r.right}; }

IRect GetRect(Rect FilterRecord::*small, VRect BigDocumentStruct::*big) {
  if (!gFilterRecord) return {0, 0, 0, 0};
  if (Uses32BitCoordinates()) return Widen(gFilterRecord->bigDocumentData->*big);
  return Widen(gFilterRecord->*small);
}

void SetRect(Rect FilterRecord::*small, VRect BigDocumentStruct::*big, const IRect& r) {
  if (!gFilterRecord) return;
  if (Uses32BitCoordinates())
    gFilterRecord->bigDocumentData->*big = ToVRect(r);
  else
    gFilterRecord->*small = Narrow(r);
}

}  // namespace

IRect GetFilterRect() { return GetRect(&FilterRecord::filterRect, &BigDocumentStruct::filterRect32); }
IRect GetInRect() { return GetRect(&FilterRecord::inRect, &BigDocumentStruct::inRect32); }
IRect GetOutRect() { return GetRect(&FilterRecord::outRect, &BigDocumentStruct::outRect32); }
IRect GetMaskRect() { return GetRect(&FilterRecord::maskRect, &BigDocumentStruct::maskRect32); }
void SetInRect(const IRect& r) { SetRect(&FilterRecord::inRect, &BigDocumentStruct::inRect32, r); }
void SetOutRect(const IRect& r) { SetRect(&FilterRecord::outRect, &BigDocumentStruct::outRect32, r); }
void SetMaskRect(const IRect& r) {
  SetRect(&FilterRecord::maskRect, &BigDocumentStruct::maskRect32, r);
}

VPoint GetFloatCoord() {
  if (!gFilterRecord) return {0, 0};
  if (Uses32BitCoordinates()) return gFilterRecord->bigDocumentData->floatCoord32;
  return {gFilterRecord->floatCoord.v, gFilterRecord->floatCoord.h};
}

void RequestHostRect(IRect r) {
  if (!gFilterRecord) return;
  int32_t s = gParams && gParams->previewScale > 1 ? gParams->previewScale : 1;
  int32_t panX = gParams ? gParams->panX : 0;
  int32_t panY = gParams ? gParams->panY : 0;
  VPoint f = GetFloatCoord();
  int32_t dv = f.v / s + panY / s;
  int32_t dh = f.h / s + panX / s;
  r.top += dv;
  r.bottom += dv;
  r.left += dh;
  r.right += dh;
  SetInRect(r);
  SetOutRect(r);
  if (gFilterRecord->haveMask) SetMaskRect(r);
  FilterRecord& fr = *gFilterRecord;
  fr.outLoPlane = 0;
  fr.outHiPlane = int16_t(fr.planes - 1);
  fr.inHiPlane = int16_t(fr.planes - 1);
  fr.inLoPlane = 0;
  fr.inputRate = s * 65536;
  fr.maskRate = s * 65536;
  fr.inputPadding = fr.outputPadding = fr.maskPadding = -1;
  fr.inPreDummyPlanes = fr.inPostDummyPlanes = 0;
  fr.outPreDummyPlanes = fr.outPostDummyPlanes = 0;
  fr.autoMask = 0;
}

OSErr AdvanceHostState() {
  if (!gFilterRecord || !gFilterRecord->advanceState) return filterBadParameters;
  return gFilterRecord->advanceState();
}

bool HostBuffersUsable() {
  if (!gFilterRecord) return false;
  const BufferProcs* b = gFilterRecord->bufferProcs;
  return b && b->bufferProcsVersion == kCurrentBufferProcsVersion && b->numBufferProcs >= 6 &&
         b->allocateProc && b->lockProc && b->unlockProc && b->freeProc && b->spaceProc;
}

OSErr AllocateHostBuffer(int32_t size, BufferID* id) {
  if (id) *id = nullptr;
  if (!id || !HostBuffersUsable()) return memFullErr;
  OSErr err = gFilterRecord->bufferProcs->allocateProc(size, id);
  if (err != noErr) *id = nullptr;
  return err;
}

void* LockHostBuffer(BufferID id, bool moveHigh) {
  if (!id || !HostBuffersUsable()) return nullptr;
  return gFilterRecord->bufferProcs->lockProc(id, moveHigh ? 1 : 0);
}

void UnlockHostBuffer(BufferID id) {
  if (id && HostBuffersUsable()) gFilterRecord->bufferProcs->unlockProc(id);
}

void FreeHostBuffer(BufferID id) {
  if (id && HostBuffersUsable()) gFilterRecord->bufferProcs->freeProc(id);
}

void ReleaseBuffer(void* pointer, BufferID id) {
  if (id) {
    UnlockHostBuffer(id);
    FreeHostBuffer(id);
  } else {
    std::free(pointer);
  }
}

void HostProgress(int32_t done, int32_t total) {
  if (gFilterRecord && gFilterRecord->progressProc) gFilterRecord->progressProc(done, total);
}

bool HostAbort() {
  return gFilterRecord && gFilterRecord->abortProc && gFilterRecord->abortProc() != 0;
}

bool IsPaintShopPro() {
  if (!gFilterRecord) return false;
  uint32_t sig = gFilterRecord->hostSig;
  return sig == FourCC("PSP8") || sig == FourCC("PSP9");
}
