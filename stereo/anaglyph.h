// Anaglyphs: the left and the right image in one colour picture for glasses with two colour filters.
// The left image goes to red in red/cyan, red/green and red/blue anaglyphs, to blue in yellow/blue.
//
// The settings (kinds, gamma and contrast per side, the optimized matrix, the ghost-reduction
// parameters) are read into one value; the composers take the tables built from it, a snapshot that
// a batch can copy when it starts, so nothing they read can change under them.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "image/dib.h"
#include "image/side_crop.h"
#include "stereo/stereo_mode.h"

namespace orv {

// The user's anaglyph settings, as the settings store keeps them.
struct AnaglyphSettings {
    GreyAnaglyphColours greyColours = GreyAnaglyphColours::RedCyan;  // "nAnatype"
    ColourAnaglyphKind colourKind = ColourAnaglyphKind::Colour;      // "nAnactype"
    int leftGamma = 100;      // "nGmmar", hundredths, 1..500
    int leftContrast = 0;     // "nContr", -100..100
    int rightGamma = 100;     // "nGmmab"
    int rightContrast = 0;    // "nContb"
    // The optimized matrix in thousandths ("nOptang"): 0-2 L -> red, 3-5 R -> green, 6-8 R -> blue,
    // 9-11 R -> red, 12-14 L -> green, 15-17 L -> blue (each red, green, blue of the pixel).
    std::array<int32_t, 18> matrix = {1000, 0, 0, 0, 1000, 0, 0, 0, 1000, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    std::array<int32_t, 18> savedMatrix = matrix;  // "nOptang1"
    std::array<int, 4> ghost = {128, 128, 128, 128};  // "Analux": p0..p3, 0..255, 128 neutral
    int ghostBase = 1;  // "Analux": 0 colour, 1 half colour, 2 optimized

    // Brings every value into its range (values from files and older versions are not trusted).
    void Validate();
};

// The tab-ended lists of the store ("%d\t" per entry) and their reading: entries the text does not
// reach keep their values.
std::string FormatIntList(const int32_t* values, int count);
void ParseIntList(const std::string& text, int32_t* values, int count);

// A tone table from a gamma (hundredths, 100 = 1.0) and a contrast (-100..100): the gamma curve, then
// the contrast curve. Gamma 100 with contrast 0 is the identity.
std::array<uint8_t, 256> BuildToneTable(int gamma, int contrast);

// The two ghost-reduction curves from p0, p1 (lightness) and p2, p3 (channels).
struct GhostCurves {
    std::array<uint8_t, 256> lightness;
    std::array<uint8_t, 256> channel;
};
GhostCurves BuildGhostCurves(const std::array<int, 4>& p);
// Ghost reduction of one pixel, through Hunter Lab and back, in place.
void GhostReducePixel(uint8_t& red, uint8_t& green, uint8_t& blue, const GhostCurves& curves);

// Everything the composers read, built once from the settings.
struct AnaglyphTables {
    GreyAnaglyphColours greyColours = GreyAnaglyphColours::RedCyan;
    ColourAnaglyphKind colourKind = ColourAnaglyphKind::Colour;
    std::array<uint8_t, 256> leftTone{};
    std::array<uint8_t, 256> rightTone{};
    std::array<int32_t, 18> matrix{};
    GhostCurves ghost{};
    int ghostBase = 1;
};
AnaglyphTables BuildAnaglyphTables(const AnaglyphSettings& s);

// Grey values before and after ghost reduction, counted by the ghost-reduced composer for the
// ghost-reduction dialog's histograms.
struct GhostHistograms {
    std::array<uint32_t, 256> before{};
    std::array<uint32_t, 256> after{};
};

// The composers: W' x H' from the cut pair (see SideCrop), or empty when an input is missing or not
// 24-bit, the right image is smaller than the left, or the cut is empty.
// Mode 21: dispatches on tables.greyColours.
HDIB ComposeGreyAnaglyph(const HDIB& left, const HDIB& right, const SideCrop& crop, const AnaglyphTables& tables);
HDIB ComposeGreyYellowBlue(const HDIB& left, const HDIB& right, const SideCrop& crop, const AnaglyphTables& tables);
// Mode 22: dispatches on tables.colourKind; `histograms` (may be null) receives the ghost-reduced
// kind's counts.
HDIB ComposeColourAnaglyph(const HDIB& left, const HDIB& right, const SideCrop& crop, const AnaglyphTables& tables,
                           GhostHistograms* histograms = nullptr);
HDIB ComposeYellowBlueAnaglyph(const HDIB& left, const HDIB& right, const SideCrop& crop, const AnaglyphTables& tables);
HDIB ComposeOptimizedAnaglyph(const HDIB& left, const HDIB& right, const SideCrop& crop, const AnaglyphTables& tables);
HDIB ComposeGhostReducedAnaglyph(const HDIB& left, const HDIB& right, const SideCrop& crop,
                                 const AnaglyphTables& tables, GhostHistograms* histograms = nullptr);
HDIB ComposeDuboisAnaglyph(const HDIB& left, const HDIB& right, const SideCrop& crop);

// Whether the composers may use the processor's vector instructions where it has them (the default).
// Both paths give the same bytes; tests switch this off to compare them.
void SetAnaglyphVectorKernels(bool enabled);

// grey(p) = (299 R + 587 G + 114 B) / 1000, integer division: neutral greys stay themselves.
inline int GreyValue(int red, int green, int blue) { return (299 * red + 587 * green + 114 * blue) / 1000; }

}  // namespace orv
