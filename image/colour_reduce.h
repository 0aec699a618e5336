// Colour reduction: a true-colour image turned into a palette image of 2..256 colours, for the writers
// of palette files. Every distinct colour is weighted by how smooth the neighbourhoods of its pixels
// are (a pixel of a smooth area counts eight times), colours are compared in a luma/chroma space with
// a tone curve, the weighted colour set is split box by box along its principal axis where the
// squared deviation is least, and each pixel takes the nearest palette colour, without dithering.
// Reports its progress as the reducing stage and answers a stop request of the calling thread's job.
#pragma once

#include <cstdint>
#include <vector>

#include "image/dib.h"

namespace orv {

// Palette size for the colour-reduction index of the settings: 0 or 1 -> 256, 2 -> 128 ... 8 -> 2;
// other indices are clamped to 0..8.
int PaletteSize(int index);

// A new palette image of the same size: 1 bit per pixel for N <= 2, 4 bits for N <= 16, else 8 bits,
// rows bottom-up holding palette indices. The colour table has the 2^depth entries of the depth; the
// first N (`paletteSize`, limited to 2..256) are the palette, sorted by luma, darkest first. When fewer
// than N colours are found (an image of fewer colours) black entries follow them, which no pixel uses;
// entries past N are black and unused too. Accepts 1-, 4-, 8- and 24-bit images. Empty for other
// depths, when the job is asked to stop or when memory runs out.
HDIB ReduceColours(const HDIB& image, int paletteSize);

// The pieces worth checking on their own.
namespace colour_detail {

// A colour in the working space: chroma (u, v) and luma y, in units of 1 / (255 * 2^14).
struct Working {
    int32_t u = 0, v = 0, y = 0;
};

// The tone curve of a value 0..1 and its inverse.
double ToneCurve(double x);
double InverseToneCurve(double t);

// A colour 0xRRGGBB to the working space, and a working-space point back to the nearest colour.
Working ToWorking(uint32_t rgb);
uint32_t FromWorking(const Working& w);

int64_t SquaredDistance(const Working& a, const Working& b);

// Smooth pixels of a 24-bit image as 0/1, rows from the top; the outermost rows and columns are never
// smooth.
std::vector<uint8_t> SmoothPixels(const HDIB& image);

// Index of the palette entry nearest to a point, the lowest on ties, by looking at every entry.
int NearestFull(const std::vector<Working>& palette, const Working& p);

// The same answer through a grid of 40 x 40 x 40 cells of 2^17 units: each cell keeps the entries that
// can be nearest to some point inside it. Points outside the grid, or in a cell not built, are searched
// in full.
class PaletteGrid {
public:
    explicit PaletteGrid(std::vector<Working> palette);

    // Marks the cell of a point, then builds the candidate lists of every marked cell (in row bands).
    void Want(const Working& p);
    void Build();

    int Nearest(const Working& p) const;

private:
    std::vector<Working> palette_;
    std::vector<uint8_t> wanted_;
    std::vector<std::vector<uint16_t>> cells_;
};

}  // namespace colour_detail

}  // namespace orv
