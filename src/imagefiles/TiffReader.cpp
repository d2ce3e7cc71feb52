// TIFF through libtiff: strips or tiles, classic or BigTIFF, any compression
// libtiff decodes. The header is read by one handle; the pixels by one handle
// per thread, each decoding whole strips or tiles straight into the raster.
#include "imagefiles/Codecs.h"
#include "imagefiles/ImageFileError.h"
#include "platform/ParallelFor.h"
#include "platform/PictureBudget.h"
#include "imagefiles/TiffIo.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace gyrelle::imagefiles {

namespace {

// Supplies the words readForm() puts in its messages when it refuses a sample format. The tag may
// hold a number outside the six named ones, which then reads "unknown" beside the number itself.
const char* sampleFormatName(int format)
{
    switch (format) {
    case SAMPLEFORMAT_UINT: return "unsigned integer";
    case SAMPLEFORMAT_INT: return "signed integer";
    case SAMPLEFORMAT_IEEEFP: return "floating point";
    case SAMPLEFORMAT_VOID: return "untyped";
    case SAMPLEFORMAT_COMPLEXINT: return "complex integer";
    case SAMPLEFORMAT_COMPLEXIEEEFP: return "complex floating point";
    }
    return "unknown";
}

// Asked by readForm() for a photometric value it has no colour model for. Values without a name
// here are shown as the number from the tag, so 99 gives "number 99" in the message.
std::string colourSpaceName(int photometric)
{
    switch (photometric) {
    case PHOTOMETRIC_MINISWHITE: return "min-is-white";
    case PHOTOMETRIC_SEPARATED: return "CMYK";
    case PHOTOMETRIC_YCBCR: return "YCbCr";
    case PHOTOMETRIC_CIELAB: return "CIE L*a*b*";
    case PHOTOMETRIC_ICCLAB: return "ICC L*a*b*";
    case PHOTOMETRIC_ITULAB: return "ITU L*a*b*";
    case PHOTOMETRIC_MASK: return "transparency mask";
    case PHOTOMETRIC_LOGL: return "LogL";
    case PHOTOMETRIC_LOGLUV: return "LogLuv";
    case PHOTOMETRIC_CFA: return "colour filter array";
    }
    return "number " + std::to_string(photometric);
}

// The result only fills the header's compression field. Decoding goes by the tag in libtiff's own
// handle, so the fallback at the end has no effect on how the pixels are read.
TiffCompression compressionKind(int scheme)
{
    switch (scheme) {
    case COMPRESSION_NONE: return TiffCompression::None;
    case COMPRESSION_LZW: return TiffCompression::Lzw;
    // Deflate has two scheme numbers, the registered one and an older one; both name the same kind
    // here.
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE: return TiffCompression::Deflate;
    case COMPRESSION_ZSTD: return TiffCompression::Zstd;
    case COMPRESSION_OJPEG:
    case COMPRESSION_JPEG: return TiffCompression::Jpeg;
    case COMPRESSION_PACKBITS: return TiffCompression::PackBits;
    }
    // Schemes this program does not write are kept as the nearest it does.
    return TiffCompression::Deflate;
}

// Samples narrower than a byte, one per byte, high bits first as TIFF packs them.
void unpackRow(const uint8_t* packed, uint8_t* samples, uint32_t count, int bits)
{
    // Exact for the widths that reach this point: readForm() lets 1, 2 and 4 bits through below a
    // byte, giving 8, 4 or 2 samples per byte.
    const int perByte = 8 / bits;
    const unsigned mask = (1u << bits) - 1;
    for (uint32_t i = 0; i < count; ++i) {
        // For 2-bit samples, i = 5 lies in byte 5 / 4 = 1 at position 5 % 4 = 1, so the shift is 8
        // − 2 × 2 = 4 and the mask keeps bits 5 and 4. Counting starts at bit 7 of the first byte,
        // which is why a call must begin at the start of a row.
        const unsigned shift = unsigned(8 - bits * (int(i % unsigned(perByte)) + 1));
        samples[i] = uint8_t((packed[i / unsigned(perByte)] >> shift) & mask);
    }
}

// Samples this program holds as 32-bit float, as the file stores them.
enum class StoredSamples : uint8_t { AsHeld, Signed8, Signed16, Signed32, Double };

// Zero for AsHeld means that the size comes from the raster's layout instead. Callers test for
// AsHeld first, because storedToFloat() would not move through its input with a step of zero.
int storedBytes(StoredSamples stored)
{
    switch (stored) {
    case StoredSamples::Signed8: return 1;
    case StoredSamples::Signed16: return 2;
    case StoredSamples::Signed32: return 4;
    case StoredSamples::Double: return 8;
    case StoredSamples::AsHeld: break;
    }
    return 0;
}

template <typename T> float storedValue(const uint8_t* from)
{
    // Copied out byte by byte, so the sample may start at an address that is not a multiple of its
    // size.
    T v;
    std::memcpy(&v, from, sizeof v);
    return static_cast<float>(v); // a double or a large int32 rounds to nearest
}

// `count` stored samples (in the machine's order: libtiff swaps them) to
// floats `toStep` bytes apart.
void storedToFloat(StoredSamples stored, const uint8_t* from, uint8_t* to, size_t count, size_t toStep)
{
    // Input samples are taken as adjacent, while the output step is the caller's: 4 bytes fills
    // interleaved samples in turn, and the size of a pixel fills one colour of each pixel.
    const size_t step = size_t(storedBytes(stored));
    for (size_t i = 0; i < count; ++i, from += step, to += toStep) {
        float v = 0;
        switch (stored) {
        case StoredSamples::Signed8: v = storedValue<int8_t>(from); break;
        case StoredSamples::Signed16: v = storedValue<int16_t>(from); break;
        case StoredSamples::Signed32: v = storedValue<int32_t>(from); break;
        case StoredSamples::Double: v = storedValue<double>(from); break;
        case StoredSamples::AsHeld: break;
        }
        std::memcpy(to, &v, sizeof v);
    }
}

// The entry counts of the directory's strip or tile tags, read from the file
// itself: libtiff pads a short list with zeros, and a piece at offset 0 would
// decode the file's own header as pixels.
struct PieceListCounts {
    // Both counts are numbers of list entries, not offsets or sizes. checkPieceLists() compares
    // them with the number of pieces the picture needs.
    uint64_t offsets = 0;
    uint64_t byteCounts = 0;
    // libtiff takes a file without offsets in old-style JPEG (it finds the
    // JPEG stream from its own tag) and one without byte counts (it
    // estimates them from the offsets).
    bool offsetsPresent = false;
    bool byteCountsPresent = false;
    // As the file says: libtiff cuts a large single uncompressed strip into
    // several of its own on reading.
    uint64_t rowsPerStrip = UINT32_MAX;
};

// Puts the number together from single bytes, so the result does not depend on the machine's own
// byte order. The bytes 01 02 give 0x0201 = 513 in a little-endian file and 0x0102 = 258 in a
// big-endian one. `bytes` may be at most 8, the width of the result.
uint64_t fileNumber(const uint8_t* p, int bytes, bool little)
{
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= uint64_t(p[little ? i : bytes - 1 - i]) << (8 * i);
    return v;
}

// Walks the raw directory at `directory`: a number of entries, then entries of fixed size made of
// tag, type, value count and a value field. The lists themselves are not followed, since the count
// in each entry is what is wanted. If a tag occurs twice, the later entry wins.
PieceListCounts pieceListCounts(ByteSource& source, uint64_t directory, bool little, bool bigTiff, bool tiled)
{
    // Classic TIFF has a 2-byte number of entries and 12-byte entries with a 4-byte value count;
    // BigTIFF widens these to 8, 20 and 8.
    const int countBytes = bigTiff ? 8 : 2;
    const int entryBytes = bigTiff ? 20 : 12;
    const int entryCountBytes = bigTiff ? 8 : 4;
    uint8_t head[8] = {};
    if (source.readAt(directory, head, size_t(countBytes)) < size_t(countBytes))
        failTruncated(FileKind::Tiff);
    // libtiff has read this directory already: its entries are in the file.
    const uint64_t entries = std::min<uint64_t>(fileNumber(head, countBytes, little), 65535);
    // The cap above keeps this table to 65535 × 20 bytes, about 1.3 MB, whatever number of entries
    // a BigTIFF directory claims.
    std::vector<uint8_t> table(size_t(entries) * size_t(entryBytes));
    if (source.readAt(directory + uint64_t(countBytes), table.data(), table.size()) < table.size())
        failTruncated(FileKind::Tiff);
    // Tiled and stripped files keep their lists under different tags, so the pair must match what
    // libtiff said of the file.
    const uint64_t offsetsTag = tiled ? TIFFTAG_TILEOFFSETS : TIFFTAG_STRIPOFFSETS;
    const uint64_t byteCountsTag = tiled ? TIFFTAG_TILEBYTECOUNTS : TIFFTAG_STRIPBYTECOUNTS;
    PieceListCounts counts;
    for (size_t e = 0; e < size_t(entries); ++e) {
        const uint8_t* entry = table.data() + e * size_t(entryBytes);
        const uint64_t tag = fileNumber(entry, 2, little);
        // The value count follows the 2-byte tag and the 2-byte type, hence the offset of 4.
        const uint64_t count = fileNumber(entry + 4, entryCountBytes, little);
        if (tag == offsetsTag) {
            counts.offsets = count;
            counts.offsetsPresent = true;
        }
        if (tag == byteCountsTag) {
            counts.byteCounts = count;
            counts.byteCountsPresent = true;
        }
        const uint64_t type = fileNumber(entry + 2, 2, little);
        // A single SHORT or LONG sits in the entry itself, at the front of the value field. A
        // SHORT must be read as two bytes: a big-endian 8 is stored as 00 08 00 00, and four bytes
        // of that would give 524288. With another type or count the default stays, which makes the
        // picture one strip.
        if (tag == TIFFTAG_ROWSPERSTRIP && count == 1 && (type == TIFF_SHORT || type == TIFF_LONG))
            counts.rowsPerStrip = fileNumber(entry + 4 + entryCountBytes, type == TIFF_SHORT ? 2 : 4, little);
    }
    return counts;
}

// Joins the names of planes `first` up to but not including `channels`: 0 and 3 with rgb give
// "red, green and blue", 1 and 3 give "green and blue". `channels` may be at most 4 with rgb and 2
// without, the lengths of the tables below; checkPieceLists() tests this before it calls.
std::string planeNames(int first, int channels, bool rgb)
{
    static const char* const colour[] = {"red", "green", "blue", "alpha"};
    static const char* const grey[] = {"grey", "alpha"};
    std::string names;
    for (int p = first; p < channels; ++p) {
        if (!names.empty())
            names += p + 1 == channels ? " and " : ", ";
        names += rgb ? colour[p] : grey[p];
    }
    return names;
}

// The constructor settles the form from the header, so an unsupported file fails before pixels are
// asked for. After that read(), readRows() and tiles() share the handles: the header's handle is
// main_ until openHandles() moves it to handles_[0]. Code that can run on either side of that move
// has to look at handles_ first. Files marked viaRgba_ stay with main_ throughout.
class TiffReader final : public ImageReader {
public:
    explicit TiffReader(std::unique_ptr<ByteSource> source) : source_(std::move(source))
    {
        // The byte-order mark decides between "not a TIFF" and "a damaged TIFF": without II or MM
        // the file is refused as another kind, and with it any failure to open is reported through
        // fail(). The mark is kept in little_ because pieceListCounts() reads the directory
        // without libtiff.
        uint8_t start[4] = {};
        const size_t got = source_->readAt(0, start, 4);
        little_ = got >= 2 && start[0] == 'I' && start[1] == 'I';
        const bool big = got >= 2 && start[0] == 'M' && start[1] == 'M';
        if (!little_ && !big)
            failNotOfKind(FileKind::Tiff);
        main_ = openTiffHandle(*source_);
        if (!main_->tif)
            fail(*main_);
        readForm();
    }

