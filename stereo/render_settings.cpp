/*
 * Turns the render settings into the composers' context. Only a copy of the anaglyph settings is
 * validated before the tables are built, so the caller's settings stay untouched.
 */
#include "stereo/render_settings.h"

namespace orv {

ComposeContext ComposeContextFor(const RenderSettings& settings) {
    AnaglyphSettings anaglyph = settings.anaglyph;
    anaglyph.Validate();
    ComposeContext context;
    context.anaglyph = BuildAnaglyphTables(anaglyph);
    context.holobladeAngle = settings.holobladeAngle;
    context.holobladePreview = settings.holobladePreview;
    context.background = settings.background;
    context.warp = settings.warp;
    return context;
}

}  // namespace orv
