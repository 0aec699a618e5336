/*
 * Converts alignment values to and from the text of an alignment file. Writing goes through
 * StoredNumbers, which lays the values out in kFields order with the horizontal offset negated,
 * then writes a marker line and one "Key=value" CRLF line per field. Reading collects the [Data]
 * entries and prefers a usable "Easy Adjustment" list; otherwise it requires a nonzero
 * AlignmentValueFile marker and reads each key separately. Both reading paths fill the same
 * Numbers array and end in FromStoredNumbers, which clamps each field to its kFields range.
 * ReadNumber is the only number parser, so every key is accepted or refused under the same rule.
 */
#include "align/alignment_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/atomic_file.h"
#include "base/file_bytes.h"
#include "base/profile_text.h"

namespace orv {

namespace {

// Applied both to text handed to the parser and to the bytes LoadAlignmentValues reads from disk;
// the refusal reasons quote it as 64 KB.
constexpr size_t kMaxFileBytes = 64 * 1024;
// Must equal the number of kFields entries, because StoredNumbers and FromStoredNumbers index
// 0..16 by hand in this same order.
constexpr size_t kFieldCount = 17;

// The stored numbers in their written order, which is also the order of the "Easy Adjustment" list,
// with the range each is brought into when read. The offsets keep the whole 32 bits, and so does
// ReversePerspective, which is on for any value but 0.
struct Field {
    const char* key;
    int least, most;
};
// A field's position in this table is its index into Numbers, so reordering entries would move
// every value read or written.
constexpr Field kFields[kFieldCount] = {
    {"Rotation_L", -900, 900},
    {"Rotation_R", -900, 900},
    {"Size1000_L", -1000, 1000},
    {"Size1000_R", -1000, 1000},
    {"Position_H", INT32_MIN, INT32_MAX},
    {"N_Position_V", INT32_MIN, INT32_MAX},
    {"PerspectiveV_L", -900, 900},
    {"PerspectiveV_R", -900, 900},
    {"PerspectiveH_L", -900, 900},
    {"PerspectiveH_R", -900, 900},
    {"FocalLength", 8, 300},
    {"PersShift_L", -100, 100},
    {"PersShift_R", -100, 100},
    {"CanvasHeight", 0, 20},
    {"ReversePerspective", INT32_MIN, INT32_MAX},
    {"Barrel_L", -900, 900},
    {"Barrel_R", -900, 900},
};
using Numbers = std::array<int, kFieldCount>;

// Negates in 64 bits and clamps because negating INT32_MIN does not fit in an int:
// Negated(INT32_MIN) gives INT32_MAX.
int Negated(int value) { return int(std::clamp<int64_t>(-int64_t(value), INT32_MIN, INT32_MAX)); }

// The initializer order must match kFields; the bool is stored as 1 or 0.
Numbers StoredNumbers(const AlignmentValues& v) {
    return {v.left.rotation,      v.right.rotation,      v.left.size,         v.right.size,
            Negated(v.offsetX),   v.offsetY,             v.left.perspectiveV, v.right.perspectiveV,
            v.left.perspectiveH,  v.right.perspectiveH,  v.focalLength,       v.left.perspectiveShift,
            v.right.perspectiveShift, v.canvasGrowth,    v.reversePerspective ? 1 : 0,
            v.left.barrel,        v.right.barrel};
}

AlignmentValues FromStoredNumbers(Numbers n) {
    // Clamping happens before mapping: a FocalLength of 5 becomes 8 and a Rotation_L of 1200
    // becomes 900, while Position_H, whose range is the whole int, passes through and is then
    // negated.
    for (size_t i = 0; i < kFieldCount; ++i) n[i] = std::clamp(n[i], kFields[i].least, kFields[i].most);
    AlignmentValues v;
    v.left.rotation = n[0];
    v.right.rotation = n[1];
    v.left.size = n[2];
    v.right.size = n[3];
    v.offsetX = Negated(n[4]);
    v.offsetY = n[5];
    v.left.perspectiveV = n[6];
    v.right.perspectiveV = n[7];
    v.left.perspectiveH = n[8];
    v.right.perspectiveH = n[9];
    v.focalLength = n[10];
    v.left.perspectiveShift = n[11];
    v.right.perspectiveShift = n[12];
    v.canvasGrowth = n[13];
    v.reversePerspective = n[14] != 0;
    v.left.barrel = n[15];
    v.right.barrel = n[16];
    return v;
}

// Always returns nothing, so a caller can return its result directly; the reason is stored only
// when `error` is non-null.
std::optional<AlignmentValues> Refuse(std::string* error, const std::string& reason) {
    if (error) *error = reason;
    return std::nullopt;
}

// The value of the first line with `key`, or nothing.
std::optional<std::string_view> Find(const std::vector<ProfileEntry>& entries, std::string_view key) {
    // With duplicate keys the first one wins and later ones are ignored.
    for (const ProfileEntry& e : entries)
        if (SameProfileKey(e.key, key)) return e.value;
    return std::nullopt;
}

// A value as the reasons quote it: short, on one line, printable.
std::string Quoted(std::string_view value) {
    std::string q = "'";
    // At most 24 characters are shown, and any byte outside printable ASCII becomes '?', so the
    // reason stays on one line. A 30-character value shows its first 24 characters and then
    // "...'".
    for (char c : value.substr(0, 24)) q += c >= ' ' && c <= '~' ? c : '?';
    return q + (value.size() > 24 ? "...'" : "'");
}

// An optional sign and decimal digits, within 32 bits, read the same under any locale. False, with
// the reason naming `what`, for anything else.
bool ReadNumber(std::string_view text, const std::string& what, int& value, std::string* error) {
    const auto fail = [&](const std::string& why) {
        if (error) *error = what + ": " + why;
        return false;
    };
    if (text.empty()) return fail("no value");
    // Only one leading sign is taken, so "+-5" fails the digit check below, and a lone sign is
    // refused on the next line.
    size_t i = text[0] == '-' || text[0] == '+' ? 1 : 0;
    if (i == text.size()) return fail(Quoted(text) + " is not a whole number");
    int64_t v = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return fail(Quoted(text) + " is not a whole number");
        // Capping at 2^40 keeps v * 10 from overflowing int64 on long digit strings while staying
        // above the 32-bit range. For example, "99999999999999999999" saturates at the cap and is
        // then refused as beyond the range.
        v = std::min<int64_t>(v * 10 + (text[i] - '0'), int64_t(1) << 40);
    }
    // The sign is applied after the digits are summed, so "-2147483648" reaches INT32_MIN and
    // passes the range check.
    if (text[0] == '-') v = -v;
    if (v < INT32_MIN || v > INT32_MAX) return fail(Quoted(text) + " is beyond the range of a 32-bit number");
    value = int(v);
    return true;
}

}  // namespace

