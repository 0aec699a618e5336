// Splits the rows of an image into bands run on the machine's cores. Small images run on the calling
// thread: starting threads costs more than the work.
#pragma once

#include <functional>

namespace orv {

// Calls body(firstRow, endRow) for bands covering [0, rows). `pixelsPerRow` decides whether the job
// is big enough to split. Each band writes only its own rows, so results do not depend on the split.
void ParallelRows(int rows, int pixelsPerRow, const std::function<void(int, int)>& body);

// Forces the number of bands (0 = by the job's size and the machine's cores), so tests can check
// that a split changes nothing.
void SetParallelBands(int bands);

}  // namespace orv
