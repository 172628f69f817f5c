// The render drivers: the final render into the host image, the dialog's
// preview, and offline renders into an image of the filter's own; and the
// cursor a preview render shows while it runs.
#pragma once

#include <cstdint>

#include "settings/ParamBlock.h"

// -----------------------------------------------------------------------------
// The render drivers
// -----------------------------------------------------------------------------

struct TiledImage;

// Renders the water for kTargetHostImage or kTargetPreview over the filter
// or preview rectangle. Leaves the look, previewScale, the pan offsets,
// gWorkingRect and the host's rectangles as they were and progressPass at -1.
void RenderWater(RenderTargetKind target);
// Renders the current look into `image` (the working block's offlineImage)
// at that image's size: copies the source image into it (resampled when the
// sizes differ), then composites the water into it. The jobs read the
// source image itself when `image` has its size and format, else a copy
// resampled to `image` (PrepareOfflineSource), freed again at the end.
// False when that copy cannot be allocated: `image` then holds the picture
// without water.
bool RenderOffline(TiledImage* image);
// Makes the read-only picture that an offline render into `image` needs
// when `image` differs from the source image in size or format (its memory
// only; RenderOffline fills and frees it). True when none is needed or it
// is there; false when it cannot be allocated. A caller that must fail
// before it has written anything calls it ahead of RenderOffline.
bool PrepareOfflineSource(const TiledImage* image);
// Frees that picture (nothing when there is none).
void ReleaseOfflineSource();
// Start's render of the whole filter rectangle into the host image.
void FinalRender();
// The dialog's preview at the current previewScale and pan.
void RenderPreview();

// Copies the host image into the main source image once per run.
void LoadSourceImage();
// previewRect (and gWorkingRect) for a scale, cut to the preview pane.
void SetPreviewRects(int32_t scale);
// The host's request fields for the whole gWorkingRect at a scale.
void SetupRenderRects(int32_t scale);
// A one-pass progress report and the full-size state of a render.
void StartProgress();
// Before every batch of render jobs: the row buffer and the noise tables.
void PrepareRender();
// Builds the working block's noise tables from a seed (nothing without a
// working block).
void PrepareNoise(int32_t seed);

// -----------------------------------------------------------------------------
// The preview cursor
// -----------------------------------------------------------------------------
// The cursor a preview render shows while it runs. The window layer fills
// these in; without a window they do nothing.

void ShowWaitCursor();
void ShowArrowCursor();

// Installed by the user interface: what the two calls do.
void SetPreviewCursorHooks(void (*wait)(), void (*arrow)());
