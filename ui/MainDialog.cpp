// The main dialog's procedure.
//
// Every change goes the same way: a control changes its value, the command
// handler (or the release of a drag) copies the controls into the settings,
// pushes an undo snapshot and renders a new preview synchronously. Typing in
// an edit field only arms a one-second timer, so a typed number is rendered
// after a pause or at the next other action. Dragging a slider or the light
// moves only the control; the preview follows once, on release.
#include "ui/MainDialog.h"

#include <algorithm>
#include <iterator>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/DialogFlags.h"
#include "host/HostServices.h"
#include "host/PluginGlobals.h"
#include "host/PluginMain.h"
#include "imaging/GlueModeName.h"
#include "imaging/MipBuild.h"
#include "imaging/Sampling.h"
#include "imaging/TiledImage.h"
#include "output/PsdExport.h"
#include "render/RenderDrivers.h"
#include "resources/Resources.h"
#include "settings/ParamBlock.h"
#include "settings/PresetFiles.h"
#include "settings/RandomSettings.h"
#include "settings/SettingsStores.h"
#include "ui/ControlTable.h"
#include "ui/ControlValues.h"
#include "ui/CustomControls.h"
#include "ui/DialogPages.h"
#include "ui/MemoryDots.h"
#include "ui/PictureIds.h"
#include "ui/Pictures.h"
#include "ui/PreviewPane.h"
#include "ui/PsdDialogs.h"
#include "ui/SecondaryDialogs.h"

namespace {

// Modes are numbered 1 to 69, not from 0: Open fills the list in that order and the next-mode
// button wraps from 69 back to 1.
constexpr int32_t kGlueModes = 69;
constexpr ColourRef kDialogBackground = Rgb(226, 226, 226);
constexpr const char kRandomName[] = "random settings";

// The settings the dialog opened with: Cancel puts them back.
ParamBlock gOpeningLook;
// Reset at each opening; RefreshPreview adds one per render, so changes made while the preview is
// off are not counted.
int32_t gRenders = 0;
// The cursor shown last (null: the arrow), so it is set only when it changes.
int32_t gShownCursor = -1;

PluginGlobals* Globals() { return gGlobals; }

// True for 32-bit data by mode or by depth; without a filter record it answers false, which leaves
// the mode controls enabled.
bool IsFloatImage() {
  const FilterRecord* fr = gFilterRecord;
  return fr && (fr->imageMode == plugInModeRGB96 || fr->imageMode == plugInModeGray32 ||
                fr->depth == 32);
}

void ShowName(Window dialog) { PaintControl(dialog, kIdStatusLine); }

// Changes only the settings, cut to the field's size; callers follow it with ShowName to repaint
// the status line.
void SetName(const char* name) {
  if (!gParams) return;
  std::snprintf(gParams->name, sizeof gParams->name, "%s", name);
}

// A negative resource means the arrow. Each custom cursor is loaded at its first use and then
// kept; one that fails to load shows as the arrow and is tried again the next time it is wanted.
void ShowCursorOf(int32_t resource) {
  if (resource == gShownCursor) return;
  gShownCursor = resource;
  if (resource < 0) {
    SetCursor(StandardCursorOf(kCursorArrow));
    return;
  }
  static Cursor cursors[2] = {nullptr, nullptr};
  // Slot 0 belongs to the panning cursor and every other resource shares slot 1, so a third cursor
  // would need a slot of its own.
  Cursor& c = cursors[resource == kCursorPanning ? 0 : 1];
  if (!c) c = LoadCursorResource(resource);
  SetCursor(c ? c : StandardCursorOf(kCursorArrow));
}


}  // namespace

