/*
 * Turns clicks in the left and right panes into an alignment correction. PickPoint moves a
 * PointPicking through modes 31 to 34 and returns the picked points once one or two pairs are
 * complete. CorrectionFromPoints then derives each side's rotation and size and the change of
 * offsets, using TurnedPoint to move the first points as the corrected images would. UnturnedPoint
 * undoes TurnedPoint's mapping.
 */
#include "app/point_alignment.h"

#include <cmath>

namespace orv {

namespace {

// Tenths of a degree per radian, 1800 / pi.
constexpr double kTenthsPerRadian = 572.9577951308238;

// A line's angle in tenths of a degree, truncated.
int Angle(ImagePoint a, ImagePoint b) { return int(std::atan2(double(b.y - a.y), double(b.x - a.x)) * kTenthsPerRadian); }
double Length(ImagePoint a, ImagePoint b) { return std::hypot(double(b.x - a.x), double(b.y - a.y)); }
// The size value for a scale f: the image is scaled by (1000 + size) / 1000.
int SizeFor(double f) { return int(1000 * (f - 1)); }

}  // namespace

ImagePoint TurnedPoint(ImagePoint p, const SideAlignment& side, int width, int height) {
    const double a = side.rotation / kTenthsPerRadian;
    const double s = (side.size + 1000) / 1000.0;
    // The point is rotated and scaled about the image centre and then truncated; e.g. size 100 and
    // rotation 0 send a point 10 right of centre to 11 right of it.
    const int dx = p.x - width / 2, dy = p.y - height / 2;
    return {int(s * (std::cos(a) * dx - std::sin(a) * dy) + width / 2),
            int(s * (std::cos(a) * dy + std::sin(a) * dx) + height / 2)};
}

ImagePoint UnturnedPoint(ImagePoint p, const SideAlignment& side, int width, int height) {
    const double a = side.rotation / kTenthsPerRadian;
    const double s = (side.size + 1000) / 1000.0;
    // A size of -1000 or below gives no usable scale, so the point comes back unchanged.
    if (s <= 0) return p;
    const double dx = p.x - width / 2, dy = p.y - height / 2;
    // Applies the opposite rotation and divides by the scale, rounding to the nearest pixel
    // instead of truncating.
    return {int(std::lround((std::cos(a) * dx + std::sin(a) * dy) / s)) + width / 2,
            int(std::lround((std::cos(a) * dy - std::sin(a) * dx) / s)) + height / 2};
}

std::optional<PickedPoints> PickPoint(PointPicking& pk, int pane, ImagePoint p, bool shift) {
    if (pane != 1 && pane != 2) return std::nullopt;
    // The pane not clicked first; it is only used in modes 33 and 34, when firstPane has been set.
    const int other = 3 - pk.firstPane;
    const auto done = [&](int pairs) {
        PickedPoints out;
        out.pairs = pairs;
        out.referencePane = pk.firstPane;
        // Shift shares the correction only when two pairs were picked.
        out.shared = shift && pairs == 2;
        out.l1 = pk.first[1];
        out.l2 = pk.second[1];
        out.r1 = pk.first[2];
        out.r2 = pk.second[2];
        // Mode 0 makes every later click return nothing.
        pk.mode = 0;
        return std::optional<PickedPoints>(out);
    };
    switch (pk.mode) {
    case 31:
        pk.firstPane = pane;
        pk.first[pane] = p;
        pk.mode = 32;
        return std::nullopt;
    case 32:
        if (pane == pk.firstPane) {
            pk.second[pane] = p;
            pk.mode = 33;
            return std::nullopt;
        }
        // A click in the other pane in mode 32 completes one pair, which gives only the offsets.
        pk.first[pane] = p;
        return done(1);
    case 33:
    case 34:
        if (pane == pk.firstPane) {
            pk.mode = 0;
            return std::nullopt;
        }
        if (pk.mode == 33) {
            pk.first[other] = p;
            pk.mode = 34;
            return std::nullopt;
        }
        pk.second[other] = p;
        return done(2);
    default: return std::nullopt;
    }
}

PointCorrection CorrectionFromPoints(const PickedPoints& pts, int width, int height) {
    PointCorrection c;
    ImagePoint l1 = pts.l1, r1 = pts.r1;
    if (pts.pairs == 2) {
        // Angles are truncated tenths of a degree, so the difference of the two lines' angles is
        // the rotation that makes them parallel.
        const int aL = Angle(pts.l1, pts.l2), aR = Angle(pts.r1, pts.r2);
        const double lenL = Length(pts.l1, pts.l2), lenR = Length(pts.r1, pts.r2);
        if (pts.shared) {
            const double m = (lenL + lenR) / 2;
            // Each side turns by half the angle difference, and both lines are scaled to their
            // mean length; e.g. lengths 90 and 110 give sizes 111 and -90.
            c.left.rotation = (aR - aL) / 2;
            c.right.rotation = (aL - aR) / 2;
            if (lenL > 0) c.left.size = SizeFor(m / lenL);
            if (lenR > 0) c.right.size = SizeFor(m / lenR);
        } else if (pts.referencePane == 1) {
            c.right.rotation = aL - aR;
            if (lenR > 0) c.right.size = SizeFor(lenL / lenR);
        } else {
            c.left.rotation = aR - aL;
            if (lenL > 0) c.left.size = SizeFor(lenR / lenL);
        }
        // The offsets are measured between the first points as they lie after the rotation and
        // size are applied.
        if (!c.left.IsNeutral()) l1 = TurnedPoint(l1, c.left, width, height);
        if (!c.right.IsNeutral()) r1 = TurnedPoint(r1, c.right, width, height);
    }
    // dx is right minus left, while dy is left minus right.
    c.dx = r1.x - l1.x;
    c.dy = l1.y - r1.y;
    return c;
}

}  // namespace orv
