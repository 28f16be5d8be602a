// make-scan: writes the scan of a small coloured room, for the tests and the demonstration.

#include <cstdio>
#include <cstdlib>

#include "scenes/Jpeg.h"
#include "scenes/RoomScan.h"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fputs("usage: make-scan FOLDER [FRAMES]\n", stderr);
        return 2;
    }
    mrd::scenes::RoomScanOptions options;
    if (argc == 3) options.frames = uint32_t(std::strtoul(argv[2], nullptr, 10));
    if (mrd::scenes::writeRoomScan(argv[1], options, mrd::scenes::encodeJpeg)) return 0;
    std::fprintf(stderr, "make-scan: can't write %s\n", argv[1]);
    return 1;
}
