#include "render/RenderDrivers.h"

#include <cstdlib>
#include <ctime>

#include "host/HostServices.h"
#include "host/PluginGlobals.h"
#include "host/PluginMain.h"
#include "imaging/HostPixels.h"
#include "imaging/MipBuild.h"
#include "imaging/Noise.h"
#include "imaging/TiledImage.h"
#include "render/HostBuffers.h"
#include "render/JobKinds.h"
#include "render/JobRunner.h"
#include "render/WorkingBuffers.h"
#include "settings/ParamBlock.h"
#include "water/TileJob.h"

// -----------------------------------------------------------------------------
// The render drivers
// -----------------------------------------------------------------------------

namespace {

// What a render changes and puts back: the view, the host's rectangles and
// the look.
struct SavedView {
  int32_t panX, panY, previewScale, renderTarget;
  IRect in, out, mask;
};

SavedView SaveView(const ParamBlock& p) {
  return {p.panX, p.panY, p.previewScale, p.renderTarget, GetInRect(), GetOutRect(), GetMaskRect()};
}

void RestoreHostRects(const SavedView& v) {
  SetInRect(v.in);
  SetOutRect(v.out);
  SetMaskRect(v.mask);
}

bool HostCanPreview() {
  const FilterRecord* fr = gFilterRecord;
  return fr && fr->advanceState && fr->displayPixels && fr->samplingSupport != 0;
}

void RunRenderBatch() {
  PrepareRender();
  RunJobs(kJobRender, nullptr);
}

// Images whose pixels and levels are laid out alike.
bool SameLayout(const TiledImage& a, const TiledImage& b) {
  return a.width[0] == b.width[0] && a.height[0] == b.height[0] && a.format == b.format &&
         a.edgeMode == b.edgeMode && a.mipFilter == b.mipFilter;
}

// An offline render into `image` can read the main source image itself when
// copying one into the other is a plain copy of the same pixels and levels.
bool ReadsSourceImage(const TiledImage& source, const TiledImage& image) {
  return source.tiles && SameLayout(source, image);
}

}  // namespace

bool PrepareOfflineSource(const TiledImage* image) {
  if (!gGlobals || !gGlobals->workingBlock || !image) return false;
  PluginGlobals& g = *gGlobals;
  WorkingBlock& block = *g.workingBlock;
  if (ReadsSourceImage(g.sourceImage, *image)) {
    ReleaseOfflineSource();
    return true;
  }
  if (block.offlineSource && SameLayout(*block.offlineSource, *image)) return true;
  ReleaseOfflineSource();
  TiledImage* copy = CreateTiledImage(&g, image->width[0], image->height[0], image->format);
  if (!copy) return false;
  copy->edgeMode = image->edgeMode;
  copy->mipFilter = image->mipFilter;
  block.offlineSource = copy;
  return true;
}

void ReleaseOfflineSource() {
  if (!gGlobals || !gGlobals->workingBlock) return;
  DestroyTiledImage(gGlobals->workingBlock->offlineSource);
  gGlobals->workingBlock->offlineSource = nullptr;
}

void SetPreviewRects(int32_t s) {
  if (!gParams || !gGlobals) return;
  ParamBlock& p = *gParams;
  PluginGlobals& g = *gGlobals;
  if (!HostCanPreview()) {
    p.previewScale = 1;
    s = 1;
  }
  if (s < 1) s = 1;
  const IRect f = GetFilterRect();
  IRect r = {f.top / s, f.left / s, f.bottom / s, f.right / s};
  const int32_t paneHeight = g.previewPane.bottom - g.previewPane.top;
  const int32_t paneWidth = g.previewPane.right - g.previewPane.left;
  if (r.bottom - r.top > paneHeight) r.bottom = r.top + paneHeight;
  if (r.right - r.left > paneWidth) r.right = r.left + paneWidth;
  if (GetResult() != noErr) return;
  p.previewScale = s;
  g.previewRect = r;
  gWorkingRect = r;
  UpdateWorkingSize(g);
  g.previewWidth = r.right - r.left > 0 ? r.right - r.left : 0;
  g.previewHeight = r.bottom - r.top > 0 ? r.bottom - r.top : 0;
  g.previewPixels = g.previewWidth * g.previewHeight;
}

void SetupRenderRects(int32_t s) {
  if (!gParams || !gGlobals || !gFilterRecord) return;
  gParams->previewScale = s;
  UpdateWorkingSize(*gGlobals);
  SetInRect(gWorkingRect);
  SetOutRect(gWorkingRect);
  FilterRecord& fr = *gFilterRecord;
  if (fr.haveMask && gParams->sourceLoaded) {
    SetMaskRect(gWorkingRect);
  } else {
    const IRect f = GetFilterRect();
    SetMaskRect({f.top, f.left, f.top + 1, f.left + 1});
  }
  fr.inLoPlane = 0;
  fr.inHiPlane = int16_t(fr.planes - 1);
  fr.outLoPlane = 0;
  fr.outHiPlane = int16_t(fr.planes - 1);
  fr.inputPadding = fr.outputPadding = fr.maskPadding = -1;
  fr.inputRate = s * 65536;
  fr.maskRate = s * 65536;
}

void StartProgress() {
  if (!gParams || !gGlobals) return;
  ParamBlock& p = *gParams;
  p.progressPasses = 1;
  if (p.renderTarget == kTargetHostImage) {
    HostProgress(2, 100);
    gBatch.lastProgressTime = int64_t(std::time(nullptr)) - 1;
  }
  p.previewScale = 1;
  p.progressPass = p.progressPasses < 1 ? p.progressPasses : 1;
  UpdateWorkingSize(*gGlobals);
  p.panX = p.panY = 0;
}

