// The enabling expression of a plug-in's property list: a small boolean
// language over the host's document ("in (PSHOP_ImageMode, RGBMode, ...) &&
// (PSHOP_ImageMode != MultichannelMode)").
#pragma once

#include <cstdint>
#include <string>

struct EnableContext {
  int32_t imageMode = 0;   // plugInMode*
  int32_t imageDepth = 8;  // bits per channel
  bool hasAlpha = false;
  bool hasSelection = false;
};

// Evaluates the expression; false with a reason when it cannot be parsed or
// names something the host does not know.
bool EvaluateEnableExpression(const std::string& expression, const EnableContext& context,
                              bool* enabled, std::string* error);

// "RGBMode" and the other mode names of the expressions, and back.
const char* ModeConstantName(int32_t mode);
// The mode for the host's display ("RGB", "Gray16", "Multichannel").
const char* ModeDisplayName(int32_t mode);
