// Whether this process can show windows.
#pragma once

// Null when a window platform can start (the offscreen one named by
// QT_QPA_PLATFORM, a reachable X display or Wayland socket), else the
// message "cannot open the dialog: no display". Without QT_QPA_PLATFORM and
// with only a Wayland socket it asks for the Wayland platform.
const char* DisplayProblem();