// The square at the middle of the preview, as the thumbnail the stores keep.
void TakeThumbnailSnapshot() {
  PluginGlobals* g = Globals();
  const FilterRecord* fr = gFilterRecord;
  // Each early return leaves the thumbnail as it was, so an older picture can remain there.
  if (!g || !fr || !fr->displayPixels || !g->previewBuffer) return;
  const int32_t w = g->previewWidth, h = g->previewHeight;
  const int32_t side = std::min(w, h);
  if (side <= 0 || !g->thumbnailImage.tiles) return;
  const int32_t planes = std::max(1, g->previewPlanes);
  // Computed in 64 bits so that a large preview cannot overflow; a buffer too small for all its
  // planes is not read at all.
  if (int64_t(w) * h * planes > g->previewBufferSize) return;
  TiledImage square{};
  if (!InitTiledImage(&square, side, side, Rgba8, EdgeClamp)) return;
  // Centres the square along the longer side: a 400 x 300 preview gives side 300, x0 = 50 and y0 =
  // 0.
  const int32_t x0 = (w - side) / 2, y0 = (h - side) / 2;
  // The buffer holds whole planes one after the other, not interleaved pixels. At 400 x 300 a
  // plane is 120000 bytes, so a pixel's second and third channels lie 120000 and 240000 bytes
  // after its first.
  const int64_t stride = int64_t(w) * h;
  for (int32_t y = 0; y < side; ++y) {
    for (int32_t x = 0; x < side; ++x) {
      const int64_t at = int64_t(y0 + y) * w + (x0 + x);
      float px[4];
      const uint8_t* b = g->previewBuffer;
      px[0] = b[at] / 255.0f;
      // With fewer than three planes the first one is repeated in all three channels, which gives
      // a grey thumbnail.
      px[1] = (planes >= 3 ? b[at + stride] : b[at]) / 255.0f;
      px[2] = (planes >= 3 ? b[at + 2 * stride] : b[at]) / 255.0f;
      px[3] = 1.0f;
      WritePixel(x, y, &square, 0, px);
    }
  }
  // Must follow the loop, because the smaller levels are made from the finished full-size one.
  BuildMipLevels(&square);
  // The rectangle is given as top, left, bottom, right, so height comes before width.
  const IRect all = {0, 0, g->thumbnailImage.height[0], g->thumbnailImage.width[0]};
  ResampleImage(&square, &g->thumbnailImage, {0, 0, side, side}, all, 0.1f);
  FreeTiles(&square);
}

