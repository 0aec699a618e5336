/*
 * Writes and reads the multi-conversion setting files and job files. One template, VisitRecipe,
 * walks every key in file order with either a Writer or a Reader. The Writer appends key=value
 * lines; the Reader looks keys up in a map built from the [Data] section and checks each value.
 * The group conditions test recipe fields, so writer and reader skip the same groups. Parsing
 * screens the text for size and NUL bytes, requires MultiConvFile=1, then visits, and a Reader
 * ignores every call after its first failure. Job files add their folder, mode and input list
 * after the recipe.
 */
#include "batch/recipe_file.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>

#include "base/atomic_file.h"
#include "base/file_bytes.h"
#include "base/profile_text.h"
#include "batch/batch_inputs.h"

namespace orv {

namespace {

// One limit bounds both ReadSmallFile and a text handed straight to ParseRecipe or ParseRecipeJob.
constexpr size_t kMaxFileBytes = size_t(1) << 20;  // a job file of 5000 long names fits
// Reader::Text cuts plain texts to kMaxText bytes and refuses paths longer than kMaxPath.
constexpr size_t kMaxText = 255;
constexpr size_t kMaxPath = 4095;
constexpr std::string_view kBlanks = " \t\v\f";

// Path values are kept whole or refused; Text values are cut.
enum class TextKind { Text, Path };

// A file's "[Data]" values by their lower-case keys.
using KeyValues = std::unordered_map<std::string, std::string_view>;

// The keys of a setting file in their written order, for a writer and a reader alike (Io), so that
// the order and the conditions of the groups are stated once. A reader fills `r` as it goes: the
// conditions then test the values just read.
template <class R, class Io>
void VisitRecipe(R& r, Io& io) {
    // For the reader, order matters: OutputFileExt and OutputFileType must be read before the
    // format group tests them, and each group switch before its group.
    io.Int("InputOrientation_L", r.InputOrientation_L, 0, 5);
    io.Int("InputOrientation_R", r.InputOrientation_R, 0, 5);
    io.Switch("Resize", r.Resize);
    io.Switch("Absolute", r.Absolute);
    io.Int("Absolute1", r.Absolute1, 0, 2);
    io.Switch("AutoCrop", r.AutoCrop);
    io.Switch("Crop", r.Crop);
    io.Int("InputFileType", r.InputFileType, 0, 5);
    io.Int("OutputFileType", r.OutputFileType, 0, kArrangementCount - 1);
    io.Int("OutputFileExt", r.OutputFileExt, 0, kOutputDas);
    io.Int("ResizeWidth", r.ResizeWidth);
    io.Int("ResizeHeight", r.ResizeHeight);
    io.Int("CropLeft", r.CropLeft);
    io.Int("CropTop", r.CropTop);
    io.Int("CropRight", r.CropRight);
    io.Int("CropBottom", r.CropBottom);
    io.Switch("SharpenOn", r.SharpenOn);
    io.Int("AutoColorAdjustment", r.AutoColorAdjustment, 0, 2);
    io.Clamped("Sharpen", r.Sharpen, 0, 64);
    io.Switch("GammaOn", r.GammaOn);
    io.Clamped("Gamma_L", r.Gamma_L, 1, 500);
    io.Clamped("Gamma_R", r.Gamma_R, 1, 500);
    io.Switch("Swap", r.Swap);
    io.Switch("RightImageFolderOn", r.RightImageFolderOn);
    io.Text("FilePrefix", r.FilePrefix, TextKind::Text);
    io.Text("OutputFolder", r.OutputFolder, TextKind::Path);
    io.Text("RightImageFolder", r.RightImageFolder, TextKind::Path);

    // Only one of TargetSize and JpegQuality is written or read, chosen by TargetSizeOn; the other
    // keeps its value from the recipe passed in.
    if (r.OutputFileExt == kOutputJpg || r.OutputFileExt == kOutputJps) {
        io.Switch("TargetSizeOn", r.TargetSizeOn);
        if (r.TargetSizeOn == 1)
            io.Int("TargetSize", r.TargetSize);
        else
            io.Int("JpegQuality", r.JpegQuality);
        io.Switch("AddThumbnail", r.AddThumbnail);
        io.Switch("RemadeThumbnail", r.RemadeThumbnail);
        // Indexes 9..19 are the grey and colour anaglyph rows of the arrangement table.
        const bool anaglyph = r.OutputFileType >= 9 && r.OutputFileType <= 19;
        if (anaglyph) io.Switch("NoCompressionGhosting", r.NoCompressionGhosting);
    } else {
        // Every other format takes the colour reduction, and only TIFF adds its compression.
        io.Int("ColorDepth", r.ColorDepth, 0, 8);
        if (r.OutputFileExt == kOutputTiff) io.Int("TiffComp", r.TiffComp, 0, 3);
    }

    io.Switch("SaveBorders", r.SaveBorders);
    // A group whose switch is 0 is neither written nor read, so on reading its values stay those
    // of the recipe passed in.
    if (r.SaveBorders == 1) {
        auto& b = r.border;
        io.Int("ShowBorder", b.ShowBorder);
        io.Int("BorderOuterDisplay", b.BorderOuterDisplay);
        io.Int("BorderOuterSave", b.BorderOuterSave);
        io.Int("BorderOuterColor", b.BorderOuterColor);
        io.Int("BorderMiddleRoundCorners", b.BorderMiddleRoundCorners);
        io.Int("BorderMiddleDisplay", b.BorderMiddleDisplay);
        io.Int("BorderMiddleSave", b.BorderMiddleSave);
        io.Int("BorderMiddleColor", b.BorderMiddleColor);
        io.Int("BorderInnerDisplay", b.BorderInnerDisplay);
        io.Int("BorderInnerSave", b.BorderInnerSave);
        io.Int("BorderInnerColor", b.BorderInnerColor);
        io.Int("BorderBackground", b.BorderBackground);
        io.Int("BorderLRSpace", b.BorderLRSpace);
        io.Int("BorderLRSpaceColor", b.BorderLRSpaceColor);
    }

    io.Switch("AddLogo", r.AddLogo);
    if (r.AddLogo == 1) {
        auto& l = r.logo;
        io.Int("LogoPosition", l.LogoPosition);
        io.Int("LogoPositionXoffset", l.LogoPositionXoffset);
        io.Int("LogoPositionYoffset", l.LogoPositionYoffset);
        io.Int("LogoPositionDepth", l.LogoPositionDepth);
        io.Int("UseLogoZone", l.UseLogoZone);
        io.Int("LogoZoneHeight", l.LogoZoneHeight);
        io.Int("LogoZoneColor", l.LogoZoneColor);
        io.Int("UseLogoTransparencyColor", l.UseLogoTransparencyColor);
        io.Int("LogoTransparencyColor", l.LogoTransparencyColor);
        io.Text("LogoFile", l.LogoFile, TextKind::Path);
    }

    io.Switch("AutoAlignment", r.AutoAlignment);
    if (r.AutoAlignment == 1) {
        io.Int("AutoAlignArrange", r.AutoAlignArrange);
        io.Int("AutoAlignBarrel", r.AutoAlignBarrel);
        io.Int("AutoAlignReport", r.AutoAlignReport);
        io.Int("AutoAlignDeviation", r.AutoAlignDeviation);
    }

    io.Switch("ValueAlignOn", r.ValueAlignOn);
    if (r.ValueAlignOn == 1) {
        io.Int("Rotation_L", r.Rotation_L);
        io.Int("Rotation_R", r.Rotation_R);
        io.Int("Barrel_L", r.Barrel_L);
        io.Int("Barrel_R", r.Barrel_R);
        io.Int("PerspectiveV_L", r.PerspectiveV_L);
        io.Int("PerspectiveV_R", r.PerspectiveV_R);
        io.Int("PerspectiveH_L", r.PerspectiveH_L);
        io.Int("PerspectiveH_R", r.PerspectiveH_R);
        io.Int("Size_L", r.Size_L);
        io.Int("Size_R", r.Size_R);
        io.Int("Position_H", r.Position_H);
        io.Int("Position_V", r.Position_V);
    }

    io.Switch("AddText", r.AddText);
    if (r.AddText == 1) {
        auto& t = r.text;
        io.Int("TextPosition", t.TextPosition);
        io.Int("TextPositionXoffset", t.TextPositionXoffset);
        // The key is spelled with a hyphen, unlike the field.
        io.Int("TextPositionY-offset", t.TextPositionYoffset);
        io.Int("TextPositionDepth", t.TextPositionDepth);
        io.Int("UseTextZone", t.UseTextZone);
        io.Int("ZoneHeight", t.ZoneHeight);
        io.Int("ZoneColor", t.ZoneColor);
        io.Int("UseShadow", t.UseShadow);
        io.Int("UseShadowX", t.UseShadowX);
        io.Int("UseShadowY", t.UseShadowY);
        io.Int("ShadowColor", t.ShadowColor);
        io.Int("TextColor", t.TextColor);
        io.Int("FontAntialiase", t.FontAntialiase);
        io.Text("InputText", t.InputText, TextKind::Text);
        auto& f = t.font;
        io.Int("FontHeight", f.FontHeight);
        io.Int("FontWidth", f.FontWidth);
        io.Int("FontEscapement", f.FontEscapement);
        io.Int("FontOrientation", f.FontOrientation);
        io.Int("FontWeight", f.FontWeight);
        io.Int("FontItalic", f.FontItalic);
        io.Int("FontUnderline", f.FontUnderline);
        io.Int("FontStrikeOut", f.FontStrikeOut);
        io.Int("FontCharSet", f.FontCharSet);
        io.Int("FontOutPrecision", f.FontOutPrecision);
        io.Int("FontClipPrecision", f.FontClipPrecision);
        io.Int("FontQuality", f.FontQuality);
        io.Int("FontPitchAndFamily", f.FontPitchAndFamily);
        io.Text("FontFaceName", f.FontFaceName, TextKind::Text);
    }
}

bool IsBlank(char c) { return kBlanks.find(c) != std::string_view::npos; }

bool IsQuote(char c) { return c == '"' || c == '\''; }

// True when the reader would take the ends of `v` off: blanks, or a pair of quotes.
bool NeedsQuotes(std::string_view v) {
    // Example: " a" and "'x'" need quotes; "a b" does not, since only the ends are at risk.
    if (v.empty()) return false;
    return IsBlank(v.front()) || IsBlank(v.back()) || (v.size() >= 2 && IsQuote(v.front()) && v.front() == v.back());
}

// Builds the file in `text`. Its methods take the Reader's signatures so that one VisitRecipe
// serves both.
class Writer {
public:
    // The bounds are accepted only to match the Reader, and the value is written as it stands.
    void Int(const char* key, int value, int = 0, int = 0) { Line(key, std::to_string(value)); }
    void Switch(const char* key, int value) { Int(key, value); }
    void Clamped(const char* key, int value, int, int) { Int(key, value); }
    void Text(const char* key, const std::string& value, TextKind) {
        std::string v = value;
        // A line break inside a value would end the line and start a new key, so CR and LF become
        // spaces first.
        std::replace(v.begin(), v.end(), '\r', ' ');
        std::replace(v.begin(), v.end(), '\n', ' ');
        // Quotes are added only when the reader would strip something. DataValues takes exactly
        // one pair off, so a value 'x' is written wrapped in double quotes and read back with its
        // single quotes.
        Line(key, NeedsQuotes(v) ? '"' + v + '"' : v);
    }
    void Line(const char* key, const std::string& value) {
        text += key;
        text += '=';
        text += value;
        text += "\r\n";
    }

