// The memory dots: 25 quick slots for a complete set of settings on a ring
// around a square picture, the memory centre. A click on an empty dot stores
// the current settings in it, a click on a filled dot brings them back, and
// pointing at a filled dot shows its thumbnail in the centre. A dot is
// persistent (its slot survives to later runs, through the dot map) or
// temporary (only for this run; it shows square meanwhile).
#pragma once

#include <cstdint>

#include "platform/DrawContext.h"
#include "platform/Window.h"
#include "settings/DotMap.h"

// States of a dot.
enum DotState : uint16_t {
  kDotEmpty = 0,
  kDotFilled = 1,
  kDotCurrent = 2,  // filled, and the dot last stored into or recalled (at most one)
};

// Live only while the dialog runs (reset at every opening).
extern uint16_t gDotState[kMemoryDotCount];
extern int32_t gCurrentDot;  // what a click on the centre recalls; -1 none
extern int32_t gShownDot;    // whose thumbnail the centre shows; -1 none

// Dot n is the control 121 + n; -1 for ids that are no dot.
int32_t DotOfControl(int32_t id);

// All dots empty, nothing current or shown, the centre emptied and repainted.
void ResetDots(Window dialog);
// Every persistent dot is filled (the run's dot map says which).
void MarkPersistentDots(Window dialog);
// Takes the thumbnail snapshot, writes slot n, makes n the one current dot
// and shows its thumbnail. Ignored for n outside 0..24.
void StoreDot(Window dialog, int32_t n);
// Reads slot n into the settings and the controls under the name "dot n+1";
// n becomes the one current dot. True when the preview must be rendered
// again. Ignored (false) for n outside 0..24.
bool RecallDot(Window dialog, int32_t n);
// Reads slot n's thumbnail into the centre (emptied when there is none).
void ShowDot(Window dialog, int32_t n);
// The centre emptied and repainted; nothing current or shown.
void ClearShownDot(Window dialog);
// Every dot in the current state goes back to plain filled.
void DemoteCurrentDot(Window dialog);

// Opening: the settings the dialog opened with go into the first dot that
// is not persistent (nothing when all 25 are).
void StoreOpeningDot(Window dialog);

// The command of a dot or the centre (the release of a press on it), with
// the button and key of the press. The centre's right click and Ctrl-click
// are the page commands, which the dialog handles itself; here they do
// nothing. True when the preview must be rendered again.
bool DotCommand(Window dialog, int32_t id, bool rightClick, bool ctrlClick);
// A mouse move without a capture: pointing at a filled dot shows it in the
// centre and makes it current; pointing at an empty one clears the centre.
void PointAtDots(Window dialog, int32_t x, int32_t y);

// The picture of dot `id` for its state, kind and pressed bit.
int32_t DotPictureId(int32_t id);
// Paints the centre: its frame picture over a square of the control's width
// and, when a dot is shown, the thumbnail inside it.
void PaintDotCentre(DrawContext dc, const WinRect& rect);

// Frees the centre's thumbnail (the dialog is closing).
void ForgetShownDot();
