// Whether the image a render writes keeps 32-bit floating-point channels, so
// that shaded values above 1 survive.
#pragma once

struct FilterRecord;
struct ParamBlock;
struct WorkingBlock;

// renderTarget 0: the host image is RGB96 or Gray32 or 32 bits deep;
// renderTarget 2: the offline output image is GrayFloat or RgbaFloat;
// the dialog preview (and anything missing): false.
bool FloatOutput(const ParamBlock& params, const FilterRecord* host, const WorkingBlock* working);
// The same for the current call (gParams, gFilterRecord, gGlobals).
bool FloatOutput();