    Raster read() override
    {
        Raster raster = Raster::uninitialised(header_.form);
        // A picture without pixels returns before the piece checks, which refuse a file that has
        // no strips or tiles.
        if (raster.width() == 0 || raster.height() == 0)
            return raster;
        const uint32_t pieces = checkPiecesInFile();
        if (viaRgba_) {
            readThroughRgba(raster);
            return raster;
        }
        // More threads than pieces would open handles that have nothing to decode.
        const unsigned threads = std::min<unsigned>(coreCount(), pieces);
        openHandles(threads);
        // Has to follow openHandles(), as the size is asked of handles_[0].
        const size_t scratchBytes = pieceScratchBytes();
        // One slot per worker, filled when that worker gets its first piece. A worker touches its
        // own slot and its own handle, so neither needs a lock.
        std::vector<std::unique_ptr<uint8_t[]>> scratch(threads);
        const Place whole{raster.row(0), raster.stride(), 0, 0};
        // Pieces may finish in any order: two strips or tiles cover different pixels, and two
        // colour planes of the same pixels write different bytes of them.
        parallelFor(pieces, threads, [&](int64_t piece, unsigned mine) {
            TiffReadHandle& h = *handles_[mine];
            if (!scratch[mine] && scratchBytes > 0)
                scratch[mine].reset(new uint8_t[scratchBytes]);
            if (tiled_)
                readTile(h, uint32_t(piece), whole, scratch[mine].get());
            else
                readStrip(h, uint32_t(piece), whole, scratch[mine].get());
        });
        return raster;
    }

