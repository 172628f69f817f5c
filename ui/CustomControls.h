// The controls the main dialog paints itself: labels, the status line, group
// headers, slider tracks, the light pad, the colour buttons, the About icon
// and the places of the memory dots; dragging a slider or the light; the
// colour picker; and the scale that keeps it all in proportion.
#pragma once

#include <cstdint>

#include "platform/DrawContext.h"
#include "platform/Window.h"
#include "ui/ControlTable.h"

// The dialog's client width over its width at 96 dpi (1006 pixels); 1.0
// when the client area cannot be read.
float UiScale(Window dialog);
// The normal picture id, or the double-resolution one when it fits the
// rectangle better.
int32_t ChooseResolution(const WinRect& rect, int32_t normalId, int32_t doubleId,
                         int32_t normalWidth);

// A one-pixel frame: `first` on the left and top edges, `second` on the
// right and bottom ones.
void DrawFrame(DrawContext dc, const WinRect& rect, ColourRef first, ColourRef second);
void DrawPicture(DrawContext dc, Bitmap picture, const WinRect& rect);

void PaintControl(Window dialog, int32_t id);
void PaintAllControls(Window dialog);
// The owner-drawn colour buttons (state: DrawItemState bits).
void DrawColourButton(DrawContext dc, const WinRect& rect, uint32_t state, int32_t id);

// Enables or disables a control of the table: its flag, the window, a repaint.
void EnableControl(Window dialog, int32_t id, bool enable);

// The drag handlers, on every mouse move while the control holds the capture.
void MoveSlider(Window dialog, int32_t id, int32_t pointerX, int32_t pointerY);
void MoveLight(Window dialog, int32_t id, int32_t pointerX, int32_t pointerY, bool control);

// The host's colour picker when it offers one, else the colour dialog; true
// when the user confirmed (the colour is then replaced).
bool PickColour(const char* prompt, ControlColour* colour);
