// The GIF decoder on arbitrary bytes: the first image from memory, then the first two from a file
// (the two-frame reader takes a path: an in-memory file stands for one). An image or nothing, never a
// crash or a read out of bounds.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "formats/raster/gif_load.h"

namespace {

void Touch(const orv::HDIB& image) {
    if (!image) return;
    // Expanding through the colour table reads the entry of every pixel.
    orv::HDIB full = orv::DibTo24Bit(image);
    volatile uint8_t sum = 0;
    for (int y = 0; y < orv::DibHeight(full); ++y) sum = sum + orv::DibRow(full, y)[3 * orv::DibWidth(full) - 1];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    orv::LoadInfo info;
    Touch(orv::GifLoadMemory(data, size, &info));

    const int fd = memfd_create("gif", MFD_CLOEXEC);
    if (fd < 0) return 0;
    if (write(fd, data, size) == ssize_t(size)) {
        orv::HDIB first, second;
        orv::GifLoadTwoFrames("/proc/self/fd/" + std::to_string(fd), first, second, &info);
        Touch(first);
        Touch(second);
    }
    close(fd);
    return 0;
}