    std::unique_ptr<TileReader> tiles() override;

    // Strips in bands of whole strips, each band's strips decoded on every
    // core; tiled and YCbCr files as read() reads them.
    void readRows(const RowSink& sink) override
    {
        const RasterForm& form = header_.form;
        // Tiles do not arrive as full rows and the RGBA conversion works with one handle, so both
        // are left to the base class.
        if (tiled_ || viaRgba_)
            return ImageReader::readRows(sink);
        checkPixelLimit(form.width, form.height);
        if (form.width == 0 || form.height == 0)
            return;
        checkPiecesInFile();
        uint32_t rowsPerStrip = 0;
        // This is libtiff's value, not the one pieceListCounts() read, because the strip numbers
        // passed to readStrip() are libtiff's and it may have cut a large strip into several.
        TIFFGetFieldDefaulted(handles_.empty() ? main_->tif : handles_[0]->tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
        // Kept between one and the picture's height: zero would break the division below, and a
        // value beyond the height just means a single strip.
        rowsPerStrip = std::max<uint32_t>(1, std::min(rowsPerStrip, form.height));
        const uint32_t perPlane = (form.height + rowsPerStrip - 1) / rowsPerStrip;
        const uint32_t planes = separate_ ? uint32_t(form.layout.channels()) : 1;
        const size_t rowBytes = form.rowBytes();
        const uint64_t stripBytes = uint64_t(rowsPerStrip) * rowBytes;
        // As many whole strips as fit in 16 MiB, but at least one and at most a plane's worth.
        // Strips of 16 rows of 12000 bytes take 192000 bytes, so a band holds 16777216 / 192000 =
        // 87 of them. A strip above 16 MiB gives 0, which the clamp raises to 1.
        const uint32_t stripsPerBand = uint32_t(std::clamp<uint64_t>((uint64_t(16) << 20) / std::max<uint64_t>(stripBytes, 1), 1, perPlane));
        const uint64_t bandRows = std::min<uint64_t>(uint64_t(stripsPerBand) * rowsPerStrip, form.height);
        // A file may store the whole picture as one strip, and then the band is as large as the
        // picture. This turns such a band away before it is allocated.
        if (bandRows * rowBytes > pictureAllocationLimit(64))
            throw EPictureMemory(form.width, bandRows, bandRows * rowBytes, availableMemory());
        // With separate colour planes a band holds its strips once for each plane, so there are
        // that many more pieces to share out.
        const unsigned threads = std::min<unsigned>(coreCount(), stripsPerBand * planes);
        openHandles(threads);
        const size_t scratchBytes = pieceScratchBytes();
        std::vector<std::unique_ptr<uint8_t[]>> scratch(threads);
        std::unique_ptr<uint8_t[]> band;
        try {
            band.reset(new uint8_t[size_t(bandRows) * rowBytes]);
        } catch (const std::bad_alloc&) {
            throw EOutOfMemory();
        }
        for (uint32_t first = 0; first < perPlane; first += stripsPerBand) {
            const uint32_t count = std::min(stripsPerBand, perPlane - first);
            const uint32_t y0 = first * rowsPerStrip;
            // The band is reused, so its first row stands for picture row y0 and Place subtracts
            // that from the rows readStrip() gives it.
            const Place place{band.get(), rowBytes, y0, 0};
            parallelFor(int64_t(count) * planes, threads, [&](int64_t item, unsigned mine) {
                if (!scratch[mine] && scratchBytes > 0)
                    scratch[mine].reset(new uint8_t[scratchBytes]);
                // Items run through the band's strips of one plane before the next plane. With 10
                // strips in the band, item 23 is plane 2 and the fourth strip of the band; the
                // strip's number in the file then adds perPlane for each plane before it.
                const uint32_t plane = uint32_t(item / count), strip = first + uint32_t(item % count);
                readStrip(*handles_[mine], plane * perPlane + strip, place, scratch[mine].get());
            });
            // Bands go out from the top of the picture downwards. The buffer is overwritten by the
            // next band, so the sink must be done with the rows when it returns. The last strip
            // may run past the picture: 7 strips of 16 rows make 112, of which a height of 100
            // leaves 100.
            sink(band.get(), rowBytes, y0, std::min<uint32_t>(count * rowsPerStrip, form.height - y0));
        }
    }

private:
    // Goes from the most exact cause to the least. An exception kept in the handle's reports comes
    // first, then a failed read, then a short one; libtiff's own error text may be no more than a
    // consequence of these. If none of them applies, the file itself is called damaged.
    [[noreturn]] void fail(const TiffReadHandle& h) const
    {
        if (h.reports.pending)
            std::rethrow_exception(h.reports.pending);
        if (h.reports.readFailed)
            throw EReadError();
        if (h.reports.shortRead)
            failTruncated(FileKind::Tiff);
        const std::string& text = h.reports.firstError;
        // The first letter is left out so that both "Memory" and "memory" match in libtiff's text.
        if (text.find("emory") != std::string::npos)
            throw EOutOfMemory();
        failDamaged(FileKind::Tiff, "its directory or compressed data is invalid");
    }

    friend class TiffTiles;

    // Where decoded pieces go: picture row y, column x at
    // rows + (y − firstRow) × stride + (x − firstColumn) × pixel bytes.
    struct Place {
        uint8_t* rows;
        size_t stride;
        uint32_t firstRow;
        uint32_t firstColumn;
        // Needs y ≥ firstRow and x ≥ firstColumn, since the differences are unsigned. In a band
        // that starts at row 32, row 35 lies 3 strides in. The differences are widened before they
        // are multiplied, so large pictures do not overflow 32 bits.
        uint8_t* at(uint32_t y, uint32_t x, size_t pixelBytes) const
        {
            return rows + size_t(y - firstRow) * stride + size_t(x - firstColumn) * pixelBytes;
        }
    };

    // Every piece must lie inside the file: a cut file says so, rather
    // than which piece failed to decode. Returns how many there are.
    uint32_t checkPiecesInFile()
    {
        // Once openHandles() has run, main_ is empty and the header's handle is handles_[0].
        TIFF* tif = handles_.empty() ? main_->tif : handles_[0]->tif;
        TiffReadHandle& h = handles_.empty() ? *main_ : *handles_[0];
        const uint32_t pieces = tiled_ ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
        if (pieces == 0)
            failDamaged(FileKind::Tiff, tiled_ ? "no tiles" : "no strips");
        for (uint32_t p = 0; p < pieces; ++p) {
            int err = 0;
            const uint64_t offset = TIFFGetStrileOffsetWithErr(tif, p, &err);
            // An offset of 0 could be a value or a failure, so `err` tells which, and the byte
            // count is not asked for after a failure.
            const uint64_t count = err ? 0 : TIFFGetStrileByteCount(tif, p);
            if (err || h.reports.error)
                fail(h);
            // Subtracting avoids adding two numbers from the file, whose sum could wrap round.
            // With 1000 bytes in the file, an offset of 900 leaves 100, so a piece of 200 bytes is
            // reported as cut off.
            if (offset > source_->size() || count > source_->size() - offset)
                failTruncated(FileKind::Tiff);
        }
        return pieces;
    }

    // A handle per thread: libtiff's handles are not shared. The first is
    // the header's.
    void openHandles(unsigned threads)
    {
        // From here on main_ is null. The moved handle has been through prepare() in readForm(),
        // so the loop below prepares just the ones it opens.
        if (handles_.empty())
            handles_.push_back(std::move(main_));
        // Handles stay open between calls, so a later call with the same or a smaller number of
        // threads opens nothing.
        while (handles_.size() < threads) {
            std::unique_ptr<TiffReadHandle> h = openTiffHandle(*source_);
            if (!h->tif)
                fail(*h);
            // The colour mode belongs to a handle, not to the file. A handle without it would give
            // YCbCr samples for the pieces its thread decodes, among RGB ones from the others.
            prepare(h->tif);
            handles_.push_back(std::move(h));
        }
    }

    // Where a tile, or a strip of narrow samples, is decoded before it is
    // placed. A tile may pass the picture's edge, but not by much.
    size_t pieceScratchBytes() const
    {
        TIFF* tif = handles_[0]->tif;
        // Stays zero for strips of whole-byte, interleaved samples kept as they are, and the
        // callers then allocate no buffer.
        size_t scratchBytes = 0;
        if (tiled_)
            scratchBytes = size_t(TIFFTileSize64(tif));
        else if (header_.form.layout.bitsPerSample < 8 || separate_ || stored_ != StoredSamples::AsHeld)
            scratchBytes = size_t(TIFFStripSize64(tif));
        // The tile size is taken from the file and may have little to do with the picture's. A 100
        // × 100 picture of 8-bit RGB is 30000 bytes, so the limit is 120000 + 1048576 bytes; the
        // extra 1 MiB lets small pictures use ordinary tiles.
        if (scratchBytes > 4 * header_.form.pixelBytes() + (size_t(1) << 20))
            failDamaged(FileKind::Tiff, "tiles larger than the picture");
        return scratchBytes;
    }

    void readForm()
    {
        TIFF* tif = main_->tif;
        uint32_t width = 0, height = 0;
        // These starting values stand for tags the file leaves out; the photometric tag gets its
        // own treatment below.
        uint16_t spp = 1, bits = 1, format = SAMPLEFORMAT_UINT, photometric = 0, planar = PLANARCONFIG_CONTIG;
        uint16_t compression = COMPRESSION_NONE;
        TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
        TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
        TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
        TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
        TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
        TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
        // Without a photometric tag the number of samples decides: three or more are taken as RGB,
        // fewer as grey.
        if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric))
            photometric = spp >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
        if (main_->reports.error)
            fail(*main_);