    // Every text starts with the section header and the marker that ReadRecipe demands.
    std::string text = "[Data]\r\nMultiConvFile=1\r\n";
};

// Only ASCII letters are lowered and other bytes pass unchanged, so keys match without case only
// for ASCII.
std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

// The values of the "[Data]" section by their lower-case keys (the first line of a key counts), one
// pair of enclosing quotes taken off.
KeyValues DataValues(std::string_view text) {
    KeyValues values;
    // The values are views into `text`, so the text must outlive the map.
    for (const ProfileEntry& e : ProfileEntries(text, "Data")) {
        std::string_view value = e.value;
        if (value.size() >= 2 && IsQuote(value.front()) && value.front() == value.back())
            value = value.substr(1, value.size() - 2);
        // emplace keeps an existing entry, which is why the first line of a repeated key wins.
        values.emplace(Lower(e.key), value);
    }
    return values;
}

// A value as the reasons quote it: short, on one line, printable.
std::string Quoted(std::string_view value) {
    std::string q = "'";
    // Shows only the first 24 bytes, each byte outside printable ASCII as '?', and a longer value
    // ends in "...'".
    for (char c : value.substr(0, 24)) q += c >= ' ' && c <= '~' ? c : '?';
    return q + (value.size() > 24 ? "...'" : "'");
}

// At most `most` bytes of `s`, not ending inside a UTF-8 character.
std::string Cut(std::string_view s, size_t most) {
    if (s.size() <= most) return std::string(s);
    size_t n = most;
    while (n > 0 && (uint8_t(s[n]) & 0xC0) == 0x80) --n;
    return std::string(s.substr(0, n));
}

// Reads checked values from a map it does not own, so the map must outlive the Reader.
class Reader {
public:
    Reader(const KeyValues& values, std::string* error)
        : values_(values), error_(error) {}

