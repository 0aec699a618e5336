// The table of a series aligned to its first image.
#include "align/series_table.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace orv {
namespace {

TEST(SeriesTable, LaterImagesFindTheFirstImagesPointsAgain) {
    SeriesTable table;
    // Image 2 of 3: every point makes a row, the rejected one too.
    AddToSeriesTable(table, 3, 2, {{false, 10, -20, 12, -19}, {true, 5.5, 7, 40, 9}, {false, -3, 4, -1, 4.5}}, 6, 1.5);
    ASSERT_EQ(table.rows.size(), 3u + 10u);
    ASSERT_EQ(table.rows[0].size(), 10u);
    EXPECT_EQ(table.rows[0], (std::vector<double>{0, 10, -20, 10, -20, 12, -19, 0, 0, 0}));
    EXPECT_EQ(table.rows[1][5], 40);
    // The offsets in the first spare row, in image 2's columns.
    EXPECT_EQ(table.rows[3], (std::vector<double>{0, 0, 0, 0, 0, 6, -1.5, 0, 0, 0}));

    // Image 3: the first accepted point at a row's place exactly; rejected points and near misses do not count.
    AddToSeriesTable(table, 3, 3,
                     {{true, 10, -20, 99, 99}, {false, 10, -20, 14, -18}, {false, 10, -20, 77, 77},
                      {false, 5.5, 7, 41, 10}, {false, -3.000001, 4, 0, 0}},
                     -2, -0.25);
    EXPECT_EQ(table.rows[0], (std::vector<double>{1, 10, -20, 10, -20, 12, -19, 14, -18, 0}));
    EXPECT_EQ(table.rows[1][0], 1);  // rejected with image 2, found with image 3
    EXPECT_EQ(table.rows[2][0], 0);
    EXPECT_EQ(table.rows[3][7], -2);
    EXPECT_EQ(table.rows[3][8], 0.25);

    const std::string text = SeriesTableText(table);
    EXPECT_EQ(text.substr(0, text.find('\n') + 1),
              "1.000000,,10.000000,-20.000000,10.000000,-20.000000,12.000000,-19.000000,14.000000,-18.000000,\r\n");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 13);
}

TEST(SeriesTable, IndexesOutsideTheSeriesChangeNothing) {
    SeriesTable table;
    AddToSeriesTable(table, 3, 3, {{false, 1, 2, 5, 6}}, 0, 0);  // image 2 made no table: nothing to add to
    EXPECT_TRUE(table.rows.empty());
    AddToSeriesTable(table, 3, 2, {{false, 1, 2, 3, 4}}, 0, 0);
    const std::vector<std::vector<double>> before = table.rows;
    AddToSeriesTable(table, 3, 4, {{false, 1, 2, 5, 6}}, 0, 0);
    AddToSeriesTable(table, 4, 3, {{false, 1, 2, 5, 6}}, 0, 0);  // another series' size
    AddToSeriesTable(table, 3, 1, {{false, 1, 2, 5, 6}}, 0, 0);
    EXPECT_EQ(table.rows, before);
}

}  // namespace
}  // namespace orv
