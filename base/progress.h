// The one progress readout. Long reads and writes call ReportProgress; where it goes (status bar,
// batch dialog, save dialog, terminal, nowhere) depends on the sink installed for the calling thread,
// so a batch worker and the window thread never draw into each other's windows.
#pragma once

#include <cstdint>
#include <string>

namespace orv {

// The colour reduction before a palette file is written reports as a stage of its own.
enum ProgressDirection { kReading = 0, kWriting = 1, kReducing = 2 };

// Where progress is drawn, by the numbers the settings and dialogs use.
enum class ProgressTarget { StatusBar = 0, Silent = 1, BatchDialog = 10, SaveDialog = 20 };

class ProgressSink {
public:
    virtual ~ProgressSink() = default;
    virtual void Progress(int direction, int percent) = 0;
};

// Sends a percentage (clamped to 0..100) to this thread's sink; nothing when there is none.
void ReportProgress(int direction, int percent);

// done * 100 / total in 64 bits, so files past 21 MB do not give negative percentages.
int ProgressPercent(uint64_t done, uint64_t total);

// Installs a sink for the calling thread for the scope's life; the previous one comes back after.
class ProgressScope {
public:
    explicit ProgressScope(ProgressSink* sink);
    ~ProgressScope();
    ProgressScope(const ProgressScope&) = delete;
    ProgressScope& operator=(const ProgressScope&) = delete;

private:
    ProgressSink* previous_;
};

// What each target shows, for the sinks that draw it.
// Title text: "%d %" for the save dialog, "Lecture en cours... %d %" / "Écriture en cours... %d %" /
// "Couleurs réduites %d %" for the batch dialog; empty for the other targets.
std::string ProgressTitle(ProgressTarget target, int direction, int percent);
// Width in pixels of the status-bar bar (3 pixels per per cent).
int StatusBarProgressWidth(int percent);
// Filled part of the batch dialog's bar of `width` pixels: percent * width / 99, at most the width.
int BatchProgressWidth(int percent, int width);

// Writes "Lecture en cours... 42 %" style lines over each other on a terminal.
class TerminalProgressSink : public ProgressSink {
public:
    explicit TerminalProgressSink(int fd) : fd_(fd) {}
    ~TerminalProgressSink() override;
    void Progress(int direction, int percent) override;

private:
    int fd_;
    int last_ = -1;
};

}  // namespace orv