    bool failed() const { return failed_; }

    std::optional<std::string_view> Find(std::string_view key) const {
        // Lower-cases the key to match the lower-case keys DataValues stored.
        const auto it = values_.find(Lower(key));
        if (it == values_.end()) return std::nullopt;
        return it->second;
    }

    // Bounds are inclusive. A value outside them fails the whole read and leaves the field
    // unchanged.
    void Int(const char* key, int& field, int least = INT32_MIN, int most = INT32_MAX) {
        int n = 0;
        if (!Number(key, n)) return;
        if (n < least || n > most) {
            Fail(std::string(key) + ": " + std::to_string(n) + " is beyond " + std::to_string(least) + ".." +
                 std::to_string(most));
            return;
        }
        field = n;
    }
    void Switch(const char* key, int& field) {
        int n = 0;
        if (!Number(key, n)) return;
        if (n != 0 && n != 1) {
            Fail(std::string(key) + ": " + std::to_string(n) + " is not 0 or 1");
            return;
        }
        field = n;
    }
    // Unlike Int, this brings an out-of-range value into range instead of refusing it. A missing
    // key gives 0, then raised to least: a missing Gamma_L becomes 1.
    void Clamped(const char* key, int& field, int least, int most) {
        int n = 0;
        if (Number(key, n)) field = std::clamp(n, least, most);
    }
    void Text(const char* key, std::string& field, TextKind kind) {
        // A missing key reads as an empty text. Paths are only checked against kMaxPath; other
        // texts are cut to kMaxText bytes without an error.
        if (failed_) return;
        const std::string_view value = Find(key).value_or(std::string_view());
        if (kind == TextKind::Path && value.size() > kMaxPath) {
            Fail(std::string(key) + ": a path longer than " + std::to_string(kMaxPath) + " bytes");
            return;
        }
        field = kind == TextKind::Path ? std::string(value) : Cut(value, kMaxText);
    }

