// The glue as a four-character key: "GL" and two digits, the form the
// scripting descriptor and the settings files carry. Here, below both the
// settings files and the scripting parameters, so neither takes it from the
// other.
#pragma once

#include <cstdint>

// "GL" and two digits 01..69 give the glue number; any other key gives 0.
int32_t GlueFromKey(uint32_t key);
// Glue 1..69 gives "GL" and its two digits; any other value "<NO>".
uint32_t KeyFromGlue(int32_t glue);
