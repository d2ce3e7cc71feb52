#pragma once
// HEALPix maps in FITS files, as astronomers' tools write them: a binary
// table extension whose header says PIXTYPE = 'HEALPIX', with NSIDE and
// ORDERING ('RING' or 'NESTED').
//
// Reading (cfitsio, from a file or from memory) takes
//   - full-sky maps (INDXSCHM 'IMPLICIT' or none): the table's first column
//     holds pixel 0, 1, … in the file's order, in rows of one value or of
//     many (TFORM '1024E'); a table whose length is not 12 NSIDE² (or
//     LASTPIX − FIRSTPIX + 1 where those are given) is refused;
//   - partial maps (INDXSCHM 'EXPLICIT', OBJECT 'PARTIAL', or a first column
//     named PIXEL): a column of pixel numbers, then the values;
//   - samples of any FITS column type (bytes, 16-, 32- and 64-bit integers,
//     float, double), scaled by TSCAL/TZERO, as 32-bit floats;
//   - grey, from the first value column, or RGB from three columns named
//     RED, GREEN and BLUE (as written below). Other columns (a map's Q and
//     U, hit counts) are left out.
// Pixels a map does not hold, UNSEEN (−1.6375e30), NaN and integer TNULL
// values read as NaN.
//
// Writing makes a full-sky map of 32-bit floats with the standard header
// (PIXTYPE, ORDERING, NSIDE, FIRSTPIX, LASTPIX, INDXSCHM 'IMPLICIT', OBJECT
// 'FULLSKY', COORDSYS when known): one column SIGNAL for grey, or three
// columns RED, GREEN and BLUE for colour, one row per pixel. NaN is written
// as UNSEEN. The pixels are asked for piece by piece, in order, so the map
// is never whole in memory.
#include "platform/PixelBuffer.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace gyrelle {
class FileSink;
}

namespace gyrelle::imagefiles {

inline constexpr float kHealpixUnseen = -1.6375e30f;

struct HealpixHeader {
    int64_t nside = 0;
    bool nested = false;
    int channels = 1;          // 1 grey, 3 RGB
    bool partial = false;      // pixel numbers stored with the values
    int64_t entries = 0;       // values per column in the table
    int64_t firstPixel = 0;    // of a full-sky table's first entry (FIRSTPIX)
    std::string coordsys;      // COORDSYS as written ("G", "C", "E"…), or empty
    int64_t pixels() const { return 12 * nside * nside; }
};

// A map held whole: pixel p's channels at values()[p * channels …].
class HealpixPixels {
public:
    HealpixHeader header;
    float* values() { return reinterpret_cast<float*>(buffer_.data()); }
    const float* values() const { return reinterpret_cast<const float*>(buffer_.data()); }

private:
    friend class HealpixReader;
    PixelBuffer buffer_;
};

class HealpixReader {
public:
    // Reads and checks the header. "Impossible d'ouvrir le fichier NAME" for
    // a file that cannot be opened; EInvalidGraphic naming the fault for a
    // file that is not a HEALPix map this program reads.
    static std::unique_ptr<HealpixReader> open(const std::string& fileName);
    static std::unique_ptr<HealpixReader> openBytes(const uint8_t* data, size_t size);
    ~HealpixReader();

    const HealpixHeader& header() const { return header_; }
    // The map. Checks it against checkRasterFits (as a 4 NSIDE × 3 NSIDE
    // float picture of its channels) before allocating it; call once.
    HealpixPixels read();

private:
    struct Handle;
    explicit HealpixReader(std::unique_ptr<Handle> handle);
    std::unique_ptr<Handle> handle_;
    HealpixHeader header_;
    int pixelColumn_ = 0;
    int valueColumns_[3] = {0, 0, 0};
};

// Whether a file is a FITS file holding a HEALPix map, by its header alone
// (whatever its name); false for anything unreadable.
bool isHealpixFile(const std::string& fileName);

struct HealpixWriteForm {
    int64_t nside = 1;
    bool nested = false;
    int channels = 1;     // 1 or 3
    std::string coordsys; // written when not empty
};

// Pixels first … first + count − 1, in the map's order: count * channels floats.
using HealpixPieceMaker = std::function<void(int64_t first, int64_t count, float* values)>;

// Writes the whole file into `sink`, asking `make` for `piecePixels` pixels
// at a time.
void writeHealpixFile(FileSink& sink, const HealpixWriteForm& form, int64_t piecePixels,
                      const HealpixPieceMaker& make);

} // namespace gyrelle::imagefiles
