// The conversion job that the options of orvelle-cli describe, for one pair or for every item of a
// batch.
#pragma once

#include "align/alignment_file.h"
#include "batch/convert_job.h"
#include "cli/cli_options.h"

namespace orv {

// The job of the options, with `alignment` (the values the command applies) and the stored settings.
ConvertJob JobFor(const CliOptions& o, const AlignmentValues& alignment);

}  // namespace orv
