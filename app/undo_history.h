// The undo and redo steps of the editing commands. A step holds the images, offsets and view values
// that an edit replaced; steps own their images, so walking back and forth moves them and copies no
// pixels.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "image/dib.h"
#include "stereo/pair_document.h"

namespace orv {

// What the view showed with a step, restored with it.
struct ViewValues {
    int scrollX = 0, scrollY = 0, zoom = 100;
    bool operator==(const ViewValues&) const = default;
};

class UndoHistory {
public:
    // The limit counts the steps kept beyond the newest one: limit + 1 edits can be undone.
    explicit UndoHistory(int limit = kMaxLimit);

    // The limit from its stored text ("nUndoBC"): empty or not a number gives 98; anything else is
    // brought into 0..98.
    static int LimitFromSetting(const std::string& text);

    // Makes an edit one step: the document's images, its two offsets and `view` as they are become the
    // newest undo step; `newLeft` and `newRight` become the document's images (newRight empty for one
    // image). The redo steps are dropped.
    void Push(PairDocument& doc, const ViewValues& view, HDIB newLeft, HDIB newRight);

    // Walk one step back or forward: the document's images and offsets and `view` take the step's, and
    // what was current becomes a step of the other direction. False, changing nothing, without a step.
    bool Undo(PairDocument& doc, ViewValues& view);
    bool Redo(PairDocument& doc, ViewValues& view);

    void Clear();

    // The sides of the document were exchanged: every step exchanges its images and negates its
    // offsets, so undoing after the exchange gives the earlier images in the order now shown. A step of
    // one image keeps it on the left.
    void Swap();

    bool CanUndo() const { return !undo_.empty(); }
    bool CanRedo() const { return !redo_.empty(); }
    int UndoSteps() const { return int(undo_.size()); }
    int RedoSteps() const { return int(redo_.size()); }
    int Limit() const { return limit_; }

    // The number of levels chosen by the user (brought into 1..99): the limit becomes levels - 1. True
    // when the undo or redo steps kept reach the new limit: the caller then clears the whole history.
    bool SetLevels(int levels);

    static constexpr int kMaxLimit = 98;

private:
    struct Step {
        HDIB left, right;
        int32_t offsetX = 0, offsetY = 0;
        ViewValues view;
    };

    static Step TakeCurrent(PairDocument& doc, const ViewValues& view);
    static bool Walk(std::deque<Step>& from, std::deque<Step>& to, PairDocument& doc, ViewValues& view);

    int limit_;
    std::deque<Step> undo_, redo_;  // newest at the back
};

}  // namespace orv
