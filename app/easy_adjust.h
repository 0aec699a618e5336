// The easy adjustment's numbers as its dialog shows them, the link between the two sides' values, and
// the preview of the pair: both sides warped on a small copy and shown as a grey anaglyph (or one side
// alone).
#pragma once

#include <string>

#include "align/alignment_file.h"
#include "image/dib.h"
#include "image/side_crop.h"

namespace orv {

// "1.5 Degré", "-0.3 Degré": tenths of a degree.
std::string AngleText(int tenths);
// "1.5", "-0.3": the barrel value in tenths.
std::string BarrelText(int tenths);
// "125.0 %": the size value (tenths of a per cent of change) as the scale in per cent.
std::string SizeText(int size);
// "50 mm - FOV=39.4 Deg.": the focal length and the whole horizontal angle of view.
std::string FocalText(int focalLength);

// The values the dialog edits.
enum class EasyField { Rotation, Size, PerspectiveV, PerspectiveH, Barrel };
int& Field(SideAlignment& side, EasyField field);

// A side's value set to `value`; with `linked`, the other side follows: the same rotation, horizontal
// perspective and barrel, the opposite vertical perspective (sizes are not linked).
void SetField(AlignmentValues& values, bool left, EasyField field, int value, bool linked);

// The rotation that levels a guide drawn from `a` to `b` (rows counted downwards): the line's angle,
// its ends taken from left to right, in tenths of a degree, brought into -45..+45 degrees.
int LevellingRotation(int ax, int ay, int bx, int by);

// What the preview shows: 0 both images as a grey anaglyph (red the left one, green and blue the
// right one), 1 the left image alone, 2 the right one alone.
enum class PreviewShow { Both = 0, Left = 1, Right = 2 };

// Where the preview cuts copies of copyWidth x copyHeight (of images `fullWidth` wide): the offsets
// at the copies' scale, limited as the composers limit them.
SideCrop PreviewCut(int copyWidth, int copyHeight, int fullWidth, const AlignmentValues& values);

// The preview of the pair: `left` and `right` are small copies of the images (of the full images'
// `fullWidth` wide), each warped by its side's values; the right one is placed by the offsets scaled to
// the copies, and the overlap shown as the anaglyph, or one side in its colour.
HDIB EasyPreview(const HDIB& left, const HDIB& right, int fullWidth, const AlignmentValues& values, PreviewShow show);

// The preview at 100 %: `left` and `right` are the full images, and only the window of width x height
// at (x, y) from the top-left corner of the overlap is made, so it follows a slider as fast as the small
// preview whatever the images' size. Outside the overlap the window is black.
HDIB EasyPreviewWindow(const HDIB& left, const HDIB& right, const AlignmentValues& values, PreviewShow show, int x,
                       int y, int width, int height);
// The size of the overlap that EasyPreviewWindow scrolls over; (0, 0) when the warps fail.
std::pair<int, int> EasyPreviewFullSize(const HDIB& left, const HDIB& right, const AlignmentValues& values);

}  // namespace orv
