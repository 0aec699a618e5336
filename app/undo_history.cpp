/*
 * Keeps the edits as two deques of steps, undo and redo, with the newest at the back. Push and
 * Walk both start from TakeCurrent, which moves the document's images out into a step, so images
 * pass between the document and the steps by move and no pixels are copied. Swap and SetLevels
 * adjust the kept steps when the sides are exchanged or the limit changes.
 */
#include "app/undo_history.h"

#include <algorithm>
#include <charconv>
#include <utility>

namespace orv {

UndoHistory::UndoHistory(int limit) : limit_(std::clamp(limit, 0, kMaxLimit)) {}

int UndoHistory::LimitFromSetting(const std::string& text) {
    long long value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // Anything after the digits makes the text not a number, and so does a leading '+', which
    // from_chars does not take: "12x" gives 98.
    if (text.empty() || stop != end) return kMaxLimit;
    // A number too long for the type still says which end of the range was meant.
    if (error == std::errc::result_out_of_range) return text[0] == '-' ? 0 : kMaxLimit;
    if (error != std::errc()) return kMaxLimit;
    return int(std::clamp<long long>(value, 0, kMaxLimit));
}

// Leaves the document's images empty; both callers refill them right after.
UndoHistory::Step UndoHistory::TakeCurrent(PairDocument& doc, const ViewValues& view) {
    return {std::move(doc.left.image), std::move(doc.right.image), doc.alignment.offsetX, doc.alignment.offsetY,
            view};
}

void UndoHistory::Push(PairDocument& doc, const ViewValues& view, HDIB newLeft, HDIB newRight) {
    undo_.push_back(TakeCurrent(doc, view));
    redo_.clear();
    // A loop, not one drop: the limit may have been lowered without clearing.
    while (int(undo_.size()) > limit_ + 1) undo_.pop_front();
    doc.left.image = std::move(newLeft);
    doc.right.image = std::move(newRight);
}

bool UndoHistory::Walk(std::deque<Step>& from, std::deque<Step>& to, PairDocument& doc, ViewValues& view) {
    if (from.empty()) return false;
    // Taken before the step's values are written, since they overwrite the document's.
    Step current = TakeCurrent(doc, view);
    Step& step = from.back();
    doc.left.image = std::move(step.left);
    doc.right.image = std::move(step.right);
    doc.alignment.offsetX = step.offsetX;
    doc.alignment.offsetY = step.offsetY;
    view = step.view;
    from.pop_back();
    to.push_back(std::move(current));
    return true;
}

bool UndoHistory::Undo(PairDocument& doc, ViewValues& view) { return Walk(undo_, redo_, doc, view); }

bool UndoHistory::Redo(PairDocument& doc, ViewValues& view) { return Walk(redo_, undo_, doc, view); }

void UndoHistory::Clear() {
    undo_.clear();
    redo_.clear();
}

void UndoHistory::Swap() {
    for (auto* steps : {&undo_, &redo_})
        for (Step& step : *steps) {
            // One image stays on the left, where a document of one image keeps it.
            if (step.right) std::swap(step.left, step.right);
            step.offsetX = -step.offsetX;
            step.offsetY = -step.offsetY;
        }
}

bool UndoHistory::SetLevels(int levels) {
    // Levels 5 give limit 4; the result is true with four or more undo or redo steps kept.
    limit_ = std::clamp(levels, 1, kMaxLimit + 1) - 1;
    return UndoSteps() >= limit_ || RedoSteps() >= limit_;
}

}  // namespace orv
