/*
 * Copies a picture that arrives in rows into an unnamed temporary file of square tiles, so that a
 * tile can later be fetched by column and row without holding the whole picture in memory. The
 * constructor does all the writing: it checks the free room, opens the file, gathers a band of
 * rows, cuts it into tiles and appends them band by band. Afterwards readTile finds a tile by
 * arithmetic alone, which works because edge tiles are stored at full size. The open descriptor is
 * the file's only hold on its storage, so closing it frees the space.
 */
#include "render/TemporaryTiles.h"

#include "platform/Exceptions.h"
#include "platform/InterruptedSaves.h"
#include "projection/filters/FilterSampler.h"
#include "render/SampleTypeOf.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/statvfs.h>
#include <unistd.h>

namespace gyrelle::render {

using namespace imagefiles;

namespace {

std::string mebibytes(uint64_t bytes)
{
    // Rounds up, so a need is never shown as less than it is: 1 byte gives 1 MiB, 1048577 bytes
    // give 2 MiB.
    return std::to_string((bytes + (uint64_t(1) << 20) - 1) >> 20) + " MiB";
}

[[noreturn]] void failWriting(const std::string& folder, int error)
{
    throw Exception("cannot write the temporary tiled copy of the texture in " + folder + ": "
                    + std::strerror(error));
}

// One pwrite may store only part of the data, so the loop goes on from what was stored until all
// of it is out.
void writeAllAt(int fd, const uint8_t* data, size_t size, uint64_t offset, const std::string& folder)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(fd, data + done, size - done, off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        // A write that stores nothing sets no error number, so it is reported as a full disk.
        if (n <= 0)
            failWriting(folder, n < 0 ? errno : ENOSPC);
        done += size_t(n);
    }
}

// A fresh file in `folder`, open for reading and writing, its name already
// gone: watched while it has one, so an interruption then removes it too.
int openNamelessFile(const std::string& folder)
{
    static thread_local std::mt19937_64 random{std::random_device{}()};
    const std::string base = folder == "/" ? folder : folder + "/";
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[40];
        std::snprintf(suffix, sizeof suffix, ".gyrelle-tiles-%016llx.tmp", static_cast<unsigned long long>(random()));
        const std::string name = base + suffix;
        // Watched before the file exists, so there is no moment when an interruption could leave
        // it behind.
        const int ticket = watchTemporary(name);
        const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        // Kept at once, since the calls below may change errno before it is tested.
        const int error = errno;
        if (fd >= 0)
            ::unlink(name.c_str());
        forgetTemporary(ticket);
        if (fd >= 0)
            return fd;
        // Only a name already taken is worth another random suffix; another error ends the search
        // at once.
        if (error != EEXIST)
            throw Exception("cannot create a temporary tiled copy of the texture in " + folder + ": "
                            + std::strerror(error));
    }
    throw Exception("cannot create a temporary tiled copy of the texture in " + folder);
}

} // namespace

// Partial tiles count as whole ones: a picture kTileSide + 1 pixels wide takes two tiles across.
uint64_t TemporaryTiles::bytesFor(const RasterForm& form)
{
    const uint64_t across = (uint64_t(form.width) + kTileSide - 1) / kTileSide;
    const uint64_t down = (uint64_t(form.height) + kTileSide - 1) / kTileSide;
    return across * down * kTileSide * kTileSide * uint64_t(form.layout.bytesPerPixel());
}

