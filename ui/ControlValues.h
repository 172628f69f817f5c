// The values behind the main dialog's controls, and the transfer between
// them and the settings.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/Window.h"

// The control's value: a slider's clamped edit number (the edit text is
// rewritten when clamping changed it), a list's item number from 1, else its
// controlValues entry.
double ReadControlValue(Window dialog, int32_t id);
// Shows a value: a slider's track and edit text ("%g"), a list's item, else
// SetControlValue.
void WriteControlValue(Window dialog, int32_t id, float value);
// Stores the value in controlValues and repaints the control.
void SetControlValue(Window dialog, int32_t id, int32_t value);

void SettingsToControls(Window dialog);
void ControlsToSettings(Window dialog);

// Numbers as the edit fields show and read them, whatever the process's
// locale: "%g", and a decimal number (anything else reads as 0).
void FormatControlNumber(double value, char* text, size_t capacity);
double ParseControlNumber(const char* text);
