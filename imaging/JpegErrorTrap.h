// A libjpeg error manager that returns to the caller instead of ending the
// process: errors (and, when asked, warnings about corrupt data) jump back to
// the setjmp of the coding call; no message is ever printed.
#pragma once

#include <csetjmp>
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

struct JpegErrorTrap {
  jpeg_error_mgr manager;  // first, so the library's pointer is ours
  std::jmp_buf jump;
  bool failOnWarning;
};

// Sets up the trap and returns its manager for cinfo->err.
jpeg_error_mgr* InstallJpegErrorTrap(JpegErrorTrap* trap, bool failOnWarning);
