// The undo history: its limits, walking back and forth, and the exchange of the sides.
#include "app/undo_history.h"

#include <gtest/gtest.h>

#include "test_images.h"

namespace orv {
namespace {

// Builds a w x h image whose every pixel is rgb; the 1 x 1 default is enough wherever only the
// colour matters.
HDIB Solid(uint32_t rgb, int w = 1, int h = 1) {
    return test::MakeImage(w, h, [rgb](int, int) { return rgb; });
}

// Reads the top-left pixel, which for an image from Solid is its one colour.
uint32_t Colour(const HDIB& image) { return test::PixelAt(image, 0, 0); }

// Each edit n (from 1) makes the left image the colour n, so the colour tells how far back we are.
void Edit(UndoHistory& history, PairDocument& doc, uint32_t n) { history.Push(doc, {}, Solid(n), HDIB()); }

// Empty or non-numeric text, including a number followed by letters, gives the default 98;
// negative values give 0 and values above 98 are held at 98, even when they overflow an int.
TEST(UndoHistory, LimitFromSetting) {
    const std::pair<const char*, int> cases[] = {
        {"", 98}, {"abc", 98}, {"12abc", 98}, {"-5", 0}, {"0", 0}, {"7", 7}, {"98", 98}, {"150", 98},
        {"99999999999999999999", 98}, {"-99999999999999999999", 0},
    };
    // The text is printed in quotes so that a failing empty case can still be told apart.
    for (const auto& [text, limit] : cases) EXPECT_EQ(UndoHistory::LimitFromSetting(text), limit) << '"' << text << '"';
}

// At the default limit of 98 the history keeps 99 steps, so 99 edits can all be undone, while a
// 100th edit pushes the oldest step out.
TEST(UndoHistory, DefaultKeepsNinetyNineEditsAndTheHundredthDropsTheOldest) {
    for (const int edits : {99, 100}) {
        PairDocument doc;
        doc.left.image = Solid(0);
        UndoHistory history;
        for (int n = 1; n <= edits; ++n) Edit(history, doc, n);
        ViewValues view;
        int undone = 0;
        while (history.Undo(doc, view)) ++undone;
        EXPECT_EQ(undone, 99) << edits;
        // For 99 edits this is colour 0, the image before any edit; for 100 it is colour 1,
        // because the step back to 0 was dropped.
        EXPECT_EQ(Colour(doc.left.image), uint32_t(edits - 99)) << edits;  // the original, or the first edit
        // Each of the 99 undos turned its step into a redo step.
        EXPECT_EQ(history.RedoSteps(), 99);
    }
}

TEST(UndoHistory, LimitZeroKeepsOneEdit) {
    PairDocument doc;
    doc.left.image = Solid(0);
    // A limit of 0 still keeps one step, so the second edit drops the first one.
    UndoHistory history(0);
    Edit(history, doc, 1);
    Edit(history, doc, 2);
    ViewValues view;
    EXPECT_TRUE(history.Undo(doc, view));
    EXPECT_EQ(Colour(doc.left.image), 1u);
    // A failed undo leaves the document as it was.
    EXPECT_FALSE(history.Undo(doc, view));
    EXPECT_EQ(Colour(doc.left.image), 1u);
}

// Push saves the document's images, offsets and the given view, then puts the new images in; Undo
// saves the current state as a redo step, so changes made after Push (the offsets, the view) come
// back on redo.
TEST(UndoHistory, UndoAndRedoGiveBackImagesOffsetsAndView) {
    PairDocument doc;
    doc.left.image = test::MakeImage(3, 2, [](int x, int y) { return test::Tag(1, x, y); });
    doc.right.image = test::MakeImage(3, 2, [](int x, int y) { return test::Tag(2, x, y); });
    doc.alignment.offsetX = 5;
    doc.alignment.offsetY = -3;
    // The addresses are kept so that the test can check the same pixel blocks are restored, not
    // equal copies of them.
    const uint8_t* leftBlock = doc.left.image.Data();
    const uint8_t* rightBlock = doc.right.image.Data();
    const ViewValues before{10, 20, 150}, after{1, 2, 50};

    UndoHistory history;
    history.Push(doc, before, Solid(0xAA0000, 2, 3), Solid(0x00BB00, 2, 3));
    // The offsets are reset outside the history, yet Undo still saves these zeros for the redo.
    doc.alignment.offsetX = doc.alignment.offsetY = 0;
    ViewValues view = after;
    EXPECT_FALSE(history.CanRedo());

    // A second round shows that one undo and redo can be repeated with the same blocks and values.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(history.Undo(doc, view));
        // The very blocks come back: the history moves images, it does not copy them.
        EXPECT_EQ(doc.left.image.Data(), leftBlock);
        EXPECT_EQ(doc.right.image.Data(), rightBlock);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) {
                EXPECT_EQ(test::PixelAt(doc.left.image, x, y), test::Tag(1, x, y));
                EXPECT_EQ(test::PixelAt(doc.right.image, x, y), test::Tag(2, x, y));
            }
        EXPECT_EQ(doc.alignment.offsetX, 5);
        EXPECT_EQ(doc.alignment.offsetY, -3);
        EXPECT_EQ(view, before);
        EXPECT_FALSE(history.CanUndo());
        // With nothing left to undo, Undo returns false and leaves the view alone.
        EXPECT_FALSE(history.Undo(doc, view));
        EXPECT_EQ(view, before);