TemporaryTiles::TemporaryTiles(ImageReader& reader, const std::string& folder)
    : form_(reader.header().form), folder_(folder)
{
    const uint64_t needed = bytesFor(form_);
    struct statvfs room {};
    // If the folder's room can't be asked for, the check is skipped and a full disk shows up as a
    // failed write instead.
    if (::statvfs(folder.c_str(), &room) == 0) {
        const uint64_t free = uint64_t(room.f_bavail) * uint64_t(room.f_frsize);
        if (needed > free)
            throw Exception("not enough room in " + folder + " for a temporary tiled copy of the texture: "
                            + mebibytes(needed) + " needed, " + mebibytes(free)
                            + " free (name another folder with --temp-dir)");
    }
    fd_ = openNamelessFile(folder);
    const size_t pixelBytes = size_t(form_.layout.bytesPerPixel());
    tileBytes_ = size_t(kTileSide) * kTileSide * pixelBytes;
    const uint32_t across = tilesAcross();
    const size_t rowBytes = form_.rowBytes();
    const SampleType sample = SampleTypeOf(form_.layout);
    const bool floats = sample == SampleType::F32 || sample == SampleType::F16;
    // The destructor doesn't run for a constructor that throws, so both handlers close the
    // descriptor themselves.
    try {
        // A tile row gathers as the rows come, then goes out in the file's
        // order, tile after tile, in one write.
        std::vector<uint8_t> rows(size_t(kTileSide) * rowBytes);
        std::vector<uint8_t> tiles(size_t(across) * tileBytes_, 0);
        uint32_t held = 0, tileRow = 0;
        auto flush = [&] {
            const size_t tileRowBytes = size_t(kTileSide) * pixelBytes;
            for (uint32_t c = 0; c < across; ++c) {
                const uint32_t x0 = c * kTileSide;
                // The last column may be narrower than a tile; only its real pixels are copied,
                // and the rest of each tile row stays zero.
                const size_t bytes = size_t(std::min(kTileSide, form_.width - x0)) * pixelBytes;
                uint8_t* tile = tiles.data() + size_t(c) * tileBytes_;
                for (uint32_t r = 0; r < held; ++r)
                    std::memcpy(tile + size_t(r) * tileRowBytes, rows.data() + size_t(r) * rowBytes + size_t(x0) * pixelBytes,
                                bytes);
            }
            // With 3 tiles across, tile row 2 starts at tile 6.
            writeAllAt(fd_, tiles.data(), tiles.size(), uint64_t(tileRow) * across * tileBytes_, folder_);
            held = 0;
            ++tileRow;
        };
        // Rows are placed by counting, not by their given position, so they must come from the top
        // down without gaps. A band may end in the middle of a tile row; `held` carries over to
        // the next.
        reader.readRows([&](const uint8_t* in, size_t stride, uint32_t, uint32_t count) {
            if (floats && allFinite_)
                allFinite_ = HoldsOnlyFiniteSamples(
                    RasterView{in, stride, int32_t(form_.width), int32_t(count), form_.layout.channels(), sample}, 1);
            for (uint32_t i = 0; i < count; ++i) {
                const uint8_t* row = in + size_t(i) * stride;
                std::memcpy(rows.data() + size_t(held) * rowBytes, row, rowBytes);
                if (++held == kTileSide)
                    flush();
            }
        });
        // The last tile row is usually short, and is still written at full size.
        if (held > 0)
            flush();
    } catch (const std::bad_alloc&) {
        ::close(fd_);
        throw EOutOfMemory();
    } catch (...) {
        ::close(fd_);
        throw;
    }
}

TemporaryTiles::~TemporaryTiles()
{
    if (fd_ >= 0)
        ::close(fd_);
}

// Writes kTileSide full rows into the buffer, for edge tiles too, so it must have room for them.
// pread takes its own position and no member changes, so calls don't disturb each other.
void TemporaryTiles::readTile(uint32_t column, uint32_t row, uint8_t* into, size_t stride, unsigned)
{
    const size_t pixelBytes = size_t(form_.layout.bytesPerPixel());
    const size_t tileRowBytes = size_t(kTileSide) * pixelBytes;
    // With 3 tiles across, column 1 of row 2 is tile 7. The cast keeps the product in 64 bits.
    const uint64_t offset = (uint64_t(row) * tilesAcross() + column) * tileBytes_;
    auto readAt = [&](uint8_t* to, size_t size, uint64_t at) {
        size_t done = 0;
        while (done < size) {
            const ssize_t n = ::pread(fd_, to + done, size - done, off_t(at + done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                throw EReadError();
            done += size_t(n);
        }
    };
    // Rows that lie end to end, as in the file, need one read instead of one per row.
    if (stride == tileRowBytes) {
        readAt(into, tileBytes_, offset);
        return;
    }
    for (uint32_t r = 0; r < kTileSide; ++r)
        readAt(into + size_t(r) * stride, tileRowBytes, offset + uint64_t(r) * tileRowBytes);
}

std::string TemporaryFolderFor(const std::string& outputName, const std::string& chosen)
{
    if (!chosen.empty())
        return chosen;
    // "a/b.png" gives "a", "b.png" gives ".", and "/b.png" gives "/", where cutting at the slash
    // would leave an empty name.
    const size_t slash = outputName.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : outputName.substr(0, slash);
}

} // namespace gyrelle::render
