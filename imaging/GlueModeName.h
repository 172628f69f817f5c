// The names of the glue modes, as the dialog's glue list and the PSD layer
// names show them.
#pragma once

#include <cstdint>

// The glue modes by number, as settings, scripting ("GL01" to "GL69") and the
// blend know them.
enum GlueMode : int32_t {
  kGlueNormal = 1,
  kGlueProceduralPlus,
  kGlueProceduralMinus,
  kGlueDifference,
  kGlueLighten,
  kGlueDarken,
  kGlueAdd,
  kGlueSubtract,
  kGlueMultiply,
  kGlueScreen,
  kGlueHardLight,
  kGlueOverlay,
  kGlueSuperlay,
  kGlueExclusion,
  kGlueColor,
  kGlueLuminance,
  kGlueLinearLight,
  kGluePinLight,
  kGlueSpinLight,
  kGlueVividA,
  kGlueVividB,
  kGlueSaturation,
  kGlueHue,
  kGlueSimilarity,
  kGlueCross,
  kGlueHardDiff,
  kGlueSoftLight,
  kGlueBright,
  kGlueDim,
  kGlueDodge,
  kGlueBurn,
  kGlueAce,
  kGlueKing,
  kGlueQueen,
  kGlueJack,
  kGlueAnd,
  kGlueOr,
  kGlueXor,
  kGlueMultibright,
  kGlueHot,
  kGlueCold,
  kGlueWet,
  kGlueDry,
  kGlueUp,
  kGlueDown,
  kGlueWax,
  kGlueWane,
  kGlueNorth,
  kGlueSouth,
  kGlueEast,
  kGlueWest,
  kGlueHardMix,
  kGlueFrontal,
  kGlueParietal,
  kGlueTemporal,
  kGlueOccipital,
  kGlueLimbic,
  kGlueDextrous,
  kGlueSinister,
  kGlueAnterior,
  kGluePosterior,
  kGlueScreendim,
  kGlueStarbright,
  kGlueGlow,
  kGlueReflect,
  kGlueShimmer,
  kGlueLustre,
  kGlueNegation,
  kGlueContrastNegate,
};
constexpr int32_t kFirstGlue = kGlueNormal;
constexpr int32_t kLastGlue = kGlueContrastNegate;

// "normal" for 1 to "contrast negate" for 69; the empty text for any other
// value. (The scripting dictionary has its own list, which names 26
// differently and leaves out 60 and 61.)
const char* GlueModeName(int32_t glue);