        ASSERT_TRUE(history.Redo(doc, view));
        EXPECT_EQ(DibWidth(doc.left.image), 2);
        EXPECT_EQ(Colour(doc.left.image), 0xAA0000u);
        EXPECT_EQ(Colour(doc.right.image), 0x00BB00u);
        EXPECT_EQ(doc.alignment.offsetX, 0);
        EXPECT_EQ(doc.alignment.offsetY, 0);
        EXPECT_EQ(view, after);
        EXPECT_FALSE(history.Redo(doc, view));
    }
}

// Edits 1 and 2, one undo, then edit 3: the step for edit 2 is dropped and two undo steps remain,
// back to colour 1 and then to 0.
TEST(UndoHistory, EditAfterUndoDropsRedoAndClearDropsAll) {
    PairDocument doc;
    doc.left.image = Solid(0);
    UndoHistory history;
    Edit(history, doc, 1);
    Edit(history, doc, 2);
    ViewValues view;
    ASSERT_TRUE(history.Undo(doc, view));
    EXPECT_TRUE(history.CanRedo());
    Edit(history, doc, 3);
    EXPECT_FALSE(history.CanRedo());
    EXPECT_EQ(history.UndoSteps(), 2);
    ASSERT_TRUE(history.Undo(doc, view));
    EXPECT_EQ(Colour(doc.left.image), 1u);  // edit 2 is gone
    history.Clear();
    EXPECT_FALSE(history.CanUndo());
    EXPECT_FALSE(history.CanRedo());
}

// A step pushed with an empty right image turns the pair into one image, and undoing it restores
// the pair.
TEST(UndoHistory, StepOfOneImageComesBackAsOne) {
    PairDocument doc;
    doc.left.image = Solid(1);
    doc.right.image = Solid(2);
    UndoHistory history;
    history.Push(doc, {}, Solid(3), HDIB());  // the pair became one image
    ViewValues view;
    ASSERT_TRUE(history.Undo(doc, view));
    EXPECT_TRUE(doc.IsPair());
    EXPECT_EQ(Colour(doc.right.image), 2u);
    ASSERT_TRUE(history.Redo(doc, view));
    EXPECT_FALSE(doc.IsPair());
    EXPECT_EQ(Colour(doc.left.image), 3u);
}

TEST(UndoHistory, SwapExchangesEveryStep) {
    PairDocument doc;
    doc.left.image = Solid(1);
    doc.right.image = Solid(2);
    doc.alignment.offsetX = 4;
    doc.alignment.offsetY = 7;
    UndoHistory history;
    // Step 1 saves (1, 2) with offsets 4, 7 and the document becomes (3, 4); step 2 saves (3, 4)
    // with offsets 0, 0 and leaves only 5.
    history.Push(doc, {}, Solid(3), Solid(4));
    doc.alignment.offsetX = doc.alignment.offsetY = 0;
    history.Push(doc, {}, Solid(5), HDIB());  // and then one image
    ViewValues view;
    ASSERT_TRUE(history.Undo(doc, view));  // a redo step to exchange too

    // The document and the history are swapped together, so the shown pair (4, 3) and the saved
    // steps keep the same order.
    doc.Swap();
    history.Swap();
    EXPECT_EQ(Colour(doc.left.image), 4u);
    // Step 1 comes back swapped, as (2, 1) with both offsets negated.
    ASSERT_TRUE(history.Undo(doc, view));
    EXPECT_EQ(Colour(doc.left.image), 2u);
    EXPECT_EQ(Colour(doc.right.image), 1u);
    EXPECT_EQ(doc.alignment.offsetX, -4);
    EXPECT_EQ(doc.alignment.offsetY, -7);
    ASSERT_TRUE(history.Redo(doc, view));
    EXPECT_EQ(Colour(doc.left.image), 4u);
    EXPECT_EQ(Colour(doc.right.image), 3u);
    ASSERT_TRUE(history.Redo(doc, view));
    EXPECT_EQ(Colour(doc.left.image), 5u);  // one image stays on the left
    EXPECT_FALSE(doc.IsPair());
}

// The limit becomes the chosen levels less one, held between 0 and 98; SetLevels returns true when
// the history must be cleared, in the cases listed.
TEST(UndoHistory, SetLevelsSaysWhenToClear) {
    // Three edits, some undone; then the levels chosen.
    const struct {
        // The undos made before the call, the levels passed, and the limit and the result
        // expected.
        int undone, levels, limit;
        bool clear;
    } cases[] = {
        {0, 5, 4, false}, {0, 4, 3, true},  {0, 200, 98, false}, {0, 0, 0, true},
        {2, 3, 2, true},  {2, 4, 3, false}, {3, 4, 3, true},
    };
    for (const auto& c : cases) {
        PairDocument doc;
        doc.left.image = Solid(0);
        UndoHistory history;
        for (int n = 1; n <= 3; ++n) Edit(history, doc, n);
        ViewValues view;
        // Three edits allow at most three undos, so each undo here succeeds.
        for (int i = 0; i < c.undone; ++i) history.Undo(doc, view);
        EXPECT_EQ(history.SetLevels(c.levels), c.clear) << c.undone << " undone, " << c.levels << " levels";
        EXPECT_EQ(history.Limit(), c.limit) << c.levels << " levels";
    }
}

}  // namespace
}  // namespace orv
