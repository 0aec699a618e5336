// The render settings as the settings store keeps them.
#pragma once

#include "platform/settings_store.h"
#include "stereo/render_settings.h"

namespace orv {

// The anaglyph values (anaglyph_store.h), "nQuality" (1..99, else 70), "NoghostRGB" and "nMpotype"
// (1: the Nintendo 3DS camera template for multi-picture frames).
RenderSettings RenderSettingsFrom(const SettingsSnapshot& settings);

}  // namespace orv
