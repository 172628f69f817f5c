// The scene of one render job derived from the settings and the image size.
#pragma once

#include "water/RenderContext.h"

struct ParamBlock;
struct NoiseTables;

// Sets width, height, aspect, invWidth and invHeight.
void SetContextImageSize(RenderContext& ctx, float width, float height);

// Fills every per-render field of ctx from the settings and the image size
// set before: spin, frame, scalars, colours, light, camera, the offset line,
// the ripple centre and the wave tables. Keeps pointers to params and noise,
// which must stay unchanged while the context is in use.
void DeriveScene(const ParamBlock& params, const NoiseTables& noise, RenderContext& ctx);
