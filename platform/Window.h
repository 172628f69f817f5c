// The window layer: dialogs built from templates, their controls by id,
// messages delivered to a dialog procedure, timers, mouse capture, cursors
// and posted messages, in the shape the dialog code expects.
//
// Every coordinate here is in device pixels of the dialog's client area
// (on a screen with a device pixel ratio of 2 a dialog is twice as many
// pixels wide, as a dialog is on a 192-dpi screen), so the dialog code can
// choose its double-resolution pictures. No type of the toolkit underneath
// appears in this header.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/DialogTemplate.h"

// A dialog or one of its controls; null is no window.
using Window = void*;
// A drawing context, a decoded picture, a font and a cursor.
using DrawContext = struct DrawContextObject*;
using Bitmap = struct BitmapObject*;
using Font = struct FontObject*;
using Cursor = struct CursorObject*;

using WindowProc = intptr_t (*)(Window window, uint32_t message, uintptr_t wParam,
                                intptr_t lParam);

// Rectangles of the window layer: left, top, right, bottom (right and bottom
// exclusive).
struct WinRect {
  int32_t left, top, right, bottom;
};

// ---------------------------------------------------------------------------
// Messages
// ---------------------------------------------------------------------------
enum WindowMessage : uint32_t {
  kMsgClose = 0x0010,
  kMsgPaint = 0x000F,
  kMsgEraseBackground = 0x0014,
  kMsgDrawItem = 0x002B,         // lParam: DrawItemInfo*
  kMsgInitDialog = 0x0110,       // lParam: the dialog's parameter
  kMsgCommand = 0x0111,          // wParam: id | notification << 16; lParam: the control
  kMsgTimer = 0x0113,            // wParam: timer id
  kMsgStaticColour = 0x0138,     // wParam: DrawContext; answer a brush (kHollowBrush)
  kMsgMouseMove = 0x0200,        // wParam: key flags; lParam: x | y << 16 (16-bit each)
  kMsgLeftButtonDown = 0x0201,
  kMsgLeftButtonUp = 0x0202,
  kMsgRightButtonDown = 0x0204,
  kMsgRightButtonUp = 0x0205,
  kMsgDpiChanged = 0x02E0,
  kMsgUser = 0x0400,             // the first message number free for a dialog's own use
};

// Notifications of a command message.
enum ControlNotification : uint16_t {
  kNotifyClicked = 0,        // a button was clicked
  kNotifySelectionChange = 1,  // the user chose another item of a list
  kNotifyEditChange = 0x300,   // the text of an edit field changed
};

// Key flags of mouse messages.
enum KeyFlags : uint32_t {
  kKeyLeftButton = 0x0001,
  kKeyRightButton = 0x0002,
  kKeyShift = 0x0004,
  kKeyControl = 0x0008,
};

// Ids every dialog knows: Escape, the close box and Cancel arrive as a
// command of kIdCancel.
constexpr int32_t kIdCancel = 2;

// The answer to kMsgStaticColour asking for a transparent background.
constexpr intptr_t kHollowBrush = 5;

// State bits of DrawItemInfo.
enum DrawItemState : uint32_t {
  kItemSelected = 0x0001,
  kItemDisabled = 0x0004,
  kItemFocused = 0x0010,
};

struct DrawItemInfo {
  int32_t id;
  uint32_t state;
  Window control;
  DrawContext dc;
  WinRect rect;  // the control's own rectangle (left and top 0)
};

inline uintptr_t CommandParam(int32_t id, uint16_t notification) {
  return uintptr_t(uint16_t(id)) | (uintptr_t(notification) << 16);
}
inline int32_t CommandId(uintptr_t wParam) { return int32_t(wParam & 0xFFFF); }
inline uint16_t CommandNotification(uintptr_t wParam) { return uint16_t((wParam >> 16) & 0xFFFF); }
inline intptr_t PointParam(int32_t x, int32_t y) {
  return intptr_t(uint32_t(uint16_t(int16_t(x))) | (uint32_t(uint16_t(int16_t(y))) << 16));
}
inline int16_t PointX(intptr_t lParam) { return int16_t(uint16_t(uintptr_t(lParam) & 0xFFFF)); }
inline int16_t PointY(intptr_t lParam) { return int16_t(uint16_t((uintptr_t(lParam) >> 16) & 0xFFFF)); }