void PrepareRender() {
  GrowRowBuffer();
  if (gParams) PrepareNoise(gParams->randomSeed);
}

void PrepareNoise(int32_t seed) {
  if (gGlobals && gGlobals->workingBlock) PrepareNoise(gGlobals->workingBlock->noise, seed);
}

void LoadSourceImage() {
  if (!gParams || !gGlobals) return;
  ParamBlock& p = *gParams;
  PluginGlobals& g = *gGlobals;
  if (p.sourceLoaded) return;
  const IRect f = GetFilterRect();
  FreeTiles(&g.sourceImage);
  if (!InitTiledImage(&g.sourceImage, f.right - f.left, f.bottom - f.top, HostWorkingFormat(),
                      EdgeClamp)) {
    SetResult(kNoSourceImage);
    return;
  }
  g.loadingFullTiles = 1;
  LoadHostImage(g.sourceImage);
  const bool loaded = g.loadingFullTiles != 0;
  g.loadingFullTiles = 0;
  if (!loaded) return;  // the host failed; the next render tries again
  if (g.sourceImage.edgeMode != EdgeNoMips) BuildMipLevels(&g.sourceImage, BuildLevelOnPool);
  p.sourceLoaded = 1;
  SetPreviewRects(p.previewScale);
}

void RenderWater(RenderTargetKind t) {
  if (!gParams || !gGlobals) return;
  ParamBlock& p = *gParams;
  PluginGlobals& g = *gGlobals;
  p.renderTarget = t;
  LoadSourceImage();

  const SavedView view = SaveView(p);
  ParamBlock snapshot;
  CopyLook(&snapshot, false);

  const IRect savedRect = gWorkingRect;
  if (t == kTargetHostImage) {
    gWorkingRect = GetFilterRect();
    p.previewScale = 1;
    SetupRenderRects(1);
    if (g.workingBlock) g.workingBlock->renderOutput = nullptr;
    StartProgress();
  } else {
    gWorkingRect = g.previewRect;
    SetupRenderRects(p.previewScale);
  }

  RunRenderBatch();

  gWorkingRect = savedRect;
  p.progressPass = -1;
  p.panX = view.panX;
  p.panY = view.panY;
  p.renderTarget = t;
  RestoreHostRects(view);
  p.previewScale = view.previewScale;
  if (t == kTargetPreview) SetPreviewRects(p.previewScale);
  CopyLook(&snapshot, true);
}

bool RenderOffline(TiledImage* image) {
  if (!gParams || !gGlobals || !image) return false;
  ParamBlock& p = *gParams;
  PluginGlobals& g = *gGlobals;
  WorkingBlock* block = g.workingBlock;

  // The jobs sample the reflection and read the picture beneath the water
  // while finished tiles are composited into `image`, so they read a picture
  // nothing writes during the batch: the source image itself when `image`
  // is a plain copy of it, else a copy resampled to the image's size.
  if (!PrepareOfflineSource(image)) {
    CopyImage(&g.sourceImage, image, BuildLevelOnPool);  // the picture, without water
    return false;
  }
  TiledImage* picture = block->offlineSource;
  if (picture) {
    CopyImage(&g.sourceImage, picture, BuildLevelOnPool);
    CopyTiles(picture, image);
  } else {
    picture = &g.sourceImage;
    CopyTiles(picture, image);
  }

  const SavedView view = SaveView(p);
  ParamBlock snapshot;
  CopyLook(&snapshot, false);

  const IRect savedRect = gWorkingRect;
  gWorkingRect = {0, 0, image->height[0], image->width[0]};
  StartProgress();
  p.renderTarget = kTargetOfflineImage;
  block->renderOutput = image;
  block->renderSource = picture;

  RunRenderBatch();

  block->renderSource = nullptr;
  ReleaseOfflineSource();
  p.progressPass = -1;
  gWorkingRect = savedRect;
  p.panX = view.panX;
  p.panY = view.panY;
  p.renderTarget = view.renderTarget;
  RestoreHostRects(view);
  p.previewScale = view.previewScale;
  if (p.renderTarget == kTargetPreview) SetPreviewRects(p.previewScale);
  CopyLook(&snapshot, true);
  return true;
}

void FinalRender() { RenderWater(kTargetHostImage); }

void RenderPreview() {
  if (!gParams || !gGlobals || !gFilterRecord) return;
  PluginGlobals& g = *gGlobals;
  ShowWaitCursor();
  g.busy = 1;
  SetPreviewRects(gParams->previewScale);

  std::free(g.previewBuffer);
  g.previewBuffer = nullptr;
  g.previewBufferSize = 0;
  const int32_t planes = gFilterRecord->planes;
  const int64_t bytes = int64_t(planes) * g.previewPixels;
  if (bytes > 0 && bytes <= INT32_MAX) {
    g.previewBuffer = static_cast<uint8_t*>(std::calloc(size_t(bytes), 1));
    if (g.previewBuffer) g.previewBufferSize = int32_t(bytes);
  }
  g.previewPlanes = planes;

  RenderWater(kTargetPreview);

  if (g.busy) {
    ShowArrowCursor();
    g.busy = 0;
  }
}

// -----------------------------------------------------------------------------
// The preview cursor
// -----------------------------------------------------------------------------

namespace {
void (*gWait)() = nullptr;
void (*gArrow)() = nullptr;
}  // namespace

void SetPreviewCursorHooks(void (*wait)(), void (*arrow)()) {
  gWait = wait;
  gArrow = arrow;
}

void ShowWaitCursor() {
  if (gWait) gWait();
}
void ShowArrowCursor() {
  if (gArrow) gArrow();
}
