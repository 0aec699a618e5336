/*
 * Checks how start-up arguments become an action: InterpretCommandLine sorts the arguments using
 * an existence callback, then DecideStart turns the result and the settings into a StartAction.
 * Pairs, menu words, slide-show lists, batch jobs, single files, file addresses and downloads are
 * covered.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <set>

namespace orv {
namespace {

using Kind = StartAction::Kind;

// An existence check that accepts any path.
const auto kAnything = [](const std::string&) { return true; };

// Runs both stages with one callback that reports only the paths in `missing` as absent; bare
// names resolve into the program folder given here.
StartAction Start(const std::vector<std::string>& args, int comset = 0, bool swap = false,
                  const std::set<std::string>& missing = {}) {
    const auto exists = [&](const std::string& p) { return !missing.count(p); };
    return DecideStart(InterpretCommandLine(args, exists), StartSettings{comset, swap, "/opt/orvelle/"}, exists);
}

TEST(CommandLine, PairsOpenInTheSameOrderWhicheverWayTheyAreGiven) {
    for (const auto& args : {std::vector<std::string>{"/a b/x_l.jpg", "/a b/x_r.jpg"},
                             std::vector<std::string>{"/a b/x_r.jpg", "/a b/x_l.jpg"}}) {
        // Setting 30 gives input format 3 and the swap flag passes through; in both orders the _l
        // file is the left path.
        const StartAction a = Start(args, 30, true);
        EXPECT_EQ(a.kind, Kind::OpenPair);
        EXPECT_EQ(a.command, 2072);
        EXPECT_EQ(a.leftPath, "/a b/x_l.jpg");
        EXPECT_EQ(a.mainPath, "/a b/x_r.jpg");
        EXPECT_EQ(a.inputFormat, 3);
        EXPECT_TRUE(a.swap);
    }
    // Every further argument replaces the second path.
    EXPECT_EQ(InterpretCommandLine({"m", "a", "b", "c"}, kAnything).secondPath, "c");
}

TEST(CommandLine, WhatTheFirstArgumentAsksFor) {
    EXPECT_EQ(Start({}).kind, Kind::Nothing);
    // The first argument is matched without regard to case.
    EXPECT_EQ(Start({"idm_flview"}).command, 2141);
    EXPECT_EQ(Start({"IDM_FLVIEW", "x.jpg"}).kind, Kind::FileList);
    EXPECT_EQ(Start({"/p/x.jpg"}, 0, false, {"/p/x.jpg"}).kind, Kind::Nothing);  // unreadable: start screen

    // The .txt ending is matched without regard to case.
    const StartAction list = Start({"shows.TXT"});
    EXPECT_EQ(list.kind, Kind::SlideShow);
    EXPECT_EQ(list.command, 2160);
    EXPECT_EQ(list.mainPath, "/opt/orvelle/shows.TXT");  // no folder: the program's
    EXPECT_EQ(Start({"/lists/shows.txt"}).mainPath, "/lists/shows.txt");

    const StartAction job = Start({"/jobs/night.2nd"});
    EXPECT_EQ(job.kind, Kind::BatchJob);
    EXPECT_EQ(job.command, 2119);
    EXPECT_TRUE(job.hidden);
}

TEST(CommandLine, OneFileByTheInputFormat) {
    // The input format follows the setting: 95 gives format 9 in single-image mode, 100 asks for
    // the format, and 4 gives format 0.
    const StartAction plain = Start({"/p/x.jpg"}, 95);
    EXPECT_EQ(plain.kind, Kind::OpenSingle);
    EXPECT_EQ(plain.command, 2058);
    EXPECT_TRUE(plain.singleImageMode);
    EXPECT_EQ(plain.inputFormat, 9);
    const StartAction ask = Start({"/p/x.jpg"}, 100);
    EXPECT_TRUE(ask.askFormat);
    EXPECT_FALSE(ask.singleImageMode);
    const StartAction sbs = Start({"/p/x.jpg"}, 4);
    EXPECT_EQ(sbs.inputFormat, 0);
    EXPECT_FALSE(sbs.singleImageMode);
}

TEST(CommandLine, FileAddressesAndDownloads) {
    const std::set<std::string> files = {"/p q/x_L.JPG", "/p q/x_R.JPG"};
    const auto isFile = [&](const std::string& p) { return files.count(p) > 0; };
    // The path is percent-decoded and the partner comes from swapping the side letter, kept only
    // when the callback says it exists.
    const CommandLine url = InterpretCommandLine({"file:///p%20q/x_L.JPG"}, isFile);
    EXPECT_EQ(url.kind, CommandLine::Kind::FileUrl);
    EXPECT_EQ(url.mainPath, "/p q/x_L.JPG");
    EXPECT_EQ(url.secondPath, "/p q/x_R.JPG");
    EXPECT_EQ(InterpretCommandLine({"file:///p%20q/y_L.JPG"}, isFile).secondPath, "");  // no partner file
    EXPECT_EQ(InterpretCommandLine({"file://localhost/p/a.jpg"}, isFile).mainPath, "/p/a.jpg");
    // A decoded NUL empties the path.
    EXPECT_EQ(InterpretCommandLine({"file:///p/a%00b.jpg"}, isFile).mainPath, "");

    // The scheme is matched without regard to case, and the partner address swaps r for l.
    const CommandLine web = InterpretCommandLine({"HTTPS://example.org/s/x_r.jpg"}, isFile);
    EXPECT_EQ(web.kind, CommandLine::Kind::Download);
    EXPECT_EQ(web.partnerUrl, "HTTPS://example.org/s/x_l.jpg");
    EXPECT_EQ(web.partnerSide, 2);
    EXPECT_EQ(InterpretCommandLine({"http.jpg"}, isFile).kind, CommandLine::Kind::Files);  // too short
}

}  // namespace
}  // namespace orv
