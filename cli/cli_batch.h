// orvelle-cli --batch: every pair found in the files and folders given, converted into one folder.
#pragma once

#include "align/alignment_file.h"
#include "base/job_context.h"
#include "batch/recipe.h"
#include "cli/cli_options.h"

namespace orv {

// Takes what a saved recipe says into options the command line left unset (the command line wins):
// the arrangement, the output format, JPEG quality or target size, TIFF compression, the swap, the
// prefix and the output folder. The recipe's other steps go into the job itself.
void ApplyRecipe(const Recipe& recipe, CliOptions& o);

// Runs the batch the options describe; the log goes to stdout, the failures to stderr. The exit
// status: 0 all done, 1 some failed, 2 a usage error.
int RunCliBatch(CliOptions o, const AlignmentValues& alignment, const JobContext& context);

}  // namespace orv
