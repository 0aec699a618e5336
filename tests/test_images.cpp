/*
 * Test helpers shared by the test programs. They read and write whole files, run shell commands
 * and capture their output, make temporary folders under TMPDIR or /tmp that are deleted when the
 * program ends, and locate the optional image corpus.
 */
#include "test_images.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace orv::test {

std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // If the file cannot be opened, the stream is already at its end, so the result is an empty
    // vector.
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

namespace {

std::string Output(const std::string& command) {
    std::string out;
    // If popen fails, the result is an empty string. Output is read in 4 KB pieces until fread
    // returns 0.
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
        pclose(p);
    }
    return out;
}

}  // namespace

// Standard error is dropped here; ShellWithErrors merges it into the captured output instead.
std::string Shell(const std::string& command) { return Output(command + " 2>/dev/null"); }

std::string ShellWithErrors(const std::string& command) { return Output(command + " 2>&1"); }

namespace {

// The folders TempDir made, removed when the test program ends (each test runs in a program of its own).
struct MadeFolders {
    std::vector<std::string> paths;
    // This runs during static destruction. The error_code overload keeps a folder that is already
    // gone or busy from throwing.
    ~MadeFolders() {
        for (const std::string& p : paths) {
            std::error_code ignored;
            std::filesystem::remove_all(p, ignored);
        }
    }
};

MadeFolders& Made() {
    // A function-local static is created on first use, so it exists before TempDir adds a path to
    // it.
    static MadeFolders made;
    return made;
}

}  // namespace

std::string TempDir() {
    const char* base = std::getenv("TMPDIR");
    // mkdtemp needs the trailing XXXXXX and a writable, null-terminated buffer, which is why the
    // string is copied into a vector.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/orvelle-test-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    const char* made = mkdtemp(buffer.data());
    // On failure the result is an empty string, and nothing is recorded for deletion.
    if (!made) return std::string();
    Made().paths.push_back(made);
    return made;
}

std::string CorpusDir() {
    const char* set = std::getenv("ORVELLE_CORPUS");
    // An empty ORVELLE_CORPUS counts as unset, so the folder beside the source tree is used
    // instead.
    if (set && *set) return set;
    return std::string(ORVELLE_SOURCE_DIR) + "/../shared/corpus";
}

}  // namespace orv::test
