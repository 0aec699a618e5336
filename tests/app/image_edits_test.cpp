// The rotation and flip commands on a small pair whose pixels are letters, so each result can be
// written down by hand.
#include "app/image_edits.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_images.h"

namespace orv {
namespace {

using Rows = std::vector<std::string>;  // top row first; a pixel's colour is its letter, '.' is black

HDIB FromRows(const Rows& rows) {
    const int h = int(rows.size());
    return test::MakeImage(int(rows[0].size()), h, [&](int x, int y) { return uint32_t(uint8_t(rows[h - 1 - y][x])); });
}

Rows ToRows(const HDIB& image) {
    const int w = DibWidth(image), h = DibHeight(image);
    Rows rows(h, std::string(w, '?'));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t c = test::PixelAt(image, x, h - 1 - y);
            rows[y][x] = c == 0 ? '.' : c < 0x80 ? char(c) : '?';
        }
    return rows;
}

const Rows kLeft = {"abc", "def"};
const Rows kRight = {"ABC", "DEF"};

// The letter pair with offsets that every edit resets.
PairDocument LetterPair() {
    PairDocument doc;
    doc.left.image = FromRows(kLeft);
    doc.right.image = FromRows(kRight);
    doc.alignment.offsetX = 6;
    doc.alignment.offsetY = -2;
    return doc;
}

TEST(ImageEditsOnAPair, EachCommandTurnsOrMirrorsItsSidesAndUndoes) {
    const struct {
        int id;
        Rows left, right;
    } cases[] = {
        {2122, {"da", "eb", "fc"}, {"DA", "EB", "FC"}},
        {2123, {"cf", "be", "ad"}, {"CF", "BE", "AD"}},
        // One side turned: both centred on 3 x 3 black canvases.
        {2219, {"abc", "def", "..."}, {"DA.", "EB.", "FC."}},
        {2220, {"cf.", "be.", "ad."}, {"ABC", "DEF", "..."}},
        {2252, {"cba", "fed"}, kRight},
        {2253, kLeft, {"CBA", "FED"}},
        {2257, {"def", "abc"}, kRight},
        {2258, kLeft, {"DEF", "ABC"}},
    };
    const ViewValues view{3, 4, 200};
    for (const auto& c : cases) {
        PairDocument doc = LetterPair();
        UndoHistory history;
        ASSERT_TRUE(IsImageEdit(c.id));
        ASSERT_TRUE(RunImageEdit(c.id, doc, history, view)) << c.id;
        EXPECT_EQ(ToRows(doc.left.image), c.left) << c.id;
        EXPECT_EQ(ToRows(doc.right.image), c.right) << c.id;
        EXPECT_EQ(doc.alignment.offsetX, 0) << c.id;
        EXPECT_EQ(doc.alignment.offsetY, 0) << c.id;
        EXPECT_EQ(history.UndoSteps(), 1) << c.id;

        ViewValues shown{0, 0, 100};
        ASSERT_TRUE(history.Undo(doc, shown)) << c.id;
        EXPECT_EQ(ToRows(doc.left.image), kLeft) << c.id;
        EXPECT_EQ(ToRows(doc.right.image), kRight) << c.id;
        EXPECT_EQ(doc.alignment.offsetX, 6) << c.id;
        EXPECT_EQ(doc.alignment.offsetY, -2) << c.id;
        EXPECT_EQ(shown, view) << c.id;
    }
}

TEST(ImageEditsOnAPair, OtherCommandsAndFailuresLeaveEverythingAlone) {
    PairDocument doc = LetterPair();
    UndoHistory history;
    for (const int id : {2121, 2124, 2254, 2012}) {
        EXPECT_FALSE(IsImageEdit(id)) << id;
        EXPECT_FALSE(RunImageEdit(id, doc, history, {})) << id;
    }
    // A right image of a depth that cannot be turned or mirrored: the left one would succeed, but
    // nothing may change.
    WriteLE16(doc.right.image.Data() + 14, 32);
    for (const int id : {2122, 2253}) {
        EXPECT_FALSE(RunImageEdit(id, doc, history, {})) << id;
        EXPECT_EQ(ToRows(doc.left.image), kLeft) << id;
        EXPECT_FALSE(history.CanUndo()) << id;
        EXPECT_EQ(doc.alignment.offsetX, 6) << id;
    }
}

TEST(ImageEditsOnOneImage, OnlyTheLeftImageChanges) {
    const struct {
        int id;
        Rows left;  // empty: the command does nothing
    } cases[] = {
        {2122, {"da", "eb", "fc"}}, {2123, {"cf", "be", "ad"}}, {2219, {}}, {2220, {"cf", "be", "ad"}},
        {2252, {"cba", "fed"}},     {2253, {}},                 {2257, {"def", "abc"}}, {2258, {}},
    };
    for (const auto& c : cases) {
        PairDocument doc;
        doc.left.image = FromRows(kLeft);
        UndoHistory history;
        EXPECT_EQ(RunImageEdit(c.id, doc, history, {}), !c.left.empty()) << c.id;
        EXPECT_FALSE(doc.IsPair()) << c.id;
        EXPECT_EQ(ToRows(doc.left.image), c.left.empty() ? kLeft : c.left) << c.id;
        EXPECT_EQ(history.UndoSteps(), c.left.empty() ? 0 : 1) << c.id;
    }
}

}  // namespace
}  // namespace orv
