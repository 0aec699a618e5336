// Splits the rows of an image into bands run on the threads the calling thread's job may use (every
// core outside a job). Small images run on the calling thread: starting threads costs more than the
// work. This is the one place that starts threads for image work.
#pragma once

#include <functional>

namespace orv {

// Calls body(firstRow, endRow) for bands covering [0, rows). `pixelsPerRow` decides whether the job
// is big enough to split. Each band writes only its own rows, so results do not depend on the split.
// Once the job is asked to stop, no further band starts: the caller then finds the job stopped and
// throws the unfinished result away.
void ParallelRows(int rows, int pixelsPerRow, const std::function<void(int, int)>& body);

// Runs task(0) .. task(count - 1), each on a thread of the job's budget (independent decodes).
void ParallelTasks(int count, const std::function<void(int)>& task);

// Runs task(0) .. task(count - 1) at the same time, task 0 on the calling thread and each other on a
// thread of its own, whatever the job's budget: for stages that hand rows to each other and would wait
// for ever if they ran in turn.
void RunTogether(int count, const std::function<void(int)>& task);
// Forces the number of bands (0 = by the job's size and the machine's cores), so tests can check
// that a split changes nothing.
void SetParallelBands(int bands);

}  // namespace orv
