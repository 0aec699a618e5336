/*
 * Checks the path helpers: the extension and folder of a path, the left/right side-letter swap
 * that finds a partner file, and ASCII-only comparison without case. Each case passes a path and
 * compares the returned text or count, and the swap functions are also checked on the string they
 * change or fill.
 */
#include "base/paths.h"

#include <gtest/gtest.h>

namespace orv {
namespace {

TEST(FileExtension, TextAfterTheLastDotOfTheName) {
    EXPECT_EQ(FileExtension("/a/b/photo.JPG"), "JPG");
    EXPECT_EQ(FileExtension("x.tar.gz"), "gz");
    // With no dot in the name, the whole name after the last separator comes back; the dot in the
    // folder is not taken.
    EXPECT_EQ(FileExtension("/a/b.c/noext"), "noext");
    EXPECT_EQ(FileExtension("/a/b/"), "");
    // Multi-byte UTF-8 characters in the folder and name do not disturb the search for the last
    // dot.
    EXPECT_EQ(FileExtension("/été/日本.jps"), "jps");
}

TEST(FileDirectory, UpToTheLastSeparator) {
    EXPECT_EQ(FileDirectory("/a/b/photo.jpg"), "/a/b/");
    EXPECT_EQ(FileDirectory("photo.jpg"), "");
    EXPECT_EQ(FileDirectory("/日/x.jpg"), "/日/");  // the "/" after a multi-byte character counts
}

TEST(PartnerName, SwapsTheSideLetterBeforeAShortExtension) {
    struct Case {
        const char* in;
        const char* out;
        int side;
    };
    // The expected side is 1 when the letter was l or L, 2 when it was r or R, and 0 when the path
    // is left unchanged. A four-letter extension such as jpeg, an empty extension and a name that
    // is only an extension all give 0.
    const Case cases[] = {
        {"a_r.jpg", "a_l.jpg", 2},     {"/p/x_L.JPG", "/p/x_R.JPG", 1}, {"x_l.jps", "x_r.jps", 1},
        {"pair_R.j", "pair_L.j", 2},   {"photo.jpeg", "photo.jpeg", 0}, {"a_l.jpeg", "a_l.jpeg", 0},
        {"photo.jpg", "photo.jpg", 0}, {"l.", "l.", 0},                 {".jpg", ".jpg", 0},
        {"/d/l.jpg", "/d/r.jpg", 1},   {"/dir.l/x", "/dir.l/x", 0},     {"", "", 0},
    };
    for (const Case& c : cases) {
        // PartnerName changes the string in place, so each case works on its own copy.
        std::string path = c.in;
        EXPECT_EQ(PartnerName(path), c.side) << c.in;
        EXPECT_EQ(path, c.out) << c.in;
    }
}

TEST(PairedName, SwapsTheLetterBeforeTheLastDotOfTheName) {
    const struct {
        const char* in;
        int result;
        const char* out;
    } cases[] = {
        {"/p/a_l.jpg", 1, "/p/a_r.jpg"},
        {"/p/a_R.JPG", 1, "/p/a_L.JPG"},
        {"a_l.jpeg", 1, "a_r.jpeg"},          // any extension length, unlike the start-up rule
        {"/p/photo.jpg", 0, "/p/photo.jpg"},
        {"/p/l.jpg", 1, "/p/r.jpg"},
        {"/p/.l", 0, "/p/.l"},                // a dot that starts the name
        {"/p/a_l.", 0, "/p/a_l."},            // a dot that ends it
        {"/dir.l/name", 0, "/dir.l/name"},    // a dot in a folder, none in the name
        {"noext", 0, "noext"},
    };
    for (const auto& c : cases) {
        // In every case out is filled: with the swapped name when the result is 1, and with the
        // input as it is when the result is 0.
        std::string out;
        EXPECT_EQ(PairedName(c.in, out), c.result) << c.in;
        EXPECT_EQ(out, c.out) << c.in;
    }
}

TEST(CompareIgnoringCase, AsciiLettersOnly) {
    EXPECT_TRUE(EqualsIgnoreCase("JPG", "jpg"));
    EXPECT_FALSE(EqualsIgnoreCase("jpg", "jpeg"));
    // Without case, "A_l" and "a_r" first differ at l against r, so the first is less.
    EXPECT_TRUE(LessIgnoreCase("A_l.jpg", "a_r.jpg"));
    EXPECT_FALSE(LessIgnoreCase("a_r.jpg", "A_L.jpg"));
    EXPECT_TRUE(LessIgnoreCase("A", "a"));  // equal but for case: bytes decide
    EXPECT_FALSE(LessIgnoreCase("a", "A"));
}

}  // namespace
}  // namespace orv
