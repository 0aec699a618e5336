/*
 * Checks how web addresses are recognised and how downloaded files are named. IsWebAddress accepts
 * an http or https scheme in any case, at the start and with something after it. SafeDownloadName
 * turns the last segment of the address into a local file name, cut to length on a character
 * boundary.
 */
#include "base/web_address.h"

#include <gtest/gtest.h>

#include <string>

namespace orv {
namespace {

TEST(IsWebAddress, HttpAndHttpsInAnyCase) {
    const std::pair<const char*, bool> cases[] = {
        {"http://h/a.jpg", true}, {"HTTPS://h/a.jpg", true}, {"Http://h", true},  {"http://", false},
        {"ftp://h/a.jpg", false}, {"file:///a.jpg", false},  {"/a/http://", false}, {"httpx://h", false},
        {"", false},
    };
    // A bare scheme, other schemes and a scheme that does not start the text are all refused.
    for (const auto& [text, web] : cases) EXPECT_EQ(IsWebAddress(text), web) << text;
}

TEST(SafeDownloadName, LastSegmentMadeSafe) {
    // Query and fragment are dropped before the last segment is taken, even when they contain
    // slashes. Escapes are decoded, separators and control bytes become underscores, leading dots
    // go, and bad escapes stay as written. For example, %2e%2e%2Fx.jpg decodes to ../x.jpg, the
    // slash gives .._x.jpg, and dropping the dots leaves _x.jpg. An empty or all-dot name becomes
    // TMP.URL.
    const std::pair<const char*, const char*> cases[] = {
        {"http://h/a/b.jpg", "b.jpg"},
        {"http://h/x.jpg?s=1#f", "x.jpg"},
        {"http://h/x.jpg#f/g", "x.jpg"},
        {"http://h/p?u=/q/r.jpg", "p"},
        {"http://h/%E6%97%A5%20x.jpg", "日 x.jpg"},
        {"http://h/a%2Fb.jpg", "a_b.jpg"},
        {"http://h/a%5Cb.jpg", "a_b.jpg"},
        {"http://h/a\\b.jpg", "a_b.jpg"},
        {"http://h/%00.jpg", "_.jpg"},
        {"http://h/a%0Ab%7F.jpg", "a_b_.jpg"},
        {"http://h/.hidden.jpg", "hidden.jpg"},
        {"http://h/%2e%2e%2Fx.jpg", "_x.jpg"},
        {"http://h/100%.jpg", "100%.jpg"},
        {"http://h/%zz.jpg", "%zz.jpg"},
        {"http://h/..", "TMP.URL"},
        {"http://h/.", "TMP.URL"},
        {"http://h/%2e%2e", "TMP.URL"},
        {"http://h/", "TMP.URL"},
        {"http://h", "TMP.URL"},
        {"http://h?q=/a.jpg", "TMP.URL"},
        {"http://h/a/", "TMP.URL"},
    };
    for (const auto& [url, name] : cases) EXPECT_EQ(SafeDownloadName(url), name) << url;
}

TEST(SafeDownloadName, LongNameCutOnACharacterKeepingTheExtension) {
    // The name is held to 200 bytes: 195 stem bytes plus the five bytes of .jpeg.
    const std::string ascii = SafeDownloadName("http://h/" + std::string(300, 'a') + ".jpeg");
    EXPECT_EQ(ascii, std::string(195, 'a') + ".jpeg");

    // "é" is two bytes: 197 bytes of the stem would end inside one, so 196 are kept.
    std::string stem;
    for (int i = 0; i < 150; ++i) stem += "é";
    const std::string accented = SafeDownloadName("http://h/" + stem + ".jpg");
    EXPECT_EQ(accented, stem.substr(0, 196) + ".jpg");

    // An extension too long to be one is cut with the rest.
    const std::string noExtension = SafeDownloadName("http://h/a." + std::string(300, 'b'));
    // Here the whole name is cut to 200 bytes: "a." plus 198 b.
    EXPECT_EQ(noExtension, "a." + std::string(198, 'b'));
}

}  // namespace
}  // namespace orv
