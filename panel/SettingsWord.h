// The packed form of the on/off and choice options that presets and history rows carry.
#pragma once

#include <cstdint>

#include "ConversionOptions.h"

namespace tazu {

using SettingsWord = std::uint32_t;

}  // namespace tazu
