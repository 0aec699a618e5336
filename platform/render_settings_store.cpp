/*
 * Reads the render settings from a settings snapshot, taking each of the two JPEG flags as set
 * when its integer is non-zero.
 */
#include "platform/render_settings_store.h"

#include "platform/anaglyph_store.h"

namespace orv {

RenderSettings RenderSettingsFrom(const SettingsSnapshot& settings) {
    RenderSettings r;
    r.anaglyph = AnaglyphSettingsFrom(settings);
    const int quality = settings.Int("nQuality", 70);
    // An out-of-range value, such as 0 or 100, gives 70.
    r.jpegQuality = quality >= 1 && quality <= 99 ? quality : 70;
    r.jpeg.noGhostRgb = settings.Int("NoghostRGB", 0) != 0;
    r.jpeg.nintendoTemplates = settings.Int("nMpotype", 0) != 0;
    return r;
}

}  // namespace orv
