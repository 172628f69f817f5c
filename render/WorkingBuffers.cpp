#include "render/WorkingBuffers.h"

#include <cstdlib>
#include <cstring>

#include "host/HostServices.h"
#include "host/PluginGlobals.h"
#include "host/PluginMain.h"
#include "imaging/Sampling.h"
#include "imaging/TiledImage.h"
#include "water/PixelRecord.h"

namespace {

constexpr int32_t kRingImageSize = 100;
constexpr int32_t kThumbnailSize = 128;
constexpr int64_t kRowRecordBytes = kPixelRecordBytes;

// An image record with no tiles, owned by the working state.
void EmptyImageRecord(TiledImage& image, PluginGlobals* owner) {
  std::memset(static_cast<void*>(&image), 0, sizeof image);
  image.owner = owner;
  CopyFilterTables(&image.filterTables);
}

// Frees an embedded image's tiles and leaves the record empty.
void ReleaseImage(TiledImage& image) {
  PluginGlobals* owner = image.owner;
  FreeTiles(&image);
  std::memset(static_cast<void*>(&image), 0, sizeof image);
  image.owner = owner;
}

}  // namespace

bool AllocateWorkingBuffers() {
  if (!gGlobals) return false;
  PluginGlobals& g = *gGlobals;
  EmptyImageRecord(g.sourceImage, &g);
  EmptyImageRecord(g.thumbnailImage, &g);
  g.previewBuffer = nullptr;
  g.previewBufferSize = 0;
  g.workingBlock = nullptr;

  if (g.rowBufferSize < 4 * kRowRecordBytes) g.rowBufferSize = 4 * kRowRecordBytes;
  g.rowBuffer = static_cast<uint8_t*>(std::calloc(size_t(g.rowBufferSize), 1));
  for (int i = 0; i < 3; ++i) {
    if (g.scratchSize[i] < 16) g.scratchSize[i] = 16;
    g.scratch[i] = static_cast<uint8_t*>(std::calloc(size_t(g.scratchSize[i]), 1));
  }
  g.workingBlock = static_cast<WorkingBlock*>(std::calloc(1, sizeof(WorkingBlock)));
  if (!g.workingBlock || !g.rowBuffer || !g.scratch[0]) {
    FreeWorkingBuffers();
    return false;
  }

  WorkingBlock& block = *g.workingBlock;
  EmptyImageRecord(block.dotRingImage, &g);
  EmptyImageRecord(block.offlineImage, &g);
  InitTiledImage(&block.dotRingImage, kRingImageSize, kRingImageSize, Rgba8, EdgeClamp);
  InitTiledImage(&g.thumbnailImage, kThumbnailSize, kThumbnailSize, Rgba8, EdgeClamp);
  block.marker = kWorkingBlockMarker;
  return true;
}

void GrowRowBuffer() {
  if (!gGlobals) return;
  PluginGlobals& g = *gGlobals;
  const int64_t needed = (int64_t(g.workingWidth) + 4) * kRowRecordBytes;
  if (g.rowBuffer && g.rowBufferSize >= needed) return;
  std::free(g.rowBuffer);
  g.rowBuffer = needed > 0 ? static_cast<uint8_t*>(std::calloc(size_t(needed), 1)) : nullptr;
  g.rowBufferSize = g.rowBuffer ? needed : 0;
  if (!g.rowBuffer) SetResult(userCanceledErr);
}

void FreeWorkingBuffers() {
  if (!gGlobals) return;
  PluginGlobals& g = *gGlobals;
  if (g.workingBlock) ReleaseImage(g.workingBlock->dotRingImage);
  std::free(g.rowBuffer);
  g.rowBuffer = nullptr;
  g.rowBufferSize = 0;
  for (uint8_t*& s : g.scratch) {
    std::free(s);
    s = nullptr;
  }
  ReleaseImage(g.thumbnailImage);
  if (g.workingBlock) {
    ReleaseImage(g.workingBlock->offlineImage);
    DestroyTiledImage(g.workingBlock->offlineSource);
    std::free(g.workingBlock);
    g.workingBlock = nullptr;
  }
  ReleaseImage(g.sourceImage);
  std::free(g.previewBuffer);
  g.previewBuffer = nullptr;
  g.previewBufferSize = 0;
}

void EmptyHostRects() {
  const IRect empty = {0, 0, 0, 0};
  SetInRect(empty);
  SetOutRect(empty);
  SetMaskRect(empty);
}
