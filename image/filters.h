// Filters on 24-bit images: a gamma tone curve, a 3 x 3 sharpening and an edge detector that draws the
// edges of a photograph as black lines on white. Each returns a new image of the same size, or nothing
// when an image is not 24-bit or memory is short.
#pragma once

#include "image/dib.h"

namespace orv {

// Every channel of every pixel through the tone table floor(255 * (v / 255)^(100 / gamma)), gamma in
// hundredths brought into 1..500 (0.01 dark .. 5.00 light); 100 copies the image unchanged.
HDIB ImageGamma(const HDIB& image, int hundredths);

// Strength 0 (soft) .. 64 (hard); 0 copies the image unchanged. The outermost rows and columns are
// copied as they are.
HDIB ImageSharpen(const HDIB& image, int strength);

// Edge pixels black, every other pixel white: a zero crossing of a 5 x 5 Laplacian-like response whose
// grey gradient exceeds `threshold` (limited to 1..254). The 2-pixel frame is white.
HDIB ImageEdges(const HDIB& image, int threshold);

}  // namespace orv