    // A missing key reads as 0; a value must be an optional sign and decimal digits within 32 bits.
    bool Number(const char* key, int& n) {
        // After the first failure every later read is skipped, so fields visited afterwards keep
        // what they held.
        if (failed_) return false;
        const std::optional<std::string_view> found = Find(key);
        n = 0;
        if (!found) return true;
        const std::string_view text = *found;
        if (text.empty()) return Fail(std::string(key) + ": no value");
        // A lone sign is refused; "+7" and "-7" are taken.
        size_t i = text[0] == '-' || text[0] == '+' ? 1 : 0;
        if (i == text.size()) return Fail(std::string(key) + ": " + Quoted(text) + " is not a whole number");
        int64_t v = 0;
        for (; i < text.size(); ++i) {
            if (text[i] < '0' || text[i] > '9')
                return Fail(std::string(key) + ": " + Quoted(text) + " is not a whole number");
            // The accumulator is capped at 2^40 so a long digit run cannot overflow 64 bits, and a
            // capped value still fails the 32-bit check below. Example: "-2147483648" builds
            // 2147483648, which is negated to INT32_MIN and taken; "2147483648" is refused.
            v = std::min<int64_t>(v * 10 + (text[i] - '0'), int64_t(1) << 40);
        }
        if (text[0] == '-') v = -v;
        if (v < INT32_MIN || v > INT32_MAX)
            return Fail(std::string(key) + ": " + Quoted(text) + " is beyond the range of a 32-bit number");
        n = int(v);
        return true;
    }

