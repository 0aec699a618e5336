/*
 * Builds a table of point positions across a series, one call per image, and writes it out as
 * comma-separated text. The call for image 2 must come first: it replaces the table with one row
 * per point plus spare rows. Later calls only fill their image's columns in rows whose image-1
 * place matches exactly, and they do nothing if the image count differs or the table is empty.
 */
#include "align/series_table.h"

#include "base/strings.h"

namespace orv {

namespace {

constexpr int kSpareRows = 10;

}  // namespace

void AddToSeriesTable(SeriesTable& table, int images, int index, const std::vector<ControlPoint>& points,
                      double horizontalOffset, double verticalShift) {
    if (images < 2 || index < 2 || index > images) return;
    const size_t columns = 4 + 2 * size_t(images);
    // Image 2 uses columns 5 and 6, and image 3 uses columns 7 and 8.
    const size_t left = 2 * size_t(index) + 1;  // the first of the image's two columns
    if (index == 2) {
        table = {images, {}};
        for (const ControlPoint& p : points) {
            std::vector<double> row(columns, 0.0);
            row[1] = row[3] = p.x;
            row[2] = row[4] = p.y;
            row[5] = p.X;
            row[6] = p.Y;
            table.rows.push_back(std::move(row));
        }
        table.rows.insert(table.rows.end(), kSpareRows, std::vector<double>(columns, 0.0));
    } else if (table.images == images && !table.rows.empty()) {
        // Leaves out the spare rows at the end, which hold the offsets and no points.
        for (size_t r = 0; r + kSpareRows < table.rows.size(); ++r) {
            std::vector<double>& row = table.rows[r];
            for (const ControlPoint& p : points)
                if (!p.rejected && p.x == row[1] && p.y == row[2]) {
                    row[left] = p.X;
                    row[left + 1] = p.Y;
                    row[0] += 1;
                    break;
                }
        }
    } else {
        return;  // no table yet, or one of another series
    }
    // This row exists even when image 2 had no points, because the spare rows are always added.
    std::vector<double>& spare = table.rows[table.rows.size() - kSpareRows];
    spare[left] = horizontalOffset;
    spare[left + 1] = -verticalShift;
}

std::string SeriesTableText(const SeriesTable& table) {
    std::string text;
    for (const std::vector<double>& row : table.rows) {
        AppendFixed6(text, row[0]);
        // The doubled comma leaves an empty field between the count and the image-1 place.
        text += ",,";
        AppendFixed6(text, row[1]);
        text += ',';
        AppendFixed6(text, row[2]);
        text += ',';
        // Columns 3 to 4 + 2N hold N pairs, so the very last column is never written.
        for (size_t c = 3; c + 1 < row.size(); c += 2) {
            AppendFixed6(text, row[c]);
            text += ',';
            AppendFixed6(text, row[c + 1]);
            text += ',';
        }
        text += "\r\n";
    }
    return text;
}

}  // namespace orv
