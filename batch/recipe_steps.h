// The conversion job a multi-conversion recipe asks of every input: how the input holds the pair,
// the changes to each image, the arrangement and the format written.
#pragma once

#include "batch/convert_job.h"
#include "batch/recipe.h"
#include "stereo/render_settings.h"

namespace orv {

// The job for every item of a run of `recipe` (all but its inputs and save.path), rendering with
// `base` (the user's anaglyph, JPEG and warp settings) where the recipe does not choose. It takes the
// recipe's steps in the recipe's order: each side's orientation, the automatic alignment or the fixed
// values, the auto crop, the position, the crop, the resize (or a multi-picture file's largest size),
// each side's gamma, the sharpening, the exchange of the sides, then the arrangement and the format's
// options. A DAS output takes none of the steps: it holds the source files as they are.
ConvertJob JobForRecipe(const Recipe& recipe, const RenderSettings& base);

// The automatic alignment's settings a recipe keeps (those of the user when the recipe was made).
AutoAlignSettings RecipeAutoAlignSettings(const Recipe& recipe);

}  // namespace orv
