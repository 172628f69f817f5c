// The working state kept in the host's data handle, and the large working
// block it points to.
#pragma once

#include <cstdint>

#include "imaging/IRect.h"
#include "imaging/NoiseTables.h"
#include "imaging/TiledImage.h"
#include "settings/ParamBlock.h"
#include "settings/SettingsWork.h"

// The working block: allocated at Start, freed at Finish.
struct WorkingBlock {
  int32_t marker;  // 123456 once initialised
  NoiseTables noise;
  TiledImage dotRingImage;   // the 100 x 100 image inside the memory-dot ring
  TiledImage offlineImage;   // the image an offline render fills (PSD, HTML)
  TiledImage* renderOutput;  // what a render with renderTarget 2 writes into
  // What the jobs of a renderTarget 2 batch read (the reflection and the
  // picture beneath the water): never renderOutput, which the finished jobs
  // are composited into meanwhile. Null: the main source image.
  TiledImage* renderSource;
  // The read-only picture of an offline render whose image differs from the
  // main source image in size or format (heap-owned, held only around that
  // render); null otherwise.
  TiledImage* offlineSource;
  void* pendingOutput;       // chosen PSD file record while the progress window is open
  UndoSlots undo;            // the two undo steps
};
constexpr int32_t kWorkingBlockMarker = 123456;

struct PluginGlobals {
  uint8_t showDialog;
  uint8_t firstStart;
  uint8_t rightClick;
  uint8_t ctrlClick;
  uint8_t busy;              // a preview render is running under the wait cursor
  uint8_t loadingFullTiles;  // LoadHostImage is requesting full-size tiles
  int32_t internalError;     // last internal error code (231: the host failed during the image load)

  // Preview geometry (the dialog's preview pane).
  IRect previewRect;
  IRect previewInner;
  int32_t fitScale;
  int32_t maxScale;
  float previewZoom;
  IRect previewPane;  // (0, 0, height, width) of the preview area

  // Render rectangles.
  IRect offlineRect;
  int32_t workingWidth, workingHeight;
  int32_t workingBounds[4];  // 0, height - 1, 0, width - 1

  // The preview's 8-bit planar pixels.
  uint8_t* previewBuffer;
  int32_t previewBufferSize;
  int32_t previewPlanes;
  int32_t previewWidth, previewHeight, previewPixels;

  // Working images.
  TiledImage sourceImage;     // the host image at full size
  TiledImage thumbnailImage;  // 128 x 128, carried by settings files
  WorkingBlock* workingBlock;

  // Render scratch buffers: one of 240 x n bytes, three of 16.
  uint8_t* rowBuffer;
  int64_t rowBufferSize;
  uint8_t* scratch[3];
  int32_t scratchSize[3];

  // PSD output progress.
  int32_t psdLayerTotal;
  int32_t psdLayersDone;
  // A scripted run asked for a PSD file after its final render.
  uint8_t psdAfterRender;
  // Why the preset a scripted run named was not loaded (NUL-terminated; empty
  // when it was loaded or none was named). Finish hands it back to the host.
  char presetNotLoaded[200];
};

// The process-wide pointer to the locked data handle.
extern PluginGlobals* gGlobals;

// Clears the preview geometry (zoom 1.0).
void ClearPreviewGeometry(PluginGlobals& g);