        header_.kind = FileKind::Tiff;
        header_.bigTiff = TIFFIsBigTIFF(tif) != 0;
        header_.tiled = tiled_ = TIFFIsTiled(tif) != 0;
        header_.compression = compressionKind(compression);
        RasterForm& form = header_.form;
        form.width = width;
        form.height = height;

        const bool unsignedInt = format == SAMPLEFORMAT_UINT;
        // Widths that unpackRow() spreads out to one sample per byte.
        const bool narrow = bits == 1 || bits == 2 || bits == 4;
        // Signed integers and doubles are held as 32-bit float samples of the
        // same values: the filters and the writers take floats, and a double
        // sky keeps more than any output of it would show.
        if (format == SAMPLEFORMAT_INT && (bits == 8 || bits == 16 || bits == 32))
            stored_ = bits == 8 ? StoredSamples::Signed8 : bits == 16 ? StoredSamples::Signed16 : StoredSamples::Signed32;
        else if (format == SAMPLEFORMAT_IEEEFP && bits == 64)
            stored_ = StoredSamples::Double;
        else if (!((unsignedInt && (narrow || bits == 8 || bits == 16)) || (format == SAMPLEFORMAT_IEEEFP && bits == 32)))
            failUnsupported(FileKind::Tiff, "sample format " + std::to_string(format) + " × " + std::to_string(bits)
                                                + " bits (" + sampleFormatName(format) + ")");
        const bool held = stored_ == StoredSamples::AsHeld;
        // The layout describes the raster, not the file: 16-bit signed samples become 32-bit float
        // here, and stored_ remembers how to read them.
        form.layout.bitsPerSample = held ? bits : 32;
        form.layout.kind = format == SAMPLEFORMAT_IEEEFP || !held ? SampleKind::Float : SampleKind::Unsigned;

