// Nuvra's plug-in property list (resource 16000).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/common/PropertyList.h"

PropertyListInfo NuvraPropertyListInfo();
const std::vector<uint8_t>& NuvraPropertyListBytes();
