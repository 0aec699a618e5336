// Reduces one BMP or PNG picture to a palette BMP, for timing the colour reduction from a script:
//   reduce_colours IN.bmp|IN.png OUT.bmp [COLOURS]      (COLOURS: 2..256, default 256)
// Prints the milliseconds the reduction alone took.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "formats/raster/png_io.h"
#include "image/bmp.h"
#include "image/colour_reduce.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s IN.bmp|IN.png OUT.bmp [COLOURS]\n", argv[0]);
        return 2;
    }
    const std::string in = argv[1];
    const int colours = argc > 3 ? std::atoi(argv[3]) : 256;
    const std::string extension = in.size() > 4 ? in.substr(in.size() - 4) : "";
    const bool png = extension == ".png" || extension == ".PNG";
    orv::LoadInfo info;
    const orv::HDIB image = png ? orv::PngLoad(in, &info) : orv::BmpLoad(in);
    if (!image) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    const auto start = std::chrono::steady_clock::now();
    const orv::HDIB reduced = orv::ReduceColours(image, colours);
    const auto end = std::chrono::steady_clock::now();
    if (!reduced || !orv::BmpSave(nullptr, argv[2], reduced)) {
        std::fprintf(stderr, "cannot reduce or write %s\n", argv[2]);
        return 1;
    }
    std::printf("%.0f\n", std::chrono::duration<double, std::milli>(end - start).count());
    return 0;
}