        // Asked now so that the message can name the scheme, instead of the first strip failing to
        // decode later.
        if (!TIFFIsCODECConfigured(compression))
            failUnsupported(FileKind::Tiff, "compression scheme " + std::to_string(compression));
        // Only the local variable changes. The tag in the handle still says YCbCr, and prepare()
        // relies on that to recognise such a file.
        if (photometric == PHOTOMETRIC_YCBCR && compression == COMPRESSION_JPEG && planar == PLANARCONFIG_CONTIG)
            photometric = PHOTOMETRIC_RGB; // libtiff's JPEG codec gives RGB (prepare() asks for it)
        else if (photometric == PHOTOMETRIC_YCBCR || compression == COMPRESSION_OJPEG) {
            // Old-style JPEG, and YCbCr stored otherwise, as libtiff's own
            // conversion to RGB gives them: 8-bit RGB, one handle.
            char why[1024] = {};
            if (bits != 8 || !TIFFRGBAImageOK(tif, why) || main_->reports.error)
                failUnsupported(FileKind::Tiff, compression == COMPRESSION_OJPEG
                                                    ? std::string("old-style JPEG of this layout")
                                                    : "colour space YCbCr of " + std::to_string(spp) + " × "
                                                          + std::to_string(bits) + "-bit samples"
                                                          + (planar == PLANARCONFIG_SEPARATE ? " in planes" : ""));
            // The layout is replaced as a whole, because the conversion yields 8-bit RGB whatever
            // the file holds. The piece lists are still checked before this early return.
            viaRgba_ = true;
            form.layout = {ColourModel::Rgb, 8, SampleKind::Unsigned};
            checkPieceLists();
            return;
        }
        // The colour model follows from the photometric value and the number of samples together.
        // Two grey samples or four RGB ones make the last one alpha; counts beyond that are
        // refused, since the raster has no place for further samples.
        if (photometric == PHOTOMETRIC_MINISBLACK && spp == 1)
            form.layout.model = ColourModel::Grey;
        else if (photometric == PHOTOMETRIC_MINISBLACK && spp == 2)
            form.layout.model = ColourModel::GreyAlpha;
        else if (photometric == PHOTOMETRIC_RGB && spp == 3)
            form.layout.model = ColourModel::Rgb;
        else if (photometric == PHOTOMETRIC_RGB && spp == 4)
            form.layout.model = ColourModel::Rgba;
        else if (photometric == PHOTOMETRIC_PALETTE && spp == 1)
            form.layout.model = ColourModel::Palette;
        else if (photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_RGB
                 || photometric == PHOTOMETRIC_PALETTE)
            failUnsupported(FileKind::Tiff, "layout of " + std::to_string(spp) + " samples per pixel");
        else
            failUnsupported(FileKind::Tiff, "colour space " + colourSpaceName(photometric));
        // unpackRow() is given one sample per column, so pixels made of several narrow samples
        // could not be placed.
        if (narrow && spp != 1)
            failUnsupported(FileKind::Tiff, std::to_string(bits) + "-bit samples with " + std::to_string(spp)
                                                + " samples per pixel");
        if (form.layout.model == ColourModel::Palette) {
            // Samples in a signed or double format are turned into floats, which cannot serve as
            // palette indices.
            if (stored_ != StoredSamples::AsHeld)
                failUnsupported(FileKind::Tiff, std::string("palette of ") + sampleFormatName(format) + " indices");
            if (bits > 8)
                failUnsupported(FileKind::Tiff, std::to_string(bits) + "-bit palette");
            uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
            if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue) || !red || !green || !blue)
                failDamaged(FileKind::Tiff, "a palette picture without colour map");
            // One entry for each value an index can take: 16 for 4 bits, 256 for 8. The colours
            // are 16-bit and copied, as the arrays belong to the handle; 0xFFFF makes each entry
            // opaque.
            for (uint32_t i = 0; i < (1u << bits); ++i)
                form.palette.push_back({red[i], green[i], blue[i], 0xFFFF});
        }
        // Colour planes stored one after the other are interleaved on reading.
        separate_ = spp > 1 && planar == PLANARCONFIG_SEPARATE;
        prepare(tif);
        checkPieceLists();
        readProfile(tif);
    }

    // A file that does not say where all its pixels are is refused: strips,
    // tiles or whole colour planes left out of the lists.
    void checkPieceLists()
    {
        // Runs inside readForm(), while main_ still holds the header's handle.
        TIFF* tif = main_->tif;
        const PieceListCounts listed = pieceListCounts(*source_, TIFFCurrentDirOffset(tif), little_,
                                                       header_.bigTiff, tiled_);
        // Read from the tags again, because for files that go through the RGBA conversion the
        // layout no longer tells how many samples the file has.
        uint16_t samples = 1, planes = PLANARCONFIG_CONTIG;
        TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
        TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planes);
        const uint64_t height = header_.form.height;
        // The file's own rows per strip, because its lists were written for those strips and not
        // for the ones libtiff may cut them into.
        const uint64_t rows = std::max<uint64_t>(1, std::min(listed.rowsPerStrip, height));
        // Rounded up to whole strips: 100 rows in strips of 16 need 7, and three separate colour
        // planes need 21. libtiff's tile count already includes the planes. A height of 0 needs
        // none, so the check passes.
        const uint64_t pieces = tiled_ ? TIFFNumberOfTiles(tif)
                                       : (height + rows - 1) / rows
                                             * (planes == PLANARCONFIG_SEPARATE ? std::max<uint16_t>(samples, 1) : 1);
        const std::string piece = tiled_ ? "tile" : "strip";
        auto some = [](uint64_t n, const std::string& what) {
            return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
        };
        // Lists longer than needed are accepted. A shorter one always throws, and the rest of this
        // lambda just builds the message.
        auto check = [&](uint64_t count, const char* what) {
            if (count >= pieces)
                return;
            const int spp = samples;
            uint16_t photometric = 0;
            TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
            std::string text = "it lists " + some(count, piece + " " + what) + " where its ";
            if (planes == PLANARCONFIG_SEPARATE && spp > 1) {
                // At least one, because the count is divided by it below.
                const uint64_t perPlane = std::max<uint64_t>(pieces / spp, 1);
                text += std::to_string(spp) + " colour planes of " + some(perPlane, piece) + " need "
                        + std::to_string(pieces);
                // Lists fill one plane after another. If 3 planes of 7 strips need 21 and 10 are
                // listed, one plane is whole and 10 % 7 = 3 strips belong to the next: green is
                // cut short and blue is missing.
                const int whole = int(count / perPlane);
                const bool rgb = photometric == PHOTOMETRIC_RGB || photometric == PHOTOMETRIC_YCBCR;
                // Beyond these numbers planeNames() has no names to give, so the message ends with
                // the counts.
                if (spp <= (rgb ? 4 : 2)) {
                    if (count % perPlane)
                        text += ": the " + planeNames(whole, whole + 1, rgb) + " plane is cut short";
                    // The first plane with nothing at all: a plane that is cut short is passed
                    // over. This equals spp when just the last plane is cut, and then no plane is
                    // called missing.
                    const int missing = whole + (count % perPlane ? 1 : 0);
                    if (missing < spp)
                        text += std::string(count % perPlane ? " and" : ":") + " the " + planeNames(missing, spp, rgb)
                                + (missing + 1 == spp ? " plane is" : " planes are") + " missing";
                }
            } else {
                text += some(pieces, piece) + " need " + std::to_string(pieces);
            }
            failDamaged(FileKind::Tiff, text);
        };
        if (listed.offsetsPresent)
            check(listed.offsets, "offset");
        if (listed.byteCountsPresent)
            check(listed.byteCounts, "byte count");
    }

    void readProfile(TIFF* tif)
    {
        uint32_t size = 0;
        const void* data = nullptr;
        // A profile that is empty or larger than the limit is passed over and the picture still
        // opens. The bytes are copied because libtiff owns the memory it points to.
        if (TIFFGetField(tif, TIFFTAG_ICCPROFILE, &size, &data) && data && size > 0 && size <= kLargestIccProfile) {
            const auto* bytes = static_cast<const uint8_t*>(data);
            header_.colour.iccProfile = std::vector<uint8_t>(bytes, bytes + size);
        }
    }

    // Must run on a handle before its sizes are asked for or its pixels decoded: with subsampled
    // colour, the RGB mode also changes the row and strip sizes libtiff reports, and readStrip()
    // compares those with full RGB rows.
    void prepare(TIFF* tif) const
    {
        uint16_t compression = COMPRESSION_NONE, photometric = 0;
        TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
        TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
        if (compression == COMPRESSION_JPEG && photometric == PHOTOMETRIC_YCBCR)
            TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    }

    // Decoded rows into the raster, unpacking narrow samples and turning
    // stored ones into floats; the rows of one colour plane (plane ≥ 0) go to
    // that sample of each pixel.
    void placeRows(const uint8_t* decoded, size_t decodedStride, uint32_t firstRow, uint32_t rows, uint32_t firstColumn,
                   uint32_t columns, const Place& place, int plane = -1) const
    {
        const int bits = header_.form.layout.bitsPerSample;
        // Sizes of the pixel and sample as the raster holds them, which for converted samples
        // differ from those in `decoded`.
        const size_t pixelBytes = size_t(header_.form.layout.bytesPerPixel());
        const size_t sampleBytes = size_t(header_.form.layout.bytesPerSample());
        for (uint32_t r = 0; r < rows; ++r) {
            // The stride covers the full decoded row. For a tile at the right edge that is more
            // than `columns`, and the remainder is skipped.
            const uint8_t* from = decoded + size_t(r) * decodedStride;
            uint8_t* to = place.at(firstRow + r, firstColumn, pixelBytes);
            if (stored_ != StoredSamples::AsHeld) {
                // For plane 1 of a float RGB picture the first value goes to byte 4 and the
                // following ones 12 bytes apart. Without a plane the samples are already
                // interleaved, so they follow each other at 4 bytes.
                if (plane >= 0)
                    storedToFloat(stored_, from, to + size_t(plane) * sampleBytes, columns, pixelBytes);
                else
                    storedToFloat(stored_, from, to, size_t(columns) * size_t(header_.form.layout.channels()),
                                  sampleBytes);
            } else if (plane >= 0) {
                // For plane 2 of 16-bit RGB this starts at byte 4 of the first pixel, and each
                // further sample lands 6 bytes on. The other planes' bytes are left alone, as
                // other threads may be writing them.
                to += size_t(plane) * sampleBytes;
                for (uint32_t x = 0; x < columns; ++x)
                    std::memcpy(to + size_t(x) * pixelBytes, from + size_t(x) * sampleBytes, sampleBytes);
            } else if (bits < 8) {
                unpackRow(from, to, columns, bits);
            } else if (from != to) {
                std::memcpy(to, from, size_t(columns) * pixelBytes);
            }
        }
    }

    // Decodes one strip, numbered as libtiff does, and puts its rows at `place`. It changes
    // nothing in the reader, so several threads may run it with different handles and buffers.
    void readStrip(TiffReadHandle& h, uint32_t strip, const Place& place, uint8_t* scratch) const
    {
        const uint32_t width = header_.form.width, height = header_.form.height;
        uint32_t rowsPerStrip = 0;
        TIFFGetFieldDefaulted(h.tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
        rowsPerStrip = std::max<uint32_t>(1, std::min(rowsPerStrip, height));
        const uint32_t perPlane = (height + rowsPerStrip - 1) / rowsPerStrip;
        // Strips are numbered plane after plane. With 7 strips to a plane, strip 16 is plane 2,
        // strip 2 of that plane, and with 16 rows to a strip it starts at row 32.
        const int plane = separate_ ? int(strip / perPlane) : -1;
        const uint32_t first = (strip % perPlane) * rowsPerStrip;
        if (first >= height || plane >= header_.form.layout.channels())
            return;
        // The last strip may be short: at 100 rows, the strip that starts at row 96 has 4.
        const uint32_t rows = std::min(rowsPerStrip, height - first);
        const size_t scanline = size_t(TIFFScanlineSize64(h.tif));
        const size_t wanted = scanline * rows;
        const size_t sampleBytes = size_t(stored_ == StoredSamples::AsHeld ? header_.form.layout.bytesPerSample()
                                                                           : storedBytes(stored_));
        // What a row must take going by the layout: 100 pixels of 16-bit RGB are 600 bytes
        // interleaved, or 200 in one plane. The copying in placeRows() counts on these sizes, so a
        // row of another size is refused. Samples narrower than a byte are left out, as their rows
        // are packed.
        const size_t expected = size_t(width) * sampleBytes
                                * size_t(separate_ ? 1 : header_.form.layout.channels());
        if (header_.form.layout.bitsPerSample >= 8 && scanline != expected)
            failDamaged(FileKind::Tiff, "rows of an unexpected size");
        // Whole-byte samples of all planes at once, as held, decode straight into their rows.
        const size_t pixelBytes = size_t(header_.form.layout.bytesPerPixel());
        // libtiff writes a strip's rows without gaps, so decoding in place also needs a
        // destination whose stride equals the decoded row.
        uint8_t* into = header_.form.layout.bitsPerSample >= 8 && !separate_ && stored_ == StoredSamples::AsHeld
                                && place.stride == scanline && place.firstColumn == 0
                            ? place.at(first, 0, pixelBytes)
                            : scratch;
        const tmsize_t got = TIFFReadEncodedStrip(h.tif, strip, into, tmsize_t(wanted));
        // A strip that decodes to fewer bytes than its rows need counts as an error. The raster
        // starts out uninitialised, so the missing rows would otherwise show whatever was in
        // memory.
        if (got < 0 || size_t(got) < wanted || h.reports.error)
            fail(h);
        placeRows(into, scanline, first, rows, 0, width, place, plane);
    }

    // Decodes one tile into `scratch`, then copies the part inside the picture to `place`. Both
    // read() and TiffTiles come through here, with a place for the whole picture or for a single
    // tile.
    void readTile(TiffReadHandle& h, uint32_t tile, const Place& place, uint8_t* scratch) const
    {
        const uint32_t width = header_.form.width, height = header_.form.height;
        uint32_t tileWidth = 0, tileLength = 0;
        TIFFGetField(h.tif, TIFFTAG_TILEWIDTH, &tileWidth);
        TIFFGetField(h.tif, TIFFTAG_TILELENGTH, &tileLength);
        // The divisions below need both sizes to be above zero.
        if (tileWidth == 0 || tileLength == 0)
            failDamaged(FileKind::Tiff, "tiles of no size");
        // Rounded up, so a width of 1000 in tiles of 256 gives 4 across, the last of them partly
        // outside the picture.
        const uint32_t across = (width + tileWidth - 1) / tileWidth;
        const uint32_t down = (height + tileLength - 1) / tileLength;
        // Tiles too are numbered plane after plane; the remainder is the tile's position within
        // its plane, counted along the rows.
        const int plane = separate_ ? int(tile / (across * down)) : -1;
        tile %= across * down;
        const uint32_t x0 = (tile % across) * tileWidth;
        const uint32_t y0 = (tile / across) * tileLength;
        if (y0 >= height || plane >= header_.form.layout.channels())
            return;
        // The plane is added back, because libtiff wants the number within the whole file.
        const uint32_t index = plane > 0 ? tile + uint32_t(plane) * across * down : tile;
        const tmsize_t got = TIFFReadEncodedTile(h.tif, index, scratch, TIFFTileSize64(h.tif));
        if (got < 0 || h.reports.error)
            fail(h);
        const size_t tileRowBytes = size_t(TIFFTileRowSize64(h.tif));
        // Edge tiles are stored at full size but cut here: at width 1000 the tile starting at
        // column 768 gives 232 of its 256 columns.
        placeRows(scratch, tileRowBytes, y0, std::min(tileLength, height - y0), x0, std::min(tileWidth, width - x0),
                  place, plane);
    }

    // libtiff's RGBA conversion, a band of whole strips or tiles at a time,
    // in the file's own row order (as every other picture is read).
    void readThroughRgba(Raster& raster)
    {
        TIFF* tif = main_->tif;
        char why[1024] = {};
        TIFFRGBAImage image;
        if (!TIFFRGBAImageBegin(&image, tif, 0, why) || main_->reports.error)
            fail(*main_);
        // Ends libtiff's conversion on every way out, including the exceptions thrown below. It is
        // declared after Begin has succeeded, so it does not run for an image that was not set up.
        struct End {
            TIFFRGBAImage* image;
            ~End() { TIFFRGBAImageEnd(image); }
        } end{&image};
        // Asking for the orientation the file already has keeps libtiff from flipping the rows or
        // columns.
        image.req_orientation = image.orientation;
        uint32_t step = 0;
        if (tiled_)
            TIFFGetField(tif, TIFFTAG_TILELENGTH, &step);
        else
            TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &step);
        step = std::max<uint32_t>(1, std::min(step, raster.height()));
        // About 65536 pixels to a band, in whole strips or tiles: a width of 1000 allows 65 rows,
        // which is 4 strips of 16, so 64 rows. Where one strip is more than that, the band is one
        // strip.
        const uint32_t perBand = std::max<uint32_t>(1, (64u << 10) / std::max<uint32_t>(1, raster.width()) / step);
        const uint32_t bandRows = std::min<uint64_t>(uint64_t(step) * perBand, raster.height());
        // Whole strips: libtiff decodes a strip from its start for every band
        // that begins inside it. A picture of one large strip takes a band
        // of 4 bytes a pixel beside it, which must fit too.
        checkPictureMemory(header_.form.pixelBytes() + uint64_t(raster.width()) * bandRows * 4);
        std::vector<uint32_t> band;
        try {
            band.resize(size_t(raster.width()) * bandRows);
        } catch (const std::bad_alloc&) {
            throw EOutOfMemory();
        }
        // bandRows is a multiple of step unless one band covers the picture, so each band begins
        // where a strip or tile begins.
        for (uint32_t y = 0; y < raster.height(); y += bandRows) {
            const uint32_t rows = std::min(bandRows, raster.height() - y);
            image.row_offset = int(y);
            image.col_offset = 0;
            if (!TIFFRGBAImageGet(&image, band.data(), raster.width(), rows) || main_->reports.error)
                fail(*main_);
            for (uint32_t r = 0; r < rows; ++r) {
                const uint32_t* from = band.data() + size_t(r) * raster.width();
                uint8_t* to = raster.row(y + r);
                for (uint32_t x = 0; x < raster.width(); ++x) {
                    // Each converted pixel is one 32-bit number with four 8-bit parts. Alpha is
                    // dropped, because the layout set in readForm() is plain RGB.
                    to[3 * x] = uint8_t(TIFFGetR(from[x]));
                    to[3 * x + 1] = uint8_t(TIFFGetG(from[x]));
                    to[3 * x + 2] = uint8_t(TIFFGetB(from[x]));
                }
            }
        }
    }

    // Declared before the handles that are opened on it, so it is destroyed after them.
    std::unique_ptr<ByteSource> source_;
    // The header's handle; null once openHandles() has moved it into handles_.
    std::unique_ptr<TiffReadHandle> main_;
    std::vector<std::unique_ptr<TiffReadHandle>> handles_; // one per thread once the pixels are read
    bool tiled_ = false;
    bool separate_ = false; // colour planes one after the other
    bool little_ = false;   // the file's byte order
    bool viaRgba_ = false;  // YCbCr or old-style JPEG, through libtiff's RGBA conversion
    StoredSamples stored_ = StoredSamples::AsHeld;
};