namespace {

// ---------------------------------------------------------------------------
// Opening
// ---------------------------------------------------------------------------
void Open(Window dialog, intptr_t parameter) {
  // The globals arrive as the dialog's creation parameter; a null one keeps those already set.
  auto* g = reinterpret_cast<PluginGlobals*>(parameter);
  if (g) gGlobals = g;
  gDialogWindow = dialog;
  InstallPsdDialogs();
  gShownCursor = -1;
  gRenders = 0;
  FilterRecord* fr = gFilterRecord;
  Window owner = nullptr;
  if (fr && fr->platformData) owner = reinterpret_cast<Window>(static_cast<PlatformData*>(fr->platformData)->hwnd);
  PlaceDialog(dialog, owner);

  // Done before the check for settings, so the control arrays are defined even if the dialog has
  // none to show.
  std::fill(std::begin(gControlEnabled), std::end(gControlEnabled), uint8_t(1));
  std::fill(std::begin(gControlValues), std::end(gControlValues), 0);
  if (!gParams) return;
  ParamBlock& p = *gParams;
  p.renderTarget = kTargetPreview;
  // -1 means no drag; Move and Release both test for it.
  p.dragControl = -1;

  // CopyLook with false copies the current settings out to the block, with true (in Close) back
  // from it. This copy is taken before the controls are read back below, so Cancel restores
  // exactly what came in.
  std::memset(&gOpeningLook, 0, sizeof gOpeningLook);
  CopyLook(&gOpeningLook, false);

  CopyControlTable();
  for (int32_t id = 0; id < kControlCount; ++id) {
    if (gControlInfo[id].kind != kKindPictureButton) continue;
    // Icons are drawn large and shrunk to the button: three quarters of its height.
    WinRect b{};
    GetItemRect(dialog, id, &b);
    // The shorter side counts, and 8 pixels is the least: a 40 x 32 button gets an icon of 24, and
    // one whose rectangle can't be read gets 8.
    const int32_t side = std::max(8, std::min(b.right - b.left, b.bottom - b.top) * 3 / 4);
    Bitmap icon = LoadPicture(gControlInfo[id].buttonIcon, kIconResourceType, nullptr, side, side);
    if (icon) {
      SetButtonImage(dialog, id, icon);
      // Cleared only once an icon is loaded, so a button without one keeps its text label.
      SetItemText(dialog, id, "");
      DestroyPicture(icon);
    }
  }

  for (int32_t glue = 1; glue <= kGlueModes; ++glue) ListAddItem(dialog, kIdModeList, GlueModeName(glue));
  ListAddItem(dialog, kIdStyleList, "simple");
  ListAddItem(dialog, kIdStyleList, "complex");

  SettingsToControls(dialog);
  ControlsToSettings(dialog);
  KillTimer(dialog, kTypingTimer);  // armed by the edit texts just written

  // The dots are emptied here and the persistent ones marked after the first render; the opposite
  // order would wipe the marks.
  ResetDots(dialog);
  if (IsFloatImage()) {
    EnableControl(dialog, kIdModeList, false);
    EnableControl(dialog, kIdModeLabel, false);
    EnableControl(dialog, kIdNextMode, false);
  }

  // A preview that can't be set up or rendered doesn't stop the dialog: the preview is switched
  // off and the error cleared, and the settings can still be edited and accepted.
  if (p.proxyPreview) {
    SetupPreview(dialog);
    if (GetResult() != noErr) {
      p.proxyPreview = 0;
      SetResult(noErr);
    } else {
      RefreshPreview(dialog);
      if (GetResult() != noErr) {
        p.proxyPreview = 0;
        SetResult(noErr);
      }
    }
    ShowCursorOf(-1);
  }
  MarkPersistentDots(dialog);
  UpdateZoomButtons(dialog);
  // Comes last because storing a dot takes its thumbnail from the preview buffer, which the first
  // render has to fill.
  StoreOpeningDot(dialog);
  InvalidateWindow(dialog);
}

// ---------------------------------------------------------------------------
// Closing
// ---------------------------------------------------------------------------
void Close(Window dialog, bool accepted) {
  KillTimer(dialog, kTypingTimer);
  if (accepted) {
    // Picks up a number still waiting for the typing timer, which has just been stopped.
    ControlsToSettings(dialog);
    SetResult(noErr);
  } else {
    CopyLook(&gOpeningLook, true);
    SetResult(userCanceledErr);
  }
  // From here on RecordChange no longer reads the controls, as it does so only while this window
  // is set.
  gDialogWindow = nullptr;
  ForgetShownDot();
  CloseSecondaryWindows();
  RemovePsdDialogs();
  ShowCursorOf(-1);
  EndDialog(dialog, accepted ? 3 : 2);
}

// ---------------------------------------------------------------------------
// Commands
// ---------------------------------------------------------------------------
void Click(Window dialog, int32_t id) {
  // Runs in a fixed order: the command itself, then the undo step, the render, and last the
  // closing. RecordChange copies the controls over the settings, so a command that alters the
  // settings directly must call SettingsToControls first or its change is lost.
  if (!gParams) return;
  ParamBlock& p = *gParams;
  PluginGlobals* g = Globals();
  bool refresh = false;

  if (id == kIdWaterColour || id == kIdGlitterColour) {
    // The picker works on a copy, so a cancelled choice leaves the control's colour alone and asks
    // for no render.
    ControlColour colour = gControlColours[id];
    if (PickColour(LabelText(gControlInfo[id].labelText), &colour)) {
      gControlColours[id] = colour;
      InvalidateWindow(GetDialogItem(dialog, id));
      refresh = true;
    }
  }
  if (id == kIdZoomIn || id == kIdZoomOut || id == kIdZoomPercent) refresh = ZoomCommand(dialog, id);
  UpdateZoomButtons(dialog);
  switch (id) {
    case kIdSave: {
      // Taken before saving, so that the stored thumbnail matches the preview on screen.
      TakeThumbnailSnapshot();
      if (!p.name[0]) SetName(kDefaultSettingsName);
      // Cuts at the last dot, so "sea.old" is saved as "sea.q8r" and not as "sea.old.q8r".
      if (char* dot = std::strrchr(p.name, '.')) *dot = 0;
      const size_t n = std::strlen(p.name);
      // Needs room for four characters and the terminator, hence five bytes copied; a name too
      // long for that stays without the extension.
      if (n + 4 < sizeof p.name) std::memcpy(p.name + n, ".q8r", 5);
      SavePreset(g);
      ShowName(dialog);
      break;
    }
    case kIdLoad:
      if (LoadPreset(g)) {
        SettingsToControls(dialog);
        refresh = true;
        ShowName(dialog);
      }
      break;
    case kIdAboutIcon:
      ShowAboutBox(dialog);
      break;
    case kIdInfo:
      ShowInfoBox(dialog);
      break;
    case kIdUndo:
      // Undo maps to UndoMode::none, so going back leaves no new step of its own.
      Undo(g);
      SettingsToControls(dialog);
      refresh = true;
      ShowName(dialog);
      break;
    case kIdNextMode:
      // Mode 69 would become 70, which is past the end, so it goes to 1.
      p.glue = p.glue + 1 > kGlueModes ? 1 : p.glue + 1;
      SettingsToControls(dialog);
      refresh = true;
      break;
    case kIdDice:
      RandomizeLook();
      SettingsToControls(dialog);
      refresh = true;
      SetName(kRandomName);
      ShowName(dialog);
      break;
    case kIdEcce:
      RandomizeSeed();
      SettingsToControls(dialog);
      refresh = true;
      SetName(kRandomName);
      ShowName(dialog);
      break;
    case kIdReset:
      SetDefaultLook();
      SetName(kDefaultSettingsName);
      SettingsToControls(dialog);
      refresh = true;
      ShowName(dialog);
      break;
    case kIdPresetsPage:
      PresetsPageCommand(dialog);
      break;
    case kIdPsd:
      ChoosePsdSize();
      break;
    default:
      break;
  }
  if (DotOfControl(id) >= 0 || id == kIdMemoryCentre) {
    // The button and key flags were set when the mouse went down; the click itself arrives later
    // as a posted message and no longer carries them.
    if (DotCommand(dialog, id, g && g->rightClick, g && g->ctrlClick)) refresh = true;
  }
  // DotCommand does nothing for these two clicks on the centre, so they are handled here; a right
  // click is tested first.
  if (id == kIdMemoryCentre && g && g->rightClick) DotsPageCommand(dialog);
  else if (id == kIdMemoryCentre && g && g->ctrlClick && RefreshThumbnailsCommand(dialog))
    refresh = true;
  // A command that leaves an undo step makes its settings the current ones:
  // no dot is the current one afterwards.
  if (DotOfControl(id) < 0 && (id == kIdUndo || UndoModeOf(id) != UndoMode::none))
    DemoteCurrentDot(dialog);

  // Comes after the command, since the undo mode of a dot depends on the state the command left it
  // in.
  RecordChange(id);
  KillTimer(dialog, kTypingTimer);
  if (refresh) RefreshPreview(dialog);
  // While an export is running, OK and Cancel do not close the dialog.
  if (gExportBusy) return;
  if (id == kIdOkButton) Close(dialog, true);
  else if (id == kIdCancelButton) Close(dialog, false);
}

void Command(Window dialog, uintptr_t wParam) {
  const int32_t id = CommandId(wParam);
  const uint16_t code = CommandNotification(wParam);
  // The id indexes the control tables below, so ids outside them are dropped first.
  if (id < 0 || id >= kControlCount) return;
  if (code == kNotifySelectionChange && KindOf(id) == kKindComboBox) {
    ReadControlValue(dialog, id);
    RecordChange(id);
    KillTimer(dialog, kTypingTimer);
    RefreshPreview(dialog);
    return;
  }
  if (code == kNotifyEditChange) {
    const ControlInfo& c = gControlInfo[id];
    // Only an edit field tied to a slider reacts; its number is passed on to that slider.
    if (c.kind != kKindSliderEdit || c.mainId == kNoControl) return;
    char text[64];
    GetItemText(dialog, id, text, sizeof text);
    const double value =
        std::clamp(ParseControlNumber(text), double(c.minimum), double(c.maximum));
    // The number is clamped first and then loses its fraction: with a range of 0 to 100, 250
    // becomes 100 and 12.7 becomes 12.
    SetControlValue(dialog, c.mainId, int32_t(value));
    // Setting the same timer again restarts the wait, so a number typed quickly is rendered once,
    // after the last key.
    SetTimer(dialog, kTypingTimer, kTypingDelay);
    return;
  }
  if (code == kNotifyClicked) Click(dialog, id);
}

// ---------------------------------------------------------------------------
// The mouse
// ---------------------------------------------------------------------------
int32_t ControlAt(Window dialog, int32_t x, int32_t y) {
  // The first match in table order wins. Disabled controls and kinds that don't take the mouse
  // here are passed over, and right and bottom edges are exclusive, so touching controls never
  // share a pixel.
  for (int32_t id = 0; id < kControlCount; ++id) {
    if (!gControlEnabled[id]) continue;
    const int32_t kind = gControlInfo[id].kind;
    if (!(kind == kKindSlider || kind == kKindLightPad || kind == kKindPicture ||
          kind == kKindMemoryDot || kind == kKindMemoryCentre || id == kIdPreview))
      continue;
    WinRect r;
    if (GetItemRect(dialog, id, &r) && x >= r.left && x < r.right && y >= r.top && y < r.bottom)
      return id;
  }
  return -1;
}

// The preview is missing here on purpose of flow: Press hands it to PreviewPress, which starts its
// drag.
bool CapturesPress(int32_t kind) {
  return kind == kKindSlider || kind == kKindLightPad || kind == kKindPicture ||
         kind == kKindMemoryDot || kind == kKindMemoryCentre;
}

void Press(Window dialog, uintptr_t flags, intptr_t point) {
  // Relies on the dialog procedure having checked that the settings exist.
  ParamBlock& p = *gParams;
  const int32_t x = PointX(point), y = PointY(point);
  const int32_t id = ControlAt(dialog, x, y);
  if (id == kIdPreview) {
    PreviewPress(dialog, x, y);
    // PreviewPress reports through dragControl: if it names the preview, a drag has begun and
    // rendering waits for the release; otherwise a new preview is rendered now.
    if (p.dragControl == kIdPreview) ShowCursorOf(kCursorOverPreview);
    else {
      KillTimer(dialog, kTypingTimer);
      RefreshPreview(dialog);
    }
  }
  p.dragMoved = 0;
  if (id >= 0 && CapturesPress(gControlInfo[id].kind)) {
    SetCapture(dialog);
    p.dragControl = id;
    p.dragStartTick = TickCount();
    p.dragMoved = 0;
    // Posting a move at the pressed point makes a slider or the light jump there even if the mouse
    // stays still.
    PostDialogMessage(dialog, kMsgMouseMove, flags, point);
    p.anchorX = -999;
  }
}

void Move(Window dialog, uintptr_t flags, intptr_t point) {
  ParamBlock& p = *gParams;
  const int32_t x = PointX(point), y = PointY(point);
  const int32_t id = p.dragControl;
  // Without a drag the move is only pointing: it may show a dot's thumbnail in the centre and
  // picks the cursor.
  if (id < 0 || !GetCapture()) {
    PointAtDots(dialog, x, y);
    WinRect preview;
    const bool over = GetItemRect(dialog, kIdPreview, &preview) && x >= preview.left &&
                      x < preview.right && y >= preview.top && y < preview.bottom;
    ShowCursorOf(over ? kCursorOverPreview : -1);
    return;
  }
  const int32_t kind = KindOf(id);
  if (id == kIdPreview) {
    ShowCursorOf(kCursorPanning);
    p.mouseX = int16_t(x);
    p.mouseY = int16_t(y);
    // A move message that reports the anchor position again pans nothing.
    if (p.mouseX == p.anchorX && p.mouseY == p.anchorY) return;
    PreviewPan(dialog, x, y);
  } else if (kind == kKindLightPad) {
    MoveLight(dialog, id, x, y, (flags & kKeyControl) != 0);
  } else if (kind == kKindSlider) {
    MoveSlider(dialog, id, x, y);
  } else if (kind == kKindMemoryDot) {
    p.mouseX = int16_t(x);
    p.mouseY = int16_t(y);
    WinRect r;
    const bool inside =
        GetItemRect(dialog, id, &r) && x >= r.left && x < r.right && y >= r.top && y < r.bottom;
    // Bit 2 is the pressed look of a dot: set while the pointer is over it, cleared when it is
    // dragged off, with the other bits kept. The control is written only when the value changes.
    const int32_t value = inside ? (gControlValues[id] | 2) : (gControlValues[id] & ~2);
    if (value != gControlValues[id]) SetControlValue(dialog, id, value);
    p.anchorX = p.mouseX;
    p.anchorY = p.mouseY;
  }
}

void Release(Window dialog, intptr_t point) {
  ParamBlock& p = *gParams;
  // Read before the capture is let go, because afterwards it would no longer tell whether a drag
  // was under way.
  const bool captured = GetCapture() != nullptr;
  ReleaseCapture();
  int32_t id = captured ? p.dragControl : -1;
  bool refreshed = false;
  // A press on the preview that never moved is a click, which picks a new centre; one that moved
  // was a pan and is rendered further down.
  if (id == kIdPreview && !p.dragMoved) {
    PickCentre(dialog, PointX(point), PointY(point));
    // Recorded under the timer's id because that one always gives a plain undo step.
    RecordChange(kTimerCommand);
    KillTimer(dialog, kTypingTimer);
    RefreshPreview(dialog);
    refreshed = true;
  }
  if (id >= 0) {
    const int32_t kind = KindOf(id);
    if (kind == kKindMemoryDot && (gControlValues[id] & 2))
      SetControlValue(dialog, id, gControlValues[id] & ~2);
    if (kind == kKindPicture || kind == kKindMemoryDot || kind == kKindMemoryCentre) {
      // Posted instead of called, so Click runs after this release has finished. Clearing
      // dragControl skips the block below, leaving the recording and rendering to Click.
      PostDialogMessage(dialog, kMsgCommand, CommandParam(id, kNotifyClicked), 0);
      p.dragControl = -1;
    }
  }
  if (captured && p.dragControl >= 0) {
    const int32_t dragged = p.dragControl;
    // Cleared before rendering, so the drag is already over while the preview is being made.
    p.dragControl = -1;
    RecordChange(dragged);
    KillTimer(dialog, kTypingTimer);
    // A click on the enlarged preview has rendered its centre already.
    if (!refreshed) RefreshPreview(dialog);
  }
  p.dragControl = -1;
  if (id == kIdPreview) ShowCursorOf(kCursorOverPreview);
}

}  // namespace

