// The rotations and flips of the images, each made one undo step.
#pragma once

#include "app/undo_history.h"
#include "stereo/pair_document.h"

namespace orv {

// Whether `id` is one of the rotation and flip commands: 2122 rotate both images clockwise, 2123 both
// counter-clockwise, 2219 only the right image clockwise, 2220 only the left image counter-clockwise,
// 2252 mirror the left image horizontally, 2253 the right one, 2257 flip the left image vertically,
// 2258 the right one.
bool IsImageEdit(int id);

// Runs one: the new images are made from the document's, then pushed as one undo step, and the offsets
// are reset to 0. With one image only the left image changes, and the commands on the right image alone
// do nothing. After a turn of one side both images are centred on black canvases of the larger size,
// so the pair keeps equal sizes. False, leaving the document and the history untouched, when a new
// image could not be made or the command does nothing.
bool RunImageEdit(int id, PairDocument& doc, UndoHistory& history, const ViewValues& view);

}  // namespace orv
