// A BMP file's rows read in its own pages: the same rows a load gives, in
// either row order; what a load refuses is not mapped (the load then says
// why); and a file cut short while mapped reads as damaged, not as a crash.
#include "platform/MappedBitmapFile.h"

#include "platform/Exceptions.h"
#include "platform/TempFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace gyrelle;
using gyrelle::test::TempFolder;

namespace {

// A 24-bit file whose every pixel byte differs from its neighbours', rows
// padded with bytes of their own; stored top-down when asked.
std::vector<uint8_t> patternedFile(int32_t width, int32_t height, bool topDown)
{
    Bitmap b = Bitmap::filled(width, height, 24, kBlack);
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = b.row(y);
        for (size_t i = 0; i < b.stride(); ++i) row[i] = uint8_t(i * 7 + size_t(y) * 13 + 1);
    }
    std::vector<uint8_t> file = b.toBytes();
    if (topDown) {
        const uint32_t flipped = uint32_t(-height);
        std::memcpy(file.data() + 22, &flipped, 4);
        const size_t start = file.size() - b.stride() * size_t(height);
        for (int32_t y = 0; y < height; ++y)
            std::memcpy(file.data() + start + size_t(y) * b.stride(), b.row(y), b.stride());
    }
    return file;
}

TEST(MappedBitmapFile, RowsAreTheRowsALoadGives)
{
    const TempFolder dir;
    struct Case {
        const char* what;
        int32_t width, height;
        bool topDown;
    } cases[] = {
        {"bottom-up, padded rows", 203, 101, false},
        {"top-down, padded rows", 203, 101, true},
        {"bottom-up, no padding, larger than a page", 4096, 9, false},
        {"one pixel", 1, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dir.write("sky.bmp", patternedFile(c.width, c.height, c.topDown));
        const Bitmap loaded = Bitmap::load(dir / "sky.bmp");
        const auto mapped = MappedBitmapFile::open(dir / "sky.bmp");
        ASSERT_NE(mapped, nullptr);
        EXPECT_EQ(mapped->form().width(), c.width);
        EXPECT_EQ(mapped->form().height(), c.height);
        EXPECT_EQ(mapped->form().topDown(), c.topDown);
        EXPECT_EQ(mapped->form().fileHeaders(), loaded.fileHeaders());
        for (int32_t y = 0; y < c.height; ++y)
            ASSERT_EQ(std::memcmp(mapped->rows().row(y), loaded.row(y), loaded.stride()), 0) << "row " << y;
        EXPECT_FALSE(mapped->damaged());
        EXPECT_NO_THROW(mapped->checkIntact());
    }
}

TEST(MappedBitmapFile, WhatALoadRefusesOrDecodesIsLeftToTheLoad)
{
    const TempFolder dir;
    const std::vector<uint8_t> whole = patternedFile(40, 30, false);
    std::vector<uint8_t> shortRows(whole.begin(), whole.end() - 1);
    std::vector<uint8_t> notBmp = whole;
    notBmp[0] = 'X';
    // An 8-bit run-length file of 2 × 1 pixels: one run of two, end of picture.
    Bitmap palette = Bitmap::filled(2, 1, 8, kBlack);
    std::vector<uint8_t> runLength = palette.toBytes();
    const uint32_t rle8 = 1;
    std::memcpy(runLength.data() + 30, &rle8, 4);
    runLength.resize(runLength.size() - palette.stride());
    for (uint8_t b : {2, 0, 0, 1}) runLength.push_back(b);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool loads;
    } cases[] = {
        {"rows cut short by a byte", shortRows, false},
        {"not a BMP", notBmp, false},
        {"headers only", std::vector<uint8_t>(whole.begin(), whole.begin() + 54), false},
        {"empty", {}, true},
        {"run-length coded", runLength, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dir.write("sky.bmp", c.bytes);
        EXPECT_EQ(MappedBitmapFile::open(dir / "sky.bmp"), nullptr);
        if (c.loads)
            EXPECT_NO_THROW(Bitmap::load(dir / "sky.bmp"));
        else
            EXPECT_ANY_THROW(Bitmap::load(dir / "sky.bmp"));
    }
    EXPECT_EQ(MappedBitmapFile::open(dir / "missing.bmp"), nullptr);
    EXPECT_EQ(MappedBitmapFile::open(dir.path()), nullptr);
}

// Cut short by many pages the rows past the end fault (SIGBUS without the
// guard); by a few bytes they still read, from the last page, and only the
// file's size tells. Either way the file is not intact any more.
TEST(MappedBitmapFile, AFileCutShortWhileMappedReadsAsDamaged)
{
    const TempFolder dir;
    const std::vector<uint8_t> bytes = patternedFile(1000, 40, false);
    struct Case {
        const char* what;
        off_t keep;
        bool faults;
    } cases[] = {
        {"to its headers", 54, true},
        {"by a few bytes", off_t(bytes.size() - 3), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dir.write("sky.bmp", bytes);
        const auto mapped = MappedBitmapFile::open(dir / "sky.bmp");
        ASSERT_NE(mapped, nullptr);
        ASSERT_EQ(::truncate((dir / "sky.bmp").c_str(), c.keep), 0);
        unsigned sum = 0;
        for (int32_t y = 0; y < mapped->form().height(); ++y)
            for (size_t i = 0; i < mapped->form().stride(); ++i) sum += mapped->rows().row(y)[i];
        EXPECT_NE(sum, 1u); // the reads happen
        EXPECT_EQ(mapped->damaged(), c.faults);
        EXPECT_THROW(mapped->checkIntact(), EReadError);
    }
    // The guard is gone with the mapping: another file mapped later starts intact.
    dir.write("other.bmp", bytes);
    const auto other = MappedBitmapFile::open(dir / "other.bmp");
    ASSERT_NE(other, nullptr);
    EXPECT_FALSE(other->damaged());
}

// The guard answers for its own mappings' pages only: while one is live, a
// SIGBUS from anywhere else ends the process as it would have without it.
TEST(MappedBitmapFile, ABusErrorElsewhereStillEndsTheProcess)
{
    const TempFolder dir;
    dir.write("sky.bmp", patternedFile(100, 20, false));
    dir.write("other.bin", std::vector<uint8_t>(3 * 4096, 9));
    struct Case {
        const char* what;
        bool raised; // sent, else a fault in another file's mapping
    } cases[] = {{"sent", true}, {"a fault elsewhere", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const auto mapped = MappedBitmapFile::open(dir / "sky.bmp");
            if (!mapped) ::_exit(3);
            if (c.raised) {
                ::raise(SIGBUS);
            } else {
                const int fd = ::open((dir / "other.bin").c_str(), O_RDWR);
                auto* bytes = static_cast<volatile uint8_t*>(::mmap(nullptr, 3 * 4096, PROT_READ, MAP_SHARED, fd, 0));
                if (::ftruncate(fd, 0) != 0) ::_exit(4);
                (void)bytes[2 * 4096];
            }
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
#if defined(__SANITIZE_ADDRESS__)
        // AddressSanitizer takes the bus error for its own report and ends
        // the process with status 1: ended all the same.
        if (WIFEXITED(status) && WEXITSTATUS(status) == 1) continue;
#endif
        EXPECT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
        if (WIFSIGNALED(status)) {
            EXPECT_EQ(WTERMSIG(status), SIGBUS);
        }
    }
}

} // namespace