// ---------------------------------------------------------------------------
// Refresh and undo
// ---------------------------------------------------------------------------
UndoMode UndoModeOf(int32_t id) {
  // The answer decides whether RecordChange pushes a snapshot, and whether that snapshot is pushed
  // as a file step. For dots it reads their present state, so it has to be asked after the command
  // has run.
  switch (id) {
    case kTimerCommand:
      return UndoMode::plain;
    case kIdLoad:
      return UndoMode::file;
    case kIdOkButton:
    case kIdCancelButton:
    case kIdSave:
    case kIdZoomIn:
    case kIdZoomOut:
    case kIdZoomPercent:
    case kIdPresetsPage:
    case kIdUndo:
      return UndoMode::none;
    case kIdMemoryCentre:
      // Recalling (or publishing) through the centre while a dot is current.
      return gCurrentDot >= 0 ? UndoMode::file : UndoMode::none;
    default:
      break;
  }
  if (const int32_t n = DotOfControl(id); n >= 0) {
    // After storing into an empty dot or recalling a filled one; a Ctrl-click
    // and the right click that empties a dot leave no step.
    const bool ctrl = gGlobals && gGlobals->ctrlClick;
    return !ctrl && gDotState[n] != kDotEmpty ? UndoMode::file : UndoMode::none;
  }
  // Guards the table lookup below; the timer's id and the dots have been answered already.
  if (id < 0 || id >= kControlCount) return UndoMode::none;
  switch (gControlInfo[id].kind) {
    case kKindSlider:
    case kKindSliderEdit:
    case kKindComboBox:
    case kKindColourButton:
    case kKindLightPad:
    case kKindPictureButton:
      return UndoMode::plain;
    default:
      return UndoMode::none;
  }
}

