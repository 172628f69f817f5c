// The preview pane of the main dialog (control 18): its geometry, the zoom
// steps and their percentage text, panning, picking the ripple centre, and
// putting the rendered preview on screen through the host's pixel display.
#pragma once

#include <cstdint>

#include "platform/Window.h"

// Whether the host offers what zooming depends on: pixel display, the
// advance callback and scaled (sampled) access to the image.
bool HostDisplaySupport();

void SetupPreview(Window dialog);
void UpdateZoomButtons(Window dialog);
// Zoom in (32), out (33) or to 100 % (34); true when the scale changed.
bool ZoomCommand(Window dialog, int32_t id);
// The percentage text of a scale: 100 / scale followed by "%".
void ZoomText(int32_t scale, char* text, int32_t capacity);

void BlitPreview(Window dialog);
// The preview image's top left corner in dialog client pixels (the control's
// own rectangle, centred as the image is).
void PreviewOrigin(Window dialog, int32_t* x0, int32_t* y0);

void PreviewPress(Window dialog, int32_t x, int32_t y);
void PreviewPan(Window dialog, int32_t x, int32_t y);
// The centre point under the pointer (xCenter, yCenter; not clamped).
void PickCentre(Window dialog, int32_t x, int32_t y);

// Fills the preview buffer with the host's pixels of the current view,
// without water (while panning).
void FetchSourceView();
// Makes the preview buffer anew for the current preview rectangle.
bool AllocatePreviewBuffer();
