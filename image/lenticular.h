// A lenticular print: the views of a series interleaved column by column under a sheet of lenses, so
// that each lens shows every view to its own angle.
#pragma once

#include <vector>

#include "image/dib.h"

namespace orv {

// The print of `views` (the first `views.size()` of a series of `count`) for a sheet of `pitch`
// lenses per inch, printed at `dpi` dots per inch and `widthHundredths` hundredths of an inch wide:
// Wo = dpi * width / 100 dots wide, as tall as the first view's proportions give. It starts as the
// first view at that size; every view is then resized to one column per lens (K = Wo * pitch / dpi)
// and view b takes the sub-columns [dpi * b / (pitch * count), dpi * (b + 1) / (pitch * count)) under
// each lens j, output column sub-column + j * dpi / pitch. Views not of 24 bits take no part. Empty
// when a value is not above 0, there is no view, or the print would be larger than an image can be.
HDIB LenticularImage(const std::vector<HDIB>& views, int count, int pitch, int dpi, int widthHundredths);

}  // namespace orv