// ---------------------------------------------------------------------------
// Dialogs
// ---------------------------------------------------------------------------
// Why no dialog can be shown in this process (null when one can): no
// display to open, or a toolkit that cannot start.
const char* WindowLayerProblem();
// Runs a dialog from a template modally over `owner` (may be null) and
// answers the value given to EndDialog, or -1 when the dialog cannot be
// created. The procedure receives kMsgInitDialog with `parameter` first.
// A toolkit application object is made for the process when the host has
// none.
int32_t RunModalDialog(const DialogTemplate* dialogTemplate, Window owner, WindowProc proc,
                       intptr_t parameter);
// Ends a dialog's modal loop once the current message has been handled.
void EndDialog(Window dialog, int32_t result);
// The open dialogs run by this layer, innermost last (for a host or a test
// that drives them): the number and the dialog at an index.
int32_t OpenDialogCount();
Window OpenDialogAt(int32_t index);
// The template name a dialog was made from.
const char* DialogTemplateName(Window dialog);

// Calls the window's procedure at once, or queues the message for its modal
// loop. Sending to a control sends to its dialog.
intptr_t SendDialogMessage(Window window, uint32_t message, uintptr_t wParam, intptr_t lParam);
void PostDialogMessage(Window window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// ---------------------------------------------------------------------------
// Controls
// ---------------------------------------------------------------------------
Window GetDialogItem(Window dialog, int32_t id);
int32_t GetControlId(Window control);
Window GetParentDialog(Window control);
// The control's rectangle in its dialog's client pixels; false for no control.
bool GetItemRect(Window dialog, int32_t id, WinRect* rect);
// The client rectangle (left and top 0) of a dialog or control.
bool GetClientRect(Window window, WinRect* rect);
// The dialog's frame on the screen (device pixels) and moving it.
bool GetWindowRect(Window window, WinRect* rect);
void MoveDialog(Window dialog, int32_t x, int32_t y);
// The screen the dialog is shown on, and the caption height of a dialog frame.
WinRect ScreenRect(Window dialog);
int32_t CaptionHeight(Window dialog);
// Device pixels per layout pixel of the dialog's screen (1 or 2).
double DevicePixelRatio(Window dialog);

void SetItemText(Window dialog, int32_t id, const char* text);
void SetWindowText(Window window, const char* text);
// Copies the text (NUL-terminated, cut to capacity) and answers its length.
int32_t GetItemText(Window dialog, int32_t id, char* text, int32_t capacity);

void EnableWindow(Window window, bool enable);
bool IsWindowEnabled(Window window);
void SetFocus(Window window);
// The control that has the keyboard focus, or null.
Window GetFocus();
// Radio buttons: checks `check` and clears the others of first..last.
void CheckRadioButton(Window dialog, int32_t first, int32_t last, int32_t check);
bool IsButtonChecked(Window dialog, int32_t id);
// Paints the window and its controls at once (during a long piece of work
// that handles no messages).
void UpdateWindow(Window window);
void BringToTop(Window dialog);

// Drop-down lists.
void ListAddItem(Window dialog, int32_t id, const char* text);
void ListClear(Window dialog, int32_t id);
void ListSelect(Window dialog, int32_t id, int32_t index);  // -1: no item
int32_t ListSelection(Window dialog, int32_t id);           // -1: none
int32_t ListCount(Window dialog, int32_t id);

// A button's picture (the layer keeps its own copy; null removes it).
void SetButtonImage(Window dialog, int32_t id, Bitmap picture);

// Marks a window for a full repaint (erase and paint messages) and shows the
// result; a control's repaint goes through its dialog.
void InvalidateWindow(Window window);

// Timers: kMsgTimer arrives every `milliseconds` until killed.
void SetTimer(Window dialog, uint32_t id, uint32_t milliseconds);
void KillTimer(Window dialog, uint32_t id);

// Mouse capture: while captured every mouse message goes to the dialog.
void SetCapture(Window dialog);
void ReleaseCapture();
Window GetCapture();

// Milliseconds since some fixed moment (wraps after 49 days).
uint32_t TickCount();

// ---------------------------------------------------------------------------
// Cursors
// ---------------------------------------------------------------------------
enum StandardCursor : int32_t { kCursorArrow = 0, kCursorWait = 1 };
Cursor StandardCursorOf(StandardCursor kind);
// A cursor from encoded picture bytes (PNG) with its hot spot.
Cursor CreateCursorFromPicture(const void* bytes, size_t size, int32_t hotX, int32_t hotY);
void DestroyCursor(Cursor cursor);
// The pointer shape over every open dialog of the layer.
void SetCursor(Cursor cursor);
// The wait cursor over everything while busy, and back.
void BeginWaitCursor();
void EndWaitCursor();
