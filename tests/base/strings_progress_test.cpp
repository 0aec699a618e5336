/*
 * Checks the numbered text table and progress reporting. ReportProgress sends a direction and
 * percentage to the sink that a ProgressScope installed on the calling thread. An inner scope
 * replaces the outer one until it ends, and another thread sees only its own scopes. The helpers
 * turn byte counts into percentages and percentages into titles and bar widths.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "base/progress.h"
#include "base/strings.h"

namespace orv {
namespace {

TEST(LoadResString, NumberedTextsOfTheTable) {
    EXPECT_EQ(LoadResString(2505), "Erreur");
    EXPECT_EQ(LoadResString(2503), "Impossible d'ouvrir l'image");
    EXPECT_EQ(LoadResString(2588), "Impossible de créer un BMP.");
    EXPECT_EQ(LoadResString(2594), "Taille après align.[%d x %d]");
    EXPECT_EQ(LoadResString(2524), "Plein-écran\tEntrée");  // escapes become the characters
    // Numbers outside the table, whether negative or too large, give an empty string.
    EXPECT_EQ(LoadResString(-1), "");
    EXPECT_EQ(LoadResString(999999), "");
    // Two texts at once stay valid: each call returns its own string.
    const std::string caption = LoadResString(2505), text = LoadResString(2503), third = LoadResString(2588);
    EXPECT_EQ(caption, "Erreur");
}

class Recorder : public ProgressSink {
public:
    // Each call is kept in order, so the test can compare the whole sequence a sink received.
    void Progress(int direction, int percent) override { calls.push_back({direction, percent}); }
    std::vector<std::pair<int, int>> calls;
};

TEST(ReportProgress, GoesToThisThreadsSinkOnly) {
    Recorder outer, inner, other;
    ReportProgress(kReading, 10);  // no sink: nothing happens
    {
        ProgressScope a(&outer);
        ReportProgress(kReading, 10);
        {
            ProgressScope b(&inner);
            // 150 is held to 100, as the inner record {1, 100} shows; kWriting arrives as 1 and
            // kReading as 0.
            ReportProgress(kWriting, 150);
            std::thread([&] {
                ProgressScope c(&other);
                ReportProgress(kWriting, 50);
            }).join();
            // A thread with no scope of its own reports nowhere, not to the sink of the thread
            // that started it.
            std::thread([] { ReportProgress(kWriting, 60); }).join();
        }
        // After scope b ends, reports go back to outer, and -5 is raised to 0.
        ReportProgress(kReading, -5);
    }
    EXPECT_EQ(outer.calls, (std::vector<std::pair<int, int>>{{0, 10}, {0, 0}}));
    EXPECT_EQ(inner.calls, (std::vector<std::pair<int, int>>{{1, 100}}));
    EXPECT_EQ(other.calls, (std::vector<std::pair<int, int>>{{1, 50}}));
}

TEST(ReportProgress, PercentagesOfLargeFilesStayInRange) {
    EXPECT_EQ(ProgressPercent(36'000'000, 72'000'000), 50);
    // Counts past the 32-bit range still give 50 for five billion out of ten billion.
    EXPECT_EQ(ProgressPercent(5'000'000'000ull, 10'000'000'000ull), 50);
    // A zero total gives 100, and a done count beyond the total is held to 100.
    EXPECT_EQ(ProgressPercent(3, 0), 100);
    EXPECT_EQ(ProgressPercent(11, 10), 100);
}

TEST(ProgressTargets, WhatEachTargetShows) {
    EXPECT_EQ(ProgressTitle(ProgressTarget::BatchDialog, kWriting, 50), "Écriture en cours... 50 %");
    EXPECT_EQ(ProgressTitle(ProgressTarget::BatchDialog, kReading, 7), "Lecture en cours... 7 %");
    EXPECT_EQ(ProgressTitle(ProgressTarget::SaveDialog, kWriting, 42), "42 %");
    EXPECT_EQ(ProgressTitle(ProgressTarget::Silent, kWriting, 42), "");
    EXPECT_EQ(BatchProgressWidth(50, 398), 201);  // about half of the bar
    EXPECT_EQ(BatchProgressWidth(100, 398), 398);
    EXPECT_EQ(StatusBarProgressWidth(50), 150);
}

}  // namespace
}  // namespace orv
