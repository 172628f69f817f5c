// Dialog templates as data: the dialog's size, caption and font, and its
// controls with their ids, classes and places, all in dialog units. The
// window layer turns dialog units into pixels with the template font's base
// units, as a dialog manager does.
#pragma once

#include <cstdint>

enum ControlClass : int32_t {
  kClassPushButton,     // a plain push button
  kClassDefaultButton,  // the push button Enter presses
  kClassIconButton,     // a push button showing a picture instead of its text
  kClassOwnerButton,    // a button the dialog draws (kMsgDrawItem)
  kClassStatic,         // a static box the dialog paints itself; the mouse passes through
  kClassFrame,          // a static frame (a box the dialog paints into)
  kClassText,           // a static text, drawn by the layer
  kClassEdit,           // a one-line edit field
  kClassDropList,       // a drop-down list
  kClassPanelArea,      // where a common dialog puts its own controls (an extension panel)
  kClassCentredText,    // a static text centred in its place
  kClassRadioButton,    // an automatic radio button (the radios of a dialog form one group)
};

struct DialogItemTemplate {
  int32_t id;
  ControlClass cls;
  int16_t x, y, cx, cy;  // dialog units; a drop-down list's cy is its closed height
  const char* text;      // may be null
};

struct DialogTemplate {
  const char* name;
  int16_t cx, cy;  // client size in dialog units
  const char* caption;
  const char* fontName;  // the template font, whose base units lay the dialog out
  int16_t fontPoints;
  const DialogItemTemplate* items;
  int32_t itemCount;
};