// The tiles of a tiled TIFF, each decoded by the handle of the worker that
// asks: a texture larger than memory is read a few tiles at a time.
class TiffTiles final : public TileReader {
public:
    // Handles and buffers are set up here rather than on demand, because readTile() may be called
    // by several workers and growing the shared list of handles then would disturb the others. The
    // handles must be open before the scratch size is asked for.
    explicit TiffTiles(TiffReader& reader) : reader_(reader)
    {
        reader_.checkPiecesInFile();
        reader_.openHandles(coreCount());
        TIFF* tif = reader_.handles_[0]->tif;
        TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth_);
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileHeight_);
        if (tileWidth_ == 0 || tileHeight_ == 0)
            failDamaged(FileKind::Tiff, "tiles of no size");
        scratchBytes_ = reader_.pieceScratchBytes();
        scratch_.resize(reader_.handles_.size());
    }

    const RasterForm& form() const override { return reader_.header_.form; }
    uint32_t tileWidth() const override { return tileWidth_; }
    uint32_t tileHeight() const override { return tileHeight_; }

    // Fills `into` with one tile, whose top-left pixel goes to its first byte. At the right and
    // bottom edges just the part inside the picture is written, and the rest of `into` is left as
    // it was.
    void readTile(uint32_t column, uint32_t row, uint8_t* into, size_t stride, unsigned worker) override
    {
        // Keeps the index within the handles. Calls that run at the same time must still end up at
        // different numbers here, as each handle and its buffer serve one call at a time.
        worker %= unsigned(reader_.handles_.size());
        if (!scratch_[worker]) {
            try {
                scratch_[worker].reset(new uint8_t[scratchBytes_]);
            } catch (const std::bad_alloc&) {
                throw EOutOfMemory();
            }
        }
        const uint32_t tile = row * tilesAcross() + column;
        const uint32_t planes = reader_.separate_ ? uint32_t(form().layout.channels()) : 1;
        // The tile's own corner is the origin, so the picture positions readTile() works out
        // become positions within `into`.
        const TiffReader::Place place{into, stride, row * tileHeight_, column * tileWidth_};
        // With separate planes the same tile occurs once for each colour, a full plane of tiles
        // apart; each pass fills one sample of every pixel.
        for (uint32_t p = 0; p < planes; ++p)
            reader_.readTile(*reader_.handles_[worker], tile + p * tilesAcross() * tilesDown(), place,
                             scratch_[worker].get());
    }

private:
    // Handles, form and decoding are the reader's, so it must outlive this object.
    TiffReader& reader_;
    uint32_t tileWidth_ = 0, tileHeight_ = 0;
    size_t scratchBytes_ = 0;
    std::vector<std::unique_ptr<uint8_t[]>> scratch_;
};

std::unique_ptr<TileReader> TiffReader::tiles()
{
    // Null tells the caller that there is no access by tile: the file is in strips, goes through
    // the RGBA conversion, or has no pixels.
    if (!tiled_ || viaRgba_ || header_.form.width == 0 || header_.form.height == 0)
        return nullptr;
    checkPixelLimit(header_.form.width, header_.form.height);
    return std::make_unique<TiffTiles>(*this);
}

} // namespace

// The constructor reads the header, so a file that is damaged or of an unsupported form throws
// here, before any pixels are decoded.
std::unique_ptr<ImageReader> openTiff(std::unique_ptr<ByteSource> source)
{
    return std::make_unique<TiffReader>(std::move(source));
}

} // namespace gyrelle::imagefiles