// Compares every field of both sides and every shared setting, including perspectiveShift.
bool operator==(const AlignmentValues& a, const AlignmentValues& b) {
    const auto same = [](const SideAlignment& x, const SideAlignment& y) {
        return x.rotation == y.rotation && x.size == y.size && x.perspectiveV == y.perspectiveV &&
               x.perspectiveH == y.perspectiveH && x.barrel == y.barrel && x.perspectiveShift == y.perspectiveShift;
    };
    return same(a.left, b.left) && same(a.right, b.right) && a.focalLength == b.focalLength &&
           a.canvasGrowth == b.canvasGrowth && a.reversePerspective == b.reversePerspective &&
           a.offsetX == b.offsetX && a.offsetY == b.offsetY;
}

std::string AlignmentValuesText(const AlignmentValues& values) {
    const Numbers n = StoredNumbers(values);
    // Writing the marker first means a saved file always passes the AlignmentValueFile check when
    // it is read back.
    std::string text = "[Data]\r\nAlignmentValueFile=1\r\n";
    for (size_t i = 0; i < kFieldCount; ++i) text += std::string(kFields[i].key) + "=" + std::to_string(n[i]) + "\r\n";
    return text;
}

bool SaveAlignmentValues(const std::string& path, const AlignmentValues& values) {
    const std::string text = AlignmentValuesText(values);
    AtomicFile file;
    // The chain short-circuits: Write is not tried if Open fails, nor Commit if Write fails, and
    // any failure gives false.
    return file.Open(path, 0644) && file.Write(text.data(), text.size()) && file.Commit();
}

