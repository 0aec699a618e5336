// The points of a series aligned to its first image: which detail of the first image was found again
// in which later image, and where, with each image's offsets. The series job fills it one image after
// the other and writes it out.
#pragma once

#include <string>
#include <vector>

#include "align/control_points.h"

namespace orv {

// One row per point found between image 1 and image 2, then ten spare rows; each row holds 4 + 2N
// numbers for a series of N images: how many later images found the point again, its place (x, y) in
// image 1, then for image i (1..N) a pair in columns 2i + 1 and 2i + 2: (x, y) again for image 1, the
// matched place (X, Y) for each later one. The first spare row holds, in each image's columns, the
// horizontal offset found for it and its vertical shift negated.
struct SeriesTable {
    int images = 0;
    std::vector<std::vector<double>> rows;
};

// Takes the points of image `index` (2, 3, ... its place in the series of `images`), as the run left
// them: image 2 makes the table from all of them; a later image adds, to each row, the first accepted
// point whose left place is the row's exactly. Both note the offsets.
void AddToSeriesTable(SeriesTable& table, int images, int index, const std::vector<ControlPoint>& points,
                      double horizontalOffset, double verticalShift);

// The table as text: per row "%f,,%f,%f," with the count and the place in image 1, then "%f,%f," for
// each image's pair, and a line end.
std::string SeriesTableText(const SeriesTable& table);

}  // namespace orv
