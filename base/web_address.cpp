#include "base/web_address.h"

#include <algorithm>

namespace orv {

namespace {

constexpr size_t kMaxName = 200;
constexpr const char* kFallbackName = "TMP.URL";

bool StartsWithIgnoreCase(const std::string& text, const std::string& prefix) {
    if (text.size() < prefix.size()) return false;
    return std::equal(prefix.begin(), prefix.end(), text.begin(), [](char p, char t) {
        return p == (t >= 'A' && t <= 'Z' ? char(t - 'A' + 'a') : t);
    });
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "%XY" becomes the byte 0xXY; a "%" not followed by two hex digits stays as it is.
std::string PercentDecoded(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const int high = text[i] == '%' && i + 2 < text.size() ? HexValue(text[i + 1]) : -1;
        const int low = high >= 0 ? HexValue(text[i + 2]) : -1;
        if (low >= 0) {
            out += char(high << 4 | low);
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The longest prefix of `text` of at most `size` bytes that does not end inside a UTF-8 character.
std::string CutOnCharacter(const std::string& text, size_t size) {
    if (text.size() <= size) return text;
    while (size > 0 && (static_cast<unsigned char>(text[size]) & 0xC0) == 0x80) --size;
    return text.substr(0, size);
}

}  // namespace

bool IsWebAddress(const std::string& text) {
    for (const char* scheme : {"http://", "https://"})
        if (StartsWithIgnoreCase(text, scheme) && text.size() > std::char_traits<char>::length(scheme)) return true;
    return false;
}

std::string SafeDownloadName(const std::string& url) {
    // The path starts at the first "/" after the authority; the query and fragment end it.
    const size_t schemeEnd = url.find("://");
    const size_t authority = schemeEnd == std::string::npos ? 0 : schemeEnd + 3;
    const size_t end = std::min(url.find('?', authority), url.find('#', authority));
    const std::string address = url.substr(0, end);
    const size_t pathStart = address.find('/', authority);
    if (pathStart == std::string::npos) return kFallbackName;
    std::string name = PercentDecoded(address.substr(address.rfind('/') + 1));

    for (char& c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F) c = '_';
    }
    name.erase(0, name.find_first_not_of('.'));
    if (name.empty()) return kFallbackName;

    if (name.size() > kMaxName) {
        // The extension stays when it is short; the rest of the name is cut to make room for it.
        const size_t dot = name.rfind('.');
        const std::string extension = dot != std::string::npos && name.size() - dot <= 16 ? name.substr(dot) : "";
        name = CutOnCharacter(name.substr(0, name.size() - extension.size()), kMaxName - extension.size()) + extension;
    }
    return name;
}

}  // namespace orv
