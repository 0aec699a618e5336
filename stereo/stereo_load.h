// Opening one file that holds both images of a pair (side by side or JPS, over/under, interlaced, an
// anaglyph, turned halves, MPO, DAS, a two-frame GIF) and cutting it into the left and the right
// image, by the layout the user chose.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "image/dib.h"

namespace orv {

class Prompt;
class StereoPair;

// The layout of a single stereo file. The numbers are those of the "Format Image Stéréo" dialog
// (button id - 2981) and of the command-line preferences, so they are fixed.
enum class StereoFormat : int32_t {
    SideBySide = 0,      // left half, right half
    OverUnder = 1,       // top half, bottom half
    Interlaced = 2,      // alternate rows
    AnaglyphGrey = 3,    // red as grey; the stronger of green and blue as grey
    Sis = 4,             // turned clockwise: right = top half, left = bottom half
    AnaglyphColour = 5,  // red as grey; blue and green kept, green as red
    TriDeltaHH = 6,      // bottom halves of the image turned clockwise (left) and counter-clockwise (right)
    TriDeltaBB = 7,      // top halves of the same
    LeftRightLeft = 8,   // left third, middle third
    Single = 20,         // not a pair: the whole image, left side only
};

// The assigned numbers; 9 (the dialog's "Image unique" button) is taken as 20, as its callers pass it.
std::optional<StereoFormat> StereoFormatFromInt(int value);
// The dialog's button text ("&&" stands for one "&" in a button).
std::string_view StereoFormatName(StereoFormat format);

struct StereoCut {
    HDIB left;
    HDIB right;  // empty for Single
};

// The two images cut out of one image by `format`, as 24-bit images. Halves and thirds are integer
// divisions (an odd last column or row is dropped); rows of an interlaced image count from the
// bottom row. Both empty when the image is too small to cut or memory is short.
StereoCut StereoCutImage(const HDIB& image, StereoFormat format);

// Opens `path` into the pair's two sides: an MPO (by its name) through the MPO reader, else the image
// readers, else a DAS file; MPO and DAS results are always cut in halves and bring their recorded
// alignment as the pair's offsets, a two-frame GIF gives its frames whatever the format, a name
// ending "stj" is stretched to twice its width first. With `applyAlignment`, a pair cut in halves
// is cut again with the offsets applied, which then return to 0. Titles are the file name with
// " - Gauche" and " - Droite" (texts 2636, 2637); a single image fills the left side and marks the
// right one in use with no image. False (both sides cleared) when nothing could read the file.
bool StereoLoad(Prompt* prompt, const std::string& path, StereoPair& pair, StereoFormat format, bool applyAlignment);
// The same from the file's bytes, read once by the caller; `path` names it (its extension counts).
bool StereoLoadMemory(Prompt* prompt, const std::string& path, const uint8_t* data, size_t size, StereoPair& pair,
                      StereoFormat format, bool applyAlignment);

// How a file holds its pair, as it says by itself.
struct StereoFileLayout {
    StereoFormat format = StereoFormat::SideBySide;
    // The right view is the one the cut gives as left (the left half, the top half, the first field):
    // the two cut images are to be exchanged.
    bool rightFirst = false;

    bool operator==(const StereoFileLayout&) const = default;
};

// The layout a file announces by itself: side by side for a multi-picture file holding a stereo pair,
// an STJ file and a DAS container; for a JPS file, what its JPS header says, or without one (by its
// name) the format's convention of the right view in the left half. Nothing for any other file, which
// is then one image unless the user says otherwise.
std::optional<StereoFileLayout> StereoLayoutOfFile(const std::string& path);
std::optional<StereoFileLayout> StereoLayoutOfBytes(const std::string& path, const uint8_t* data, size_t size);

// The same cut for an image already in memory (a pasted one): titles "Coller Image - Gauche" and
// "Coller Image - Droite" (texts 2597, 2598), file type "pasted". False (both sides cleared) when the
// image cannot be cut.
bool StereoSplit(const HDIB& image, StereoPair& pair, StereoFormat format);

}  // namespace orv
