// The fixed texts of the file properties rows: tag names, the texts of enumerated values and the
// Canon maker note elements. Kept apart from the decoder because they are long tables.
#pragma once

#include <cstdint>
#include <span>

namespace orv {

// A tag and its name, or a value and its text.
struct ExifNumberText {
    uint32_t number;
    const char* text;
};

enum class ExifTagTable { Main, Interoperability, Gps };

// The tag's name in the table; "unknown" when the table does not hold it.
const char* ExifTagName(ExifTagTable table, uint16_t tag);

// The SHORT tags whose values are shown as texts: the value texts of `tag`, empty when the tag is not
// one of them (SubjectArea and FocalLengthIn35mmFilm have formats, not texts, and are not listed).
std::span<const ExifNumberText> ExifEnumeratedTexts(uint16_t tag);

// Text of `value` among `texts`, null when it has none.
const char* ExifFindText(std::span<const ExifNumberText> texts, uint32_t value);

// The image types of MP entries (the low 24 bits of an entry's attribute).
std::span<const ExifNumberText> MpfTypeTexts();

// Canon maker note: elements of the SHORT arrays of tags 1 (camera settings) and 4 (shot information)
// that get a row of their own.
enum class CanonElementFormat { Texts, Seconds, Millimetres, Number };
struct CanonElement {
    uint16_t tag;
    uint16_t index;  // element of the array, 0 being the array's own length
    const char* name;
    CanonElementFormat format;
    std::span<const ExifNumberText> texts;  // for Texts
};
std::span<const CanonElement> CanonElements();

// Name of a Canon maker note tag that has one of its own (6, 7, 8, 9, 12), null for the others.
const char* CanonTagName(uint16_t tag);

}  // namespace orv
