// The numbered user texts of the program (French), kept in resources/strings.tsv and built into it.
#pragma once

#include <string>

namespace orv {

// The text numbered `id`, or an empty string when the table has no such number.
std::string LoadResString(int id);

// printf-style formatting into a std::string; formats come from the string table, never from data.
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Appends v as "%f" writes it in the C locale (six decimals), whatever the program's locale.
void AppendFixed6(std::string& out, double v);

}  // namespace orv
