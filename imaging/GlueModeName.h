// The names of the glue modes, as the dialog's glue list and the PSD layer
// names show them.
#pragma once

#include <cstdint>

// "normal" for 1 to "contrast negate" for 69; the empty text for any other
// value. (The scripting dictionary has its own list, which names 26
// differently and leaves out 60 and 61.)
const char* GlueModeName(int32_t glue);
