#pragma once
// A device-independent bitmap kept in the pixel format of the file it came
// from (palette indices stay indices), so that saving gives back the same
// size, bit depth and colour table.
#include "platform/Color.h"
#include "platform/GraphicSize.h"
#include "platform/PixelBuffer.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace gyrelle {

class FileReplacement;

class Bitmap {
public:
    enum class HeaderForm { Core, Info }; // the 12-byte form, or the 40-byte (and longer) forms

    Bitmap() = default; // width 0, height 0, 24 bits per pixel

    // A new bitmap filled with one colour (used for the compare crop).
    static Bitmap filled(int32_t width, int32_t height, int bitCount, Color fill);

    // A bitmap of `from`'s form (size, depth, masks, colour table, header
    // form, row order, resolution) for a caller that writes every pixel of
    // rows 0 … firstKept − 1 before the bitmap is read, saved or shown, and
    // drops it unread otherwise: rows from `firstKept` down hold from's
    // pixels, every row keeps from's bytes after its last pixel, and the
    // pixels above are left unset, which spares copying what is overwritten
    // anyway. Depths below 8 bits, whose pixels are stored into bytes they
    // share, are copied whole.
    static Bitmap sameFormKeepingRows(const Bitmap& from, int32_t firstKept);

    // A bitmap of `from`'s form (depth, masks, colour table, header form, row
    // order, resolution) at another size, for a caller that writes every
    // pixel before the bitmap is read, saved or shown: the pixels are left
    // unset (but for depths below 8 bits, whose pixels share bytes), the
    // bytes after each row's last pixel are zero.
    static Bitmap sameFormResized(const Bitmap& from, int32_t width, int32_t height);

    // Reads a whole BMP file. A zero-length file gives a bitmap of width 0.
    static Bitmap fromBytes(const uint8_t* data, size_t size);
    // Opens and reads a file ("Impossible d'ouvrir le fichier %s" on failure).
    static Bitmap load(const std::string& fileName);
    // A BMP file's size from its headers, without reading its pixels; what a
    // load would refuse in the headers is refused the same. A zero-length
    // file is 0 × 0.
    static GraphicSize readSize(const std::string& fileName);

    // A BMP file's form and where its rows start, checked as load() checks
    // them (the headers, the picture budget, an uncompressed file's length
    // against the rows it declares), for a reader that takes the rows where
    // they lie. The bitmap has no pixels: only its form (size, depth, masks,
    // colour table, row order, stride, fileHeaders()) may be used.
    // `runLength`: rows coded, not stored (their length is then not checked).
    static Bitmap formFromBytes(const uint8_t* data, size_t size, uint64_t& rowsAt, bool& runLength);

    // The file form: 14-byte file header, own information header, bit-field
    // masks where used, colour table, rows. The 12-byte form stays 12 bytes;
    // the 40-byte and longer forms come out as the 40-byte form, with the
    // red, green and blue masks after it when the file had bit fields (an
    // alpha mask is not kept). Rows keep the file's order: a top-down file
    // stays top-down. Run-length files come out uncompressed, and the colour
    // table a 16-, 24- or 32-bit file may carry is not kept, as no pixel uses
    // it. An empty bitmap gives no bytes at all, which reads back as empty.
    std::vector<uint8_t> toBytes() const;
    // Writes atomically: a temporary file in the same folder renamed over the
    // target; nothing is left behind on failure (AtomicFile.h).
    void save(const std::string& fileName) const;
    // The same into a replacement opened earlier, before the work that made
    // the pixels, so that an unwritable target was known then.
    void save(FileReplacement& file) const;

    // The file form's parts before the rows, for a writer that streams rows
    // of this form made elsewhere (empty for an empty bitmap).
    std::vector<uint8_t> fileHeaders() const;

    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    int bitCount() const { return bitCount_; }
    HeaderForm headerForm() const { return headerForm_; }
    bool topDown() const { return topDown_; }
    const std::vector<Color>& colorTable() const { return palette_; }

    // A read gives the RGB colour; outside the bitmap, kInvalidColor.
    Color pixel(int32_t x, int32_t y) const;
    // A write stores the nearest colour the format holds (for a colour table,
    // the nearest entry, the first on a tie); kInvalidColor is stored as
    // black; positions outside are ignored.
    void setPixel(int32_t x, int32_t y, Color c);

    // Raw rows, top row first, for code that moves pixels in bulk.
    size_t stride() const { return stride_; }
    uint8_t* row(int32_t y) { return pixels_.data() + size_t(y) * stride_; }
    const uint8_t* row(int32_t y) const { return pixels_.data() + size_t(y) * stride_; }

    // Sub-fields of the 16- and 32-bit formats (default or from the file).
    uint32_t redMask() const { return masks_[0]; }
    uint32_t greenMask() const { return masks_[1]; }
    uint32_t blueMask() const { return masks_[2]; }
    // Whether the masks are written after the header (the bit-field form).
    bool bitFields() const { return bitFields_; }

    // The largest pixel buffer a bitmap may have; larger ones give
    // "Mémoire insuffisante". No limit but the memory available (see
    // PictureBudget.h) unless lowered, as the fuzzer does to keep its runs
    // small.
    static size_t maxPixelBytes();
    static void setMaxPixelBytes(size_t bytes);

private:
    // Depth, header form, row order, masks and colour table, as `from` has them.
    void takeFormOf(const Bitmap& from);
    // A file's fields up to its pixels, checked against the `size` bytes at
    // hand exactly as fromBytes checks them, with the stride set and the
    // pixel budget checked; the pixels themselves are not read.
    struct PixelPlacement {
        uint64_t start;       // file offset of the pixels
        uint32_t compression; // as the header says
    };
    static Bitmap headersFromBytes(const uint8_t* data, size_t size, PixelPlacement& where);

    int32_t width_ = 0;
    int32_t height_ = 0;
    int bitCount_ = 24;
    HeaderForm headerForm_ = HeaderForm::Info;
    bool topDown_ = false;
    bool bitFields_ = false; // masks written after the header
    uint32_t masks_[3] = {0, 0, 0};
    std::vector<Color> palette_;
    size_t stride_ = 0;
    PixelBuffer pixels_; // top row first, rows padded to stride_
    int32_t xPelsPerMeter_ = 0;
    int32_t yPelsPerMeter_ = 0;
};

} // namespace gyrelle
