// A multi-conversion run made from a recipe and the inputs chosen: the items (pairs formed by the
// recipe's input type), the job each runs, the output names and the log's header. The desktop
// program, a job file started from the command line and the command line's --recipe all start
// their runs here.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "batch/batch_inputs.h"
#include "batch/batch_run.h"
#include "batch/recipe.h"
#include "batch/recipe_file.h"
#include "batch/series_align.h"
#include "stereo/render_settings.h"

namespace orv {

// The texts of the input types (InputFileType 0..5) and of the formats (OutputFileExt 0..7), as the
// panel and the log's header show them.
const char* InputTypeText(int inputType);
const char* OutputFormatText(int format);
// ".bmp", ".jpg", ".jps", ".png", ".tif", ".gif", ".mpo", ".das".
const char* OutputExtension(int format);

// The format a recipe writes: DAS holds two files as they are, so it is kept for separate files only
// and is JPG for any other input type.
int EffectiveOutputFormat(const Recipe& recipe);

// The run of `recipe` over `names` (without folder) in `folder`, the part [range.begin, range.end)
// of the sorted list (all of it by default). Separate left and right files pair two by two, or with
// the right folder's files by name (`by` says which right file a left one takes when no name
// matches); a left file without a partner is an item that fails to read. Every other input type
// makes one item of each file. Nothing, with the reason in *error, when the recipe cannot run
// (CheckRecipe) or no input is left.
std::optional<BatchRun> RecipeBatchRun(const Recipe& recipe, const RenderSettings& base, const std::string& folder,
                                       std::vector<std::string> names, PairBy by, std::optional<InputRange> range,
                                       std::string* error);

// The run of the recipe's image steps (crop, resize, gamma of the left side, sharpening) over single
// images, each written alone in the recipe's format (BMP, JPG, JPS, PNG or TIFF; JPG for another):
// the job on series of images. Nothing, with the reason, as RecipeBatchRun.
std::optional<BatchRun> SeriesBatchRun(const Recipe& recipe, const RenderSettings& base, const std::string& folder,
                                       std::vector<std::string> names, std::string* error);

// The run that lines up the series `names` in `folder` (in name order, without regard to case) by
// automatic alignment with the recipe's alignment settings, each image written as the job on series
// writes it (format and its options, output folder, prefix). Nothing, with the reason, as
// SeriesBatchRun.
std::optional<SeriesAlignRun> SeriesAlignRunFor(const Recipe& recipe, const RenderSettings& base,
                                                const std::string& folder, std::vector<std::string> names,
                                                SeriesAlignKind kind, bool fromMean, std::string* error);

// The run a job file describes, as the second process of a shared run takes it: the second half of
// its inputs (MultiLotRange), all of the folder's files when it says so. Nothing, with the reason,
// when the file cannot be read, is a slide-show list job (not available), or gives no run.
std::optional<BatchRun> JobFileBatchRun(const std::string& path, const RenderSettings& base, std::string* error,
                                        std::vector<std::string>* dropped);

}  // namespace orv