    bool Fail(const std::string& reason) {
        // Only the first reason is stored, so the error names the first key that failed.
        if (!failed_ && error_) *error_ = reason;
        failed_ = true;
        return false;
    }

private:
    const KeyValues& values_;
    std::string* error_;
    bool failed_ = false;
};

// Unlike Reader::Fail, this overwrites any earlier reason.
bool Refuse(std::string* error, const std::string& reason) {
    if (error) *error = reason;
    return false;
}

// The values of a text that may be a setting file; nothing (with the reason) for one that cannot be.
std::optional<KeyValues> ValuesOf(std::string_view text, std::string* error) {
    // Both checks run before any parsing, so a large or binary text is refused without building
    // the map.
    if (text.size() > kMaxFileBytes) {
        Refuse(error, "larger than 1 MiB: not a multi-conversion setting file");
        return std::nullopt;
    }
    if (text.find('\0') != std::string_view::npos) {
        Refuse(error, "binary data: not a multi-conversion setting file");
        return std::nullopt;
    }
    return DataValues(text);
}

// Reads the recipe part of a setting or job file into `recipe`; false (with the reason) when it is
// not one or holds a value that cannot be taken.
bool ReadRecipe(const KeyValues& values, Recipe& recipe, std::string* error) {
    // A missing MultiConvFile reads as 0 and is refused like any value but 1. A malformed one has
    // already set a reason through the reader, but Refuse replaces it, so the reason is always the
    // not-a-setting-file text.
    Reader reader(values, error);
    int marker = 0;
    if (!reader.Number("MultiConvFile", marker) || marker != 1)
        return Refuse(error, "not a multi-conversion setting file (its [Data] section has no MultiConvFile=1)");
    // The recipe is filled in place, and fields read before a failure have already changed, so
    // callers discard it when this returns false.
    VisitRecipe(recipe, reader);
    if (reader.failed()) return false;
    // Checked after the visit because FilePrefix is read as a plain text; this is the same rule
    // CheckRecipe applies.
    if (recipe.FilePrefix.find('/') != std::string::npos)
        return Refuse(error,
                      "FilePrefix: " + Quoted(recipe.FilePrefix) + " holds a '/', which would name another folder");
    return true;
}

// A name that stays inside the input folder and fits an input slot.
bool AcceptableInputName(std::string_view name) {
    // Refusing both separators and the dot names keeps every name a single entry of the input
    // folder under either path style.
    return !name.empty() && name != "." && name != ".." && name.size() <= kMaxInputNameBytes &&
           name.find_first_of("/\\") == std::string_view::npos;
}

// A view over the vector's bytes, valid only while the vector lives. The Load functions keep the
// vector alive until parsing has copied what it needs.
std::string_view TextOf(const std::vector<uint8_t>& bytes) {
    return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

}  // namespace

std::string RecipeText(const Recipe& recipe) {
    Writer writer;
    VisitRecipe(recipe, writer);
    return writer.text;
}

bool SaveRecipe(const std::string& path, const Recipe& recipe) {
    const std::string text = RecipeText(recipe);
    AtomicFile file;
    // Each step runs only if the one before succeeded, and the result is false at the first that
    // fails.
    return file.Open(path, 0644) && file.Write(text.data(), text.size()) && file.Commit();
}

std::optional<Recipe> ParseRecipe(std::string_view text, const Recipe& current, std::string* error) {
    const std::optional<KeyValues> values = ValuesOf(text, error);
    // Starting from a copy of `current` is what lets skipped groups keep their values; `current`
    // itself is not changed.
    Recipe recipe = current;
    if (!values || !ReadRecipe(*values, recipe, error)) return std::nullopt;
    return recipe;
}

std::optional<Recipe> LoadRecipe(const std::string& path, const Recipe& current, std::string* error) {
    std::string reason;
    // The read is held to the same 1 MiB limit, and its reason is passed on as it is.
    const std::optional<std::vector<uint8_t>> bytes = ReadSmallFile(path, kMaxFileBytes, &reason);
    if (!bytes) {
        Refuse(error, reason);
        return std::nullopt;
    }
    return ParseRecipe(TextOf(*bytes), current, error);
}

std::string RecipeJobText(const RecipeJob& job) {
    Writer writer;
    VisitRecipe(job.recipe, writer);
    writer.Text("szProcessFolder", job.szProcessFolder, TextKind::Path);
    // nProcess is the number of names written, so a reader finds exactly file0 to file<nProcess -
    // 1>.
    writer.Int("nProcess", int(job.files.size()));
    writer.Int("nIAll", job.nIAll);
    for (size_t i = 0; i < job.files.size(); ++i)
        writer.Text(("file" + std::to_string(i)).c_str(), job.files[i], TextKind::Text);
    return writer.text;
}

bool SaveRecipeJob(const std::string& path, const RecipeJob& job) {
    const std::string text = RecipeJobText(job);
    AtomicFile file;
    return file.Open(path, 0644) && file.Write(text.data(), text.size()) && file.Commit();
}

std::optional<RecipeJob> ParseRecipeJob(std::string_view text, const Recipe& current, std::string* error,
                                        std::vector<std::string>* dropped) {
    const std::optional<KeyValues> values = ValuesOf(text, error);
    RecipeJob job;
    job.recipe = current;
    if (!values || !ReadRecipe(*values, job.recipe, error)) return std::nullopt;
    // A fresh Reader for the job keys. The recipe's reader has already succeeded, and a failure
    // here again stores its first reason.
    Reader reader(*values, error);
    int count = 0;
    reader.Text("szProcessFolder", job.szProcessFolder, TextKind::Path);
    reader.Int("nProcess", count);
    reader.Int("nIAll", job.nIAll, 0, 2);
    if (reader.failed()) return std::nullopt;
    // A negative count reads as no inputs, and a larger one is held at kMaxBatchInputs.
    count = std::clamp(count, 0, int(kMaxBatchInputs));
    for (int i = 0; i < count; ++i) {
        const std::optional<std::string_view> name = reader.Find("file" + std::to_string(i));
        // The list ends at the first missing index: file0, file1 and file3 give two names.
        if (!name) break;
        // Names are taken as found; AcceptableInputName limits their length instead of a cut.
        if (AcceptableInputName(*name))
            job.files.emplace_back(*name);
        else if (dropped)
            dropped->emplace_back(*name);
    }
    return job;
}

std::optional<RecipeJob> LoadRecipeJob(const std::string& path, const Recipe& current, std::string* error,
                                       std::vector<std::string>* dropped) {
    std::string reason;
    const std::optional<std::vector<uint8_t>> bytes = ReadSmallFile(path, kMaxFileBytes, &reason);
    if (!bytes) {
        Refuse(error, reason);
        return std::nullopt;
    }
    return ParseRecipeJob(TextOf(*bytes), current, error, dropped);
}

}  // namespace orv
