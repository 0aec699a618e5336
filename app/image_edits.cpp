#include "app/image_edits.h"

#include <utility>

#include "image/transform.h"
#include "stereo/stereo_pair.h"

namespace orv {

namespace {

// What a command does to one side; the side it leaves alone is copied as it is.
enum class SideOp { Keep, Clockwise, CounterClockwise, Mirror, Flip };

struct ImageEdit {
    int id;
    SideOp left, right;
};

constexpr ImageEdit kEdits[] = {
    {2122, SideOp::Clockwise, SideOp::Clockwise}, {2123, SideOp::CounterClockwise, SideOp::CounterClockwise},
    {2219, SideOp::Keep, SideOp::Clockwise},      {2220, SideOp::CounterClockwise, SideOp::Keep},
    {2252, SideOp::Mirror, SideOp::Keep},         {2253, SideOp::Keep, SideOp::Mirror},
    {2257, SideOp::Flip, SideOp::Keep},           {2258, SideOp::Keep, SideOp::Flip},
};

const ImageEdit* FindEdit(int id) {
    for (const ImageEdit& edit : kEdits)
        if (edit.id == id) return &edit;
    return nullptr;
}

bool Turns(SideOp op) { return op == SideOp::Clockwise || op == SideOp::CounterClockwise; }

HDIB Apply(const HDIB& image, SideOp op) {
    switch (op) {
    case SideOp::Keep: return DibDuplicate(image);
    case SideOp::Clockwise: return ImageRotate90(image, true);
    case SideOp::CounterClockwise: return ImageRotate90(image, false);
    case SideOp::Mirror: return ImageOrient(image, 2);  // mirror left/right
    case SideOp::Flip: return ImageOrient(image, 4);    // mirror top/bottom
    }
    return {};
}

}  // namespace

bool IsImageEdit(int id) { return FindEdit(id) != nullptr; }

bool RunImageEdit(int id, PairDocument& doc, UndoHistory& history, const ViewValues& view) {
    const ImageEdit* edit = FindEdit(id);
    if (!edit) return false;
    const bool pair = doc.IsPair();
    if (!pair && edit->left == SideOp::Keep) return false;
    // Every new image is made before the history is touched, so a failure leaves nothing half done.
    HDIB left = Apply(doc.left.image, edit->left);
    HDIB right = pair ? Apply(doc.right.image, edit->right) : HDIB();
    if (!left || (pair && !right)) return false;
    if (pair && Turns(edit->left) != Turns(edit->right) && !EqualizeSides(left, right)) return false;
    history.Push(doc, view, std::move(left), std::move(right));
    doc.alignment.offsetX = 0;
    doc.alignment.offsetY = 0;
    return true;
}

}  // namespace orv
