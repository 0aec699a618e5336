// SURF features ("speeded-up robust features"): blob-like points found as maxima of a box-filter
// approximation of the Hessian determinant over positions and scales, each with a dominant orientation
// and a descriptor of Haar wavelet responses around it, so that the same detail can be found again in
// the other image of a pair however it is shifted, scaled a little or turned.
//
// The method, as published: an integral image makes every box sum cost four look-ups; octave o samples
// every 2^o pixels with filters of 3 (2^(o+1) (l + 1) + 1) pixels for the layers l; a point is kept
// where the determinant beats its 26 neighbours in position and scale and the threshold, and its
// position and size are interpolated by a quadratic fit. Its orientation is the longest sum of Haar
// responses in a 60-degree window; its descriptor has 4 x 4 subregions of 5 x 5 samples turned to
// that orientation, 4 sums each (8 when extended), scaled to unit length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orv {

// An 8-bit grey picture held by the caller.
struct GreyImage {
    const uint8_t* pixels = nullptr;  // the top row first
    int width = 0, height = 0;
    size_t stride = 0;  // bytes from one row to the next
};

struct SurfParams {
    double hessianThreshold = 500;  // least determinant of a kept point (grey levels squared)
    int octaves = 3;
    int octaveLayers = 4;  // layers searched per octave (two more are computed as their neighbours)
    bool extended = true;  // 128-element descriptors; 64 otherwise
};

struct SurfKeypoint {
    float x = 0, y = 0;    // pixels from the top-left pixel's centre
    float size = 0;        // side of the Hessian filter that found the point, in pixels
    float angle = 0;       // dominant orientation, degrees 0..360, clockwise on screen (y runs down)
    float response = 0;    // Hessian determinant at the point
    int laplacian = 0;     // +1 for a dark blob on a lighter ground, -1 for a light one
};

struct SurfFeatures {
    std::vector<SurfKeypoint> points;
    std::vector<float> descriptors;  // descriptorLength values per point, in the order of the points
    int descriptorLength = 0;

    const float* Descriptor(size_t i) const { return descriptors.data() + i * size_t(descriptorLength); }
};

// The points of `image` whose determinant exceeds the threshold, strongest first (ties by position),
// without orientation or descriptor. Octaves whose filters do not fit in the image give nothing.
std::vector<SurfKeypoint> SurfDetect(const GreyImage& image, const SurfParams& params);

// Sets each point's angle and computes its descriptor (64 or 128 values).
SurfFeatures SurfDescribe(const GreyImage& image, std::vector<SurfKeypoint> points, bool extended);

// Both steps.
SurfFeatures SurfExtract(const GreyImage& image, const SurfParams& params);

}  // namespace orv
