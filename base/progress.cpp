/*
 * Routes progress through a thread-local sink pointer that ProgressScope installs and restores,
 * and computes what each target draws. TerminalProgressSink redraws one terminal line.
 */
#include "base/progress.h"

#include <unistd.h>

#include <algorithm>

#include "base/strings.h"

namespace orv {

namespace {
thread_local ProgressSink* tCurrentSink = nullptr;
}

void ReportProgress(int direction, int percent) {
    if (tCurrentSink) tCurrentSink->Progress(direction, std::clamp(percent, 0, 100));
}

int ProgressPercent(uint64_t done, uint64_t total) {
    if (total == 0) return 100;
    if (done >= total) return 100;
    // 3 of 8 gives 37, with the product computed in 64 bits.
    return int(done * 100 / total);
}

ProgressScope::ProgressScope(ProgressSink* sink) : previous_(tCurrentSink) { tCurrentSink = sink; }
ProgressScope::~ProgressScope() { tCurrentSink = previous_; }

std::string ProgressTitle(ProgressTarget target, int direction, int percent) {
    switch (target) {
    case ProgressTarget::SaveDialog:
        return FormatText("%d %%", percent);
    case ProgressTarget::BatchDialog:
        // Picks the batch dialog's format text by direction: reducing, writing, or otherwise
        // reading.
        return FormatText(LoadResString(direction == kReducing ? 2834 : direction == kWriting ? 2590 : 2589).c_str(), percent);
    default:
        return {};
    }
}

int StatusBarProgressWidth(int percent) { return 3 * percent; }

int BatchProgressWidth(int percent, int width) {
    // 99 per cent already fills the bar: 50 per cent of 200 pixels gives 101, and 100 per cent is
    // held at 200.
    return std::min(int(int64_t(percent) * width / 99), width);
}

TerminalProgressSink::~TerminalProgressSink() {
    // Ends the overwritten line only if one was written.
    if (last_ >= 0) (void)!write(fd_, "\n", 1);
}

void TerminalProgressSink::Progress(int direction, int percent) {
    // Writing at 42 per cent gives 1042, so the same stage and percentage repeated writes nothing.
    const int key = direction * 1000 + percent;
    if (key == last_) return;
    last_ = key;
    const std::string line = "\r" + ProgressTitle(ProgressTarget::BatchDialog, direction, percent);
    (void)!write(fd_, line.data(), line.size());
}

}  // namespace orv
