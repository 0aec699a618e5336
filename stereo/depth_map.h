// The depth map of a stereo pair: a grey picture of how far apart each point of the scene lies in the
// two images, near details bright and far ones dark, black where nothing was matched. It is computed
// by OpenCV's semi-global matcher on the aligned pair.
#pragma once

#include "image/dib.h"

namespace orv {

// The depth map of the pair seen from the left image: a 24-bit grey image of `left`'s size. `right`
// and `left` are 24-bit images of one size, aligned so that the nearest details sit at the stereo
// window (right-image points at or to the right of their left-image partners). A pair with fewer than
// two well-populated depth levels, or too narrow to match, gives a black map. Empty when the sizes
// differ, memory runs out or the job is asked to stop.
HDIB DepthMap(const HDIB& right, const HDIB& left);

// The pair turned into the left image and its depth map: the side-by-side cut of the pair by the
// offsets (so both are the aligned overlap), its left half, and the depth map of the two halves.
// False, leaving the images alone, when the map cannot be made.
bool MakeDepthPair(HDIB& left, HDIB& right, int offsetX, int offsetY, bool panorama);

}  // namespace orv
