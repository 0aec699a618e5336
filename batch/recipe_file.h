// Setting files (.mcv) and job files (.2nd) of multi conversion.
//
// A setting file is a profile text with one section "[Data]" and one "key=value" line per value, CRLF
// line ends; numbers are decimal, texts as they stand. The keys come in seven groups, in this order:
//   1. MultiConvFile=1, then the input, geometry, sharpening, gamma, swap, prefix and folder keys;
//   2. with JPG or JPS output: TargetSizeOn, then TargetSize or JpegQuality, AddThumbnail,
//      RemadeThumbnail, and NoCompressionGhosting for the anaglyph arrangements 9..19; with any other
//      format: ColorDepth, and TiffComp for TIFF;
//   3. SaveBorders, 4. AddLogo, 5. AutoAlignment, 6. ValueAlignOn, 7. AddText: each switch, then the
//      rest of its group only when the switch is 1.
// A group that is not written is not read either: its values stay as they were.
//
// A job file is a setting file followed, in the same section, by szProcessFolder (the input folder,
// or the list file), nProcess, nIAll (0 selected files, 1 all files of the folder, 2 a slide-show
// list) and "file0" to "file<nProcess - 1>", the input names without folder.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "batch/recipe.h"

namespace orv {

// The bytes of the setting file that holds `recipe`. Line breaks in a text become spaces; a text
// with blanks at either end, or between quotes, is written between double quotes, which the reader
// takes off again.
std::string RecipeText(const Recipe& recipe);
// Writes the file; it replaces an older one only once it is whole. False when it cannot be written.
bool SaveRecipe(const std::string& path, const Recipe& recipe);

// Reads the text of a setting file over `current`: the groups the file holds replace their values,
// a key missing from such a group reads as 0 (a number) or "" (a text). Keys compare without case,
// blanks around keys and values are ignored, LF and CRLF read alike, lines starting with ';' or '#'
// and other sections are skipped; when a key is there twice the first counts. Texts are cut to 255
// bytes (at a character boundary), except the folders and the logo file, which are paths and are
// kept whole.
//
// Nothing, with a one-line reason in *error (when given), when the text is not a setting file (no
// MultiConvFile=1, more than 1 MiB, NUL bytes), a number is not a whole decimal number of 32 bits,
// a switch is not 0 or 1, a choice is beyond its list (input type, orientations, arrangement,
// format, fit mode, colour adjustment, colour reduction, TIFF compression), a path is longer than
// 4095 bytes, or FilePrefix holds a "/". The reason names the key. Sharpen is brought into 0..64 and
// the gammas into 1..500. The border, logo and text values are taken as they stand.
std::optional<Recipe> ParseRecipe(std::string_view text, const Recipe& current, std::string* error);
// The same for the file at `path`; the reason also tells a file that cannot be read.
std::optional<Recipe> LoadRecipe(const std::string& path, const Recipe& current, std::string* error);

// A recipe with the inputs it runs on: what the first process of a two-process run hands the second.
struct RecipeJob {
    Recipe recipe;
    std::string szProcessFolder;  // the input folder, or the slide-show list
    int nIAll = 0;                // 0 selected files, 1 all files of the folder, 2 a slide-show list
    std::vector<std::string> files;  // names without folder

    bool operator==(const RecipeJob&) const = default;
};

std::string RecipeJobText(const RecipeJob& job);
bool SaveRecipeJob(const std::string& path, const RecipeJob& job);

// Reads a job file as ParseRecipe reads a setting file (with the same refusals, and nIAll beyond
// 0..2), then its inputs: at most 5000 of them (nProcess is held there), up to the first "file%d"
// that is missing. A name that could reach outside the input folder or does not fit an input slot
// (one holding "/" or "\", ".", "..", empty, or longer than 127 bytes) is left out and added to
// *dropped (when given), so that the caller can log it.
std::optional<RecipeJob> ParseRecipeJob(std::string_view text, const Recipe& current, std::string* error,
                                        std::vector<std::string>* dropped);
std::optional<RecipeJob> LoadRecipeJob(const std::string& path, const Recipe& current, std::string* error,
                                       std::vector<std::string>* dropped);

}  // namespace orv