// Returns the raw number without clamping it to any range. Returns nothing for text over the
// limit, a missing key or a malformed value.
std::optional<int> AlignmentFileNumber(std::string_view text, std::string_view key) {
    if (text.size() > kMaxFileBytes) return std::nullopt;
    const std::optional<std::string_view> value = Find(ProfileEntries(text, "Data"), key);
    int number = 0;
    if (!value || !ReadNumber(*value, std::string(key), number, nullptr)) return std::nullopt;
    return number;
}

std::optional<AlignmentValues> ParseAlignmentValues(std::string_view text, const AlignmentValues& current,
                                                    std::string* error, bool skipStarFields) {
    if (text.size() > kMaxFileBytes) return Refuse(error, "larger than 64 KB: not an alignment value file");
    // Refusing NUL bytes turns binary files away before the profile parser sees them.
    if (text.find('\0') != std::string_view::npos) return Refuse(error, "binary data: not an alignment value file");
    const std::vector<ProfileEntry> entries = ProfileEntries(text, "Data");
    // Zeroed so that, with separate keys, any key the file leaves out reads as 0.
    Numbers n{};

    const std::optional<std::string_view> list = Find(entries, "Easy Adjustment");
    // A "NoData" value, compared as keys are, falls through to the separate keys.
    if (list && !SameProfileKey(*list, "NoData")) {
        // With skipStarFields false, `kept` is all zeros, so starred fields and fields past the
        // end of the list read as 0.
        const Numbers kept = skipStarFields ? StoredNumbers(current) : Numbers{};
        std::string_view rest = *list;
        bool ended = false;
        // With the list "10, *, 5" and skipStarFields true: field 1 reads 10, field 2 keeps the
        // current right rotation, and field 3 reads 5 and sets `ended`. Fields 4 to 17 then come
        // from `current`.
        for (size_t i = 0; i < kFieldCount; ++i) {
            if (ended) {
                n[i] = kept[i];
                continue;
            }
            const size_t comma = rest.find(',');
            const std::string_view field = TrimBlanks(rest.substr(0, comma));
            // The last field is still parsed in this step; only the fields after it take `kept`.
            ended = comma == std::string_view::npos;
            if (!ended) rest.remove_prefix(comma + 1);
            // An empty field, as in "1,,2" or after a trailing comma, has no star, so ReadNumber
            // refuses it with "no value". Text after the seventeenth field is never looked at.
            if (!field.empty() && field[0] == '*') {
                n[i] = kept[i];
                continue;
            }
            const std::string what = "Easy Adjustment field " + std::to_string(i + 1) + " (" + kFields[i].key + ")";
            if (!ReadNumber(field, what, n[i], error)) return std::nullopt;
        }
        return FromStoredNumbers(n);
    }

    int marker = 0;
    const std::optional<std::string_view> markerText = Find(entries, "AlignmentValueFile");
    // A marker that is present but not a number refuses with its own reason; a missing marker
    // leaves 0 and is refused below.
    if (markerText && !ReadNumber(*markerText, "AlignmentValueFile", marker, error)) return std::nullopt;
    if (marker == 0)
        return Refuse(error, "not an alignment value file (its [Data] section has no AlignmentValueFile=1)");
    for (size_t i = 0; i < kFieldCount; ++i) {
        const std::optional<std::string_view> value = Find(entries, kFields[i].key);
        // A present but malformed key refuses the whole file, while a missing key keeps its 0.
        if (value && !ReadNumber(*value, kFields[i].key, n[i], error)) return std::nullopt;
    }
    return FromStoredNumbers(n);
}

std::optional<AlignmentValues> LoadAlignmentValues(const std::string& path, const AlignmentValues& current,
                                                   std::string* error, bool skipStarFields) {
    std::string reason;
    const std::optional<std::vector<uint8_t>> bytes = ReadSmallFile(path, kMaxFileBytes, &reason);
    if (!bytes) return Refuse(error, reason);
    // Views the bytes without copying them; `bytes` stays alive until the parse returns.
    const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    return ParseAlignmentValues(text, current, error, skipStarFields);
}

}  // namespace orv