void RecordChange(int32_t id) {
  Window dialog = gDialogWindow;
  // The controls are copied first so that the snapshot contains the change; without an open dialog
  // the settings are taken as they stand.
  if (dialog) ControlsToSettings(dialog);
  const UndoMode mode = UndoModeOf(id);
  if (mode != UndoMode::none && gGlobals) PushUndo(gGlobals, mode == UndoMode::file);
}

void RefreshPreview(Window dialog) {
  // A render covers any typed number still waiting, so the timer needn't fire for it again.
  KillTimer(dialog, kTypingTimer);
  ControlsToSettings(dialog);
  // With the preview off the settings have still been brought up to date by the line above.
  if (!gParams || !gParams->proxyPreview) return;
  RenderPreview();
  ++gRenders;
  BlitPreview(dialog);
}

int32_t PreviewRenderCount() { return gRenders; }

intptr_t MainDialogProc(Window dialog, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  switch (message) {
    case kMsgInitDialog:
      Open(dialog, lParam);
      return 0;
    case kMsgPaint: {
      // Begin and end only mark the window as painted, or paint messages would keep coming; the
      // drawing below doesn't use this context.
      DrawContext dc = BeginPaint(dialog);
      EndPaint(dialog, dc);
      if (gParams && gParams->proxyPreview) BlitPreview(dialog);
      PaintAllControls(dialog);
      return 0;
    }
    case kMsgEraseBackground: {
      WinRect r;
      if (GetClientRect(dialog, &r)) FillRect(reinterpret_cast<DrawContext>(wParam), r, kDialogBackground);
      // Tells the system that the background is done, so it isn't erased a second time.
      return 1;
    }
    case kMsgDrawItem: {
      auto* item = reinterpret_cast<DrawItemInfo*>(lParam);
      if (item && KindOf(item->id) == kKindColourButton)
        DrawColourButton(item->dc, item->rect, item->state, item->id);
      return 1;
    }
    case kMsgStaticColour:
      // A hollow brush lets the dialog's own background show behind the labels.
      return kHollowBrush;
    case kMsgTimer:
      if (wParam != kTypingTimer) return 1;
      // Takes over the typed number and leaves one undo step for the whole entry, not one per key.
      RecordChange(kTimerCommand);
      KillTimer(dialog, kTypingTimer);
      RefreshPreview(dialog);
      return 1;
    case kMsgCommand:
      if (gParams) Command(dialog, wParam);
      return 1;
    case kMsgLeftButtonDown:
      if (!gParams || !gGlobals) return 1;
      // Both flags are set at every press, since Click reads them later and would otherwise see
      // those of an earlier one.
      gGlobals->rightClick = 0;
      gGlobals->ctrlClick = (wParam & kKeyControl) ? 1 : 0;
      Press(dialog, wParam, lParam);
      return 1;
    case kMsgRightButtonDown:
      if (!gParams || !gGlobals) return 1;
      gGlobals->rightClick = 1;
      // A right press ignores Ctrl, so Click never sees both flags set.
      gGlobals->ctrlClick = 0;
      Press(dialog, wParam, lParam);
      return 1;
    case kMsgMouseMove:
      if (gParams) Move(dialog, wParam, lParam);
      return 1;
    case kMsgLeftButtonUp:
    case kMsgRightButtonUp:
      if (gParams) Release(dialog, lParam);
      return 1;
    case kMsgDpiChanged:
      return 1;
    default:
      return 0;
  }
}
