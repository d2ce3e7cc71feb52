// Writes the fuzzer's seed corpus into the folder given: a small file of each
// pixel format, header form and row order, and run-length samples.
#include "platform/BmpFormats.h"

#include <cstdio>
#include <fstream>
#include <string>

using namespace gyrelle::test;

// Builds a tiny 5 × 3 bitmap for each mix of format, header size and row order that is not
// skipped, then two hand-made run-length files. The write lambda's counter n names the files and
// is the total printed at the end.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s corpus-folder\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    int n = 0;
    auto write = [&](const std::vector<uint8_t>& bytes) {
        const std::string name = folder + "/seed-" + std::to_string(n++) + ".bmp";
        std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    std::streamsize(bytes.size()));
    };
    uint32_t seed = 1;
    for (const FormatCase& f : everyFormat()) {
        for (uint32_t headerSize : {12u, 40u, 56u, 124u}) {
            for (bool topDown : {false, true}) {
                // A 12-byte header has unsigned 16-bit sizes and no colour count, so a negative
                // height or a short palette cannot be expressed in it.
                if (headerSize == 12 && (topDown || f.recipe.bitCount == 16 || f.recipe.bitCount == 32 ||
                                         (f.recipe.bitCount <= 8 && f.recipe.palette.size() != (size_t(1) << f.recipe.bitCount))))
                    continue;
                BmpRecipe s = f.recipe;
                s.headerSize = headerSize;
                s.width = 5;
                s.height = topDown ? -3 : 3;
                // Rows are padded to 4 bytes: 5 pixels at 24 bits take 16 bytes, so 3 rows take
                // 48.
                s.pixels.resize((size_t(5) * s.bitCount + 31) / 32 * 4 * 3);
                for (uint8_t& b : s.pixels)
                    b = uint8_t(seed = seed * 1103515245u + 12345u);
                write(buildBmp(s));
            }
        }
    }
    BmpRecipe rle8;
    rle8.width = 5;
    rle8.height = 3;
    rle8.bitCount = 8;
    rle8.compression = 1;
    rle8.palette = std::vector<uint32_t>(256, 0x808080);
    // A run of 2 and 3 padded literals fill the first row; the next run of 9 passes the width of
    // 5; the last row skips 2 columns and fills 3.
    rle8.pixels = {2, 1, 0, 3, 7, 8, 9, 0, 0, 0, 9, 6, 0, 0, 0, 2, 2, 0, 3, 4, 0, 1};
    write(buildBmp(rle8));
    BmpRecipe rle4;
    rle4.width = 6;
    rle4.height = 2;
    rle4.bitCount = 4;
    rle4.compression = 2;
    rle4.palette = std::vector<uint32_t>(16, 0x404040);
    // The closing 5 literals start at column 3 and pass the width of 6.
    rle4.pixels = {3, 0xAB, 0, 3, 0xCD, 0xE0, 0, 0, 0, 2, 3, 0, 0, 5, 0x12, 0x34, 0x50, 0, 0, 1};
    write(buildBmp(rle4));
    std::printf("%d seed files in %s\n", n, folder.c_str());
    return 0;
}
