/*
 * Reads HEALPix maps out of FITS binary tables through cfitsio, tells whether a file is such a
 * map, and writes full-sky maps card by card without cfitsio. Opening runs the header check on the
 * raw bytes first, then hands an open handle to the constructor, which settles ordering, columns,
 * length and NSIDE or throws; only then can the pixel read trust those numbers for its buffer and
 * indices. Reader and detector share the handle type, whose destructor closes the file on every
 * path, exceptions included. Pixels without a value are NaN in memory and the unseen marker on
 * disk, and both directions convert between the two.
 */
#include "imagefiles/HealpixFile.h"

#include "imagefiles/Cfitsio.h"
#include "imagefiles/FitsHeaderCheck.h"
#include "imagefiles/ImageForm.h"
#include "imagefiles/RasterBudget.h"
#include "platform/AtomicFile.h"
#include "platform/Exceptions.h"
#include "platform/FileBytes.h"

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

namespace gyrelle::imagefiles {

namespace {

// Values read or placed at a time: a bounded buffer whatever the map's size.
constexpr int64_t kChunk = int64_t(1) << 18;
// Keeps the arithmetic in range: 12 · (2^29)² is about 3.46e18, below the int64 limit of about
// 9.22e18, and 4 · 2^29 = 2^31 still fits the uint32 width used in read().
constexpr int64_t kLargestNside = int64_t(1) << 29;

// An open file's bytes, for the header check.
FitsBytesAt bytesOfFile(int fd)
{
    // The descriptor is captured, not owned, so it must stay open as long as the returned function
    // is in use. A failed read and a read past the end both come back as 0 bytes.
    return [fd](uint64_t at, uint8_t* into, size_t length) {
        const ssize_t got = ::pread(fd, into, length, off_t(at));
        return got > 0 ? size_t(got) : size_t(0);
    };
}

[[noreturn]] void failDamaged(const std::string& reason)
{
    throw EInvalidGraphic("HEALPix file is damaged (" + reason + ")");
}

[[noreturn]] void failFits(int status)
{
    if (status == END_OF_FILE)
        throw EInvalidGraphic("HEALPix file is truncated");
    char text[FLEN_STATUS] = {};
    cfitsio().fits_get_errstatus(status, text);
    // cfitsio keeps its messages in one stack for the library, so they are dropped here lest they
    // turn up with a later, unrelated error.
    cfitsio().fits_clear_errmsg();
    failDamaged(text);
}

// Header strings come padded with blanks and in either case; trimming and raising them lets 'ring
// ' match "RING". The cast keeps toupper defined for bytes above 127.
std::string upper(std::string s)
{
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// A power of two shares no bit with the number below it: 8 & 7 is 0, while 12 & 11 is 8. Zero and
// negatives are ruled out first.
bool isPowerOfTwo(int64_t n) { return n > 0 && (n & (n - 1)) == 0; }

// Owns the open cfitsio file and, for a map in memory, the bytes beneath it. The destructor body
// closes the file before the members are destroyed, so the bytes outlive cfitsio's use of them.
struct FitsHandle {
    fitsfile* fits = nullptr;
    // A file in memory: cfitsio keeps the addresses of these two, and reads
    // whole 2880-byte records, so the bytes are held padded to a record.
    std::vector<uint8_t> padded;
    // Since the addresses are kept, the handle is made on the heap before the file is opened;
    // moving the unique_ptr afterwards leaves these members where they are.
    void* memory = nullptr;
    size_t length = 0;
    // The true size, without the padding, so that the truncation check is not satisfied by bytes
    // added here.
    uint64_t fileSize = 0;
    ~FitsHandle()
    {
        // A fresh status, because cfitsio calls generally do nothing when handed one that already
        // holds an error. A null file means opening failed and there is nothing to close.
        int status = 0;
        if (fits) cfitsio().fits_close_file(fits, &status);
        cfitsio().fits_clear_errmsg();
    }

    // A keyword's text, or empty when the header has none.
    std::string text(const char* key) const
    {
        char value[FLEN_VALUE] = {};
        int status = 0;
        if (cfitsio().fits_read_key(fits, TSTRING, key, value, nullptr, &status)) {
            cfitsio().fits_clear_errmsg();
            return {};
        }
        return value;
    }
    // Leaves `out` untouched and returns false when the keyword is missing or cannot be read as an
    // integer, so the caller chooses the fallback.
    bool integer(const char* key, int64_t& out) const
    {
        LONGLONG value = 0;
        int status = 0;
        if (cfitsio().fits_read_key(fits, TLONGLONG, key, &value, nullptr, &status)) {
            cfitsio().fits_clear_errmsg();
            return false;
        }
        out = value;
        return true;
    }
    // Moves to the first HDU whose header says PIXTYPE = 'HEALPIX'.
    bool findMap() const
    {
        // On success the file stays positioned at the HDU found, and the constructor's keyword and
        // column calls rely on that. HDUs count from 1, the primary one.
        int hdus = 0, status = 0;
        if (cfitsio().fits_get_num_hdus(fits, &hdus, &status)) failFits(status);
        // Bounds the work for a file with very many HDUs; a map after the 64th is not found.
        for (int i = 1; i <= std::min(hdus, 64); ++i) {
            int type = 0;
            if (cfitsio().fits_movabs_hdu(fits, i, &type, &status)) failFits(status);
            if (upper(text("PIXTYPE")) == "HEALPIX") {
                if (type != BINARY_TBL) failDamaged("its HEALPix header is not on a binary table");
                return true;
            }
        }
        return false;
    }
};

} // namespace

// Completes the reader's nested type here, where cfitsio's types are known.
struct HealpixReader::Handle : FitsHandle {};

// Takes an open handle whose fileSize is set. Any throw destroys the handle with it and so closes
// the file.
HealpixReader::HealpixReader(std::unique_ptr<Handle> handle) : handle_(std::move(handle))
{
    Handle& h = *handle_;
    if (!h.findMap()) throw EInvalidGraphic("the file is not a HEALPix map (no header says PIXTYPE = 'HEALPIX')");
    HealpixHeader& hd = header_;
    const std::string ordering = upper(h.text("ORDERING"));
    if (ordering == "RING")
        hd.nested = false;
    else if (ordering == "NESTED" || ordering == "NEST")
        hd.nested = true;
    else if (ordering.empty())
        failDamaged("it does not say its ORDERING, RING or NESTED");
    else
        failDamaged("ORDERING '" + ordering + "' is neither RING nor NESTED");
    hd.coordsys = upper(h.text("COORDSYS"));

    int status = 0, columns = 0;
    LONGLONG rows = 0;
    if (cfitsio().fits_get_num_cols(h.fits, &columns, &status) || cfitsio().fits_get_num_rowsll(h.fits, &rows, &status))
        failFits(status);
    auto columnName = [&](int c) { return upper(h.text(("TTYPE" + std::to_string(c)).c_str())); };
    const std::string scheme = upper(h.text("INDXSCHM"));
    // INDXSCHM decides when present. Without it, OBJECT = PARTIAL or a first column named PIXEL
    // followed by another marks a table that lists its own pixel numbers.
    hd.partial = scheme == "EXPLICIT" || (scheme.empty() && (upper(h.text("OBJECT")) == "PARTIAL"
                                                             || (columns >= 2 && columnName(1) == "PIXEL")));
    // cfitsio counts columns from 1, so 0 stands for no pixel column. Values then start at column
    // 1, or at column 2 in a partial map.
    pixelColumn_ = hd.partial ? 1 : 0;
    const int firstValue = pixelColumn_ + 1;
    if (columns < firstValue) failDamaged("its table has no column of values");
    // Three channels are taken only when the names stand in this order. Otherwise just the first
    // value column is read and further ones are ignored.
    if (columns >= firstValue + 2 && columnName(firstValue) == "RED" && columnName(firstValue + 1) == "GREEN"
        && columnName(firstValue + 2) == "BLUE") {
        hd.channels = 3;
        for (int c = 0; c < 3; ++c) valueColumns_[c] = firstValue + c;
    } else {
        hd.channels = 1;
        valueColumns_[0] = firstValue;
    }
    // Every column read must hold the same number of entries.
    int64_t entries = -1;
    // A cell may hold a vector, so the length is rows × repeat: 12 rows of 1024 floats are 12288
    // entries, a full sky at NSIDE 32. A negative type is a variable-length column, which has no
    // such fixed length.
    auto entriesOf = [&](int column) {
        int type = 0;
        LONGLONG repeat = 0, width = 0;
        if (cfitsio().fits_get_coltypell(h.fits, column, &type, &repeat, &width, &status)) failFits(status);
        if (type < 0 || type == TSTRING || type == TLOGICAL || type == TBIT || type == TCOMPLEX
            || type == TDBLCOMPLEX)
            failDamaged("column " + std::to_string(column) + " does not hold numbers");
        // Tested by division, since the product itself could overflow.
        if (repeat > 0 && rows > std::numeric_limits<int64_t>::max() / repeat)
            failDamaged("its table is longer than any map");
        const int64_t n = int64_t(rows) * int64_t(repeat);
        if (entries >= 0 && n != entries) failDamaged("its columns are not all of the same length");
        entries = n;
    };
    if (hd.partial) entriesOf(pixelColumn_);
    for (int c = 0; c < hd.channels; ++c) entriesOf(valueColumns_[c]);
    hd.entries = entries;
    // cfitsio reads what is missing at the end of a file as zeros.
    LONGLONG headStart = 0, dataStart = 0, dataEnd = 0, rowBytes = 0;
    int64_t heap = 0;
    // The table must therefore end within the real file: 768 rows of 4 bytes starting at byte 5760
    // need at least 8832 bytes. The padding of the last block is not demanded.
    if (cfitsio().fits_get_hduaddrll(h.fits, &headStart, &dataStart, &dataEnd, &status)
        || cfitsio().fits_read_key(h.fits, TLONGLONG, "NAXIS1", &rowBytes, nullptr, &status))
        failFits(status);
    if (!h.integer("PCOUNT", heap)) heap = 0;
    // Holding rows × rowBytes to half the int64 range leaves room to add the heap in unsigned
    // 64-bit arithmetic.
    if (rowBytes < 0 || heap < 0 || (rowBytes > 0 && rows > (std::numeric_limits<int64_t>::max() / 2) / rowBytes)
        || uint64_t(dataStart) + uint64_t(rows) * uint64_t(rowBytes) + uint64_t(heap) > h.fileSize)
        throw EInvalidGraphic("HEALPix file is truncated");

    int64_t nside = 0;
    const bool saysNside = h.integer("NSIDE", nside);
    // From 196608 entries, 196608 / 12 = 16384 and its root is 128. Multiplying back catches
    // lengths that are no full sky; a partial table's length says nothing about NSIDE.
    if (!saysNside) {
        // Old files leave NSIDE out; a full-sky table's length gives it.
        const int64_t n = int64_t(std::llround(std::sqrt(double(entries) / 12)));
        if (hd.partial || n < 1 || 12 * n * n != entries) failDamaged("it does not say its NSIDE");
        nside = n;
    }
    // Must come before pixels() is used below, as the bound is what keeps the pixel count from
    // overflowing.
    if (nside < 1 || nside > kLargestNside)
        failDamaged("NSIDE " + std::to_string(nside) + " is not from 1 to " + std::to_string(kLargestNside));
    if (hd.nested && !isPowerOfTwo(nside))
        failDamaged("NSIDE " + std::to_string(nside) + " is not a power of two, as NESTED ordering needs");
    hd.nside = nside;
    const int64_t pixels = hd.pixels();
    // A partial table may list fewer pixels than the sky has, even none. The numbers themselves
    // are checked in read(), when they are loaded.
    if (hd.partial) {
        if (entries > pixels)
            failDamaged("NSIDE " + std::to_string(nside) + " has " + std::to_string(pixels)
                        + " pixels, but the table lists " + std::to_string(entries));
        return;
    }
    int64_t first = 0, last = 0;
    // A full-length table is taken as the whole sky whatever these keywords say. A shorter one
    // must match its range exactly: FIRSTPIX 1000 and LASTPIX 1999 need 1000 entries. Anything
    // else falls through to the length error below.
    const bool range = h.integer("FIRSTPIX", first) && h.integer("LASTPIX", last) && entries != pixels;
    if (range && first >= 0 && last >= first && last < pixels && last - first + 1 == entries) {
        hd.firstPixel = first;
        return;
    }
    if (entries != pixels)
        failDamaged("NSIDE " + std::to_string(nside) + " needs 12 x " + std::to_string(nside) + "^2 = "
                    + std::to_string(pixels) + " pixels, but the table holds " + std::to_string(entries));
}

// Defined here because destroying the unique_ptr needs the complete Handle.
HealpixReader::~HealpixReader() = default;

std::unique_ptr<HealpixReader> HealpixReader::open(const std::string& fileName)
{
    // Only a regular file, and without waiting on a FIFO; cfitsio then opens
    // the name as it stands (no extended-name syntax).
    uint64_t size = 0;
    const int fd = openRegularFile(fileName, size);
    // The check reads through its own descriptor, which is closed before any fault is thrown, so a
    // refused file leaves none open.
    const auto fault = fitsHeaderFault(
        bytesOfFile(fd),
        size);
    ::close(fd);
    if (fault) failDamaged(*fault);
    auto handle = std::make_unique<Handle>();
    handle->fileSize = size;
    int status = 0;
    if (cfitsio().fits_open_diskfile(&handle->fits, fileName.c_str(), READONLY, &status)) {
        // Keeps the destructor from closing a file that never opened.
        handle->fits = nullptr;
        if (status == FILE_NOT_OPENED) throw EFOpenError(fileName);
        failFits(status);
    }
    return std::unique_ptr<HealpixReader>(new HealpixReader(std::move(handle)));
}

// Works on a copy of the bytes, so the caller's buffer may go once this returns.
std::unique_ptr<HealpixReader> HealpixReader::openBytes(const uint8_t* data, size_t size)
{
    if (const auto fault = fitsHeaderFault(
            [data, size](uint64_t at, uint8_t* into, size_t length) {
                // Reads past the end give 0 bytes and reads across it are shortened, as with a
                // file.
                const size_t n = at < size ? std::min<uint64_t>(length, size - at) : 0;
                std::memcpy(into, data + at, n);
                return n;
            },
            size))
        failDamaged(*fault);
    auto handle = std::make_unique<Handle>();
    int status = 0;
    handle->padded.assign(data, data + size);
    // Rounds up to whole records: 5000 bytes become 5760.
    handle->padded.resize((size + 2879) / 2880 * 2880, 0);
    handle->memory = handle->padded.data();
    handle->length = handle->padded.size();
    handle->fileSize = size;
    // The growth step of 0 and the null reallocator suit a read-only file, whose memory never has
    // to grow.
    if (cfitsio().fits_open_memfile(&handle->fits, "healpix.fits", READONLY, &handle->memory, &handle->length, 0, nullptr,
                          &status)) {
        handle->fits = nullptr;
        failFits(status);
    }
    return std::unique_ptr<HealpixReader>(new HealpixReader(std::move(handle)));
}

// Gives the whole sky as floats in the file's own ordering, channels interleaved, with NaN
// wherever the table has no usable value.
HealpixPixels HealpixReader::read()
{
    const HealpixHeader& hd = header_;
    RasterForm form;
    form.width = uint32_t(4 * hd.nside);
    form.height = uint32_t(3 * hd.nside);
    form.layout = {hd.channels == 3 ? ColourModel::Rgb : ColourModel::Grey, 32, SampleKind::Float};
    checkRasterFits(form);
    HealpixPixels map;
    map.header = hd;
    const int64_t pixels = hd.pixels();
    const size_t n = size_t(hd.channels);
    try {
        map.buffer_.allocateUninitialised(size_t(pixels) * n * sizeof(float));
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory();
    }
    float* values = map.values();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The buffer starts uninitialised. Only a table covering every pixel may skip the NaN fill;
    // otherwise pixels not listed would hold garbage.
    const bool everyPixel = !hd.partial && hd.firstPixel == 0 && hd.entries == pixels;
    if (!everyPixel) std::fill(values, values + size_t(pixels) * n, nan);

    fitsfile* fits = handle_->fits;
    int type = 0;
    LONGLONG repeat = 1, width = 0;
    int status = 0;
    if (cfitsio().fits_get_coltypell(fits, valueColumns_[0], &type, &repeat, &width, &status)) failFits(status);
    // One repeat serves all columns read, since they share the row count and were found equally
    // long. The floor of 1 guards the divisions below when cells are empty.
    repeat = std::max<LONGLONG>(repeat, 1);
    std::vector<float> chunk(size_t(std::min(kChunk, std::max<int64_t>(hd.entries, 1))));
    std::vector<LONGLONG> where(hd.partial ? chunk.size() : 0);
    auto readColumn = [&](int column, int datatype, int64_t at, int64_t count, void* into) {
        float nulval = nan;
        // A null pixel number becomes −1, which the range check then refuses; a null value becomes
        // NaN.
        LONGLONG nullInteger = -1;
        int anyNull = 0;
        void* nul = datatype == TFLOAT ? static_cast<void*>(&nulval) : static_cast<void*>(&nullInteger);
        // Turns a running entry number into cfitsio's row and element, both from 1: with repeat
        // 1024, entry 3000 is row 3, element 953.
        if (cfitsio().fits_read_col(fits, datatype, column, at / repeat + 1, at % repeat + 1, count, nul, into, &anyNull,
                          &status))
            failFits(status);
    };
    // Compares with a relative tolerance, so a marker that lost its last digits still counts as
    // unseen. Infinities and NaN count as unseen too.
    auto seen = [](float v) {
        return std::isfinite(v) && !(std::fabs(v - kHealpixUnseen) <= 1e-5f * std::fabs(kHealpixUnseen));
    };
    for (int64_t at = 0; at < hd.entries; at += kChunk) {
        const int64_t count = std::min(kChunk, hd.entries - at);
        if (hd.partial) {
            // The whole chunk of numbers is checked before one of them is used as an index into
            // the map. If a pixel is listed twice, the later entry wins.
            readColumn(pixelColumn_, TLONGLONG, at, count, where.data());
            for (int64_t i = 0; i < count; ++i)
                if (where[size_t(i)] < 0 || where[size_t(i)] >= pixels)
                    failDamaged("pixel number " + std::to_string(where[size_t(i)]) + " is outside NSIDE "
                                + std::to_string(hd.nside) + "'s 0 … " + std::to_string(pixels - 1));
        }
        for (size_t c = 0; c < n; ++c) {
            // A full-sky grey map is read straight into place.
            float* into = !hd.partial && n == 1 ? values + size_t(hd.firstPixel + at) : chunk.data();
            readColumn(valueColumns_[c], TFLOAT, at, count, into);
            // When `into` already points into the map, n is 1 and c is 0, so each value is cleaned
            // up in the very place it was read to.
            for (int64_t i = 0; i < count; ++i) {
                const float v = into[i];
                const size_t pixel = hd.partial ? size_t(where[size_t(i)]) : size_t(hd.firstPixel + at + i);
                // cfitsio reads a stored float below the normal range as
                // zero; a wider column's value that lands there as a float
                // reads the same, so a map reads back as it was written.
                values[pixel * n + c] = !seen(v) ? nan : std::fpclassify(v) == FP_SUBNORMAL ? 0.0f : v;
            }
        }
    }
    return map;
}

// Answers true also for damaged files that claim to be HEALPix, so that opening them reports the
// reason. A file that cannot be opened or does not start as FITS gives false.
bool isHealpixFile(const std::string& fileName)
{
    // Cheap for every other file: a FITS file starts with its first card.
    std::string start(64 * 1024, '\0');
    bool damaged = false;
    try {
        uint64_t size = 0;
        const int fd = openRegularFile(fileName, size);
        const ssize_t got = ::pread(fd, start.data(), start.size(), 0);
        start.resize(got > 0 ? size_t(got) : 0);
        if (start.rfind("SIMPLE  = ", 0) != 0) {
            ::close(fd);
            return false;
        }
        damaged = fitsHeaderFault(
                      bytesOfFile(fd),
                      size)
                      .has_value();
        ::close(fd);
    } catch (const Exception&) {
        return false;
    }
    fitsfile* fits = nullptr;
    int status = 0;
    // The order matters: a file that failed the header check is never given to cfitsio.
    if (damaged || cfitsio().fits_open_diskfile(&fits, fileName.c_str(), READONLY, &status)) {
        cfitsio().fits_clear_errmsg();
        // A FITS file too damaged to open: a HEALPix one if its header says
        // so where it stands, so that its reader tells what is wrong.
        return start.find("PIXTYPE = 'HEALPIX") != std::string::npos;
    }
    // Takes over the file so that it is closed on each return below.
    FitsHandle handle;
    handle.fits = fits;
    handle.fileSize = std::numeric_limits<uint64_t>::max();
    try {
        return handle.findMap();
    } catch (const Exception&) {
        // A HEALPix header where it cannot be: a HEALPix file all the same,
        // which its reader refuses with the reason.
        return true;
    }
}

// --- writing ----------------------------------------------------------------

namespace {

constexpr size_t kBlock = 2880;

// Collects 80-character cards in the order of the calls; nothing reaches the sink until end(),
// which also empties the text.
class HeaderCards {
public:
    // The key fills columns 1 to 8 and the value starts in column 11. The final resize pads a
    // short card and cuts a long one, so cards stay aligned.
    void card(const std::string& key, const std::string& value, const std::string& comment = {})
    {
        std::string line = key;
        line.resize(8, ' ');
        line += "= ";
        line += value;
        if (!comment.empty()) line += " / " + comment;
        line.resize(80, ' ');
        text_ += line;
    }
    void logical(const std::string& key, bool v, const std::string& comment = {})
    {
        // Nineteen blanks put the letter in column 30, where FITS's fixed format wants it.
        card(key, std::string(19, ' ') + (v ? "T" : "F"), comment);
    }
    void integer(const std::string& key, int64_t v, const std::string& comment = {})
    {
        // Right-aligned to column 30 as well; the longest int64, with its sign, is exactly 20
        // characters.
        std::string s = std::to_string(v);
        card(key, std::string(s.size() < 20 ? 20 - s.size() : 0, ' ') + s, comment);
    }
    void string(const std::string& key, const std::string& v, const std::string& comment = {})
    {
        std::string s = v;
        // FITS wants at least eight characters between the quotes, so RING is written as 'RING
        // '; upper() trims them again on reading.
        if (s.size() < 8) s.resize(8, ' ');
        std::string quoted = "'" + s + "'";
        if (quoted.size() < 20) quoted.resize(20, ' ');
        card(key, quoted, comment);
    }
    void end(FileSink& sink)
    {
        std::string line = "END";
        line.resize(80, ' ');
        text_ += line;
        // Headers fill whole blocks with blanks: the primary's five cards with END are 400 bytes
        // and become 2880.
        text_.resize((text_.size() + kBlock - 1) / kBlock * kBlock, ' ');
        sink.write(reinterpret_cast<const uint8_t*>(text_.data()), text_.size());
        text_.clear();
    }

private:
    std::string text_;
};

} // namespace

// Writes strictly forward: an empty primary header, the table's header, the data in pieces, then
// padding. Channels are 1 or 3, and memory is bounded by the piece, not the map.
void writeHealpixFile(FileSink& sink, const HealpixWriteForm& form, int64_t piecePixels,
                      const HealpixPieceMaker& make)
{
    const int64_t pixels = 12 * form.nside * form.nside;
    const int n = form.channels;
    // A binary table can only be an extension, so a primary HDU without data has to come first.
    HeaderCards primary;
    primary.logical("SIMPLE", true, "conforms to FITS standard");
    primary.integer("BITPIX", 8);
    primary.integer("NAXIS", 0);
    primary.logical("EXTEND", true);
    primary.end(sink);

    HeaderCards table;
    table.string("XTENSION", "BINTABLE", "binary table extension");
    table.integer("BITPIX", 8);
    table.integer("NAXIS", 2);
    table.integer("NAXIS1", 4 * n, "bytes per row");
    table.integer("NAXIS2", pixels, "rows: one per pixel");
    table.integer("PCOUNT", 0);
    table.integer("GCOUNT", 1);
    table.integer("TFIELDS", n);
    static const char* const kGrey[] = {"SIGNAL"};
    static const char* const kColour[] = {"RED", "GREEN", "BLUE"};
    for (int c = 0; c < n; ++c) {
        const std::string k = std::to_string(c + 1);
        // The colour names are those the reader looks for, in the same order, so a colour map
        // reads back with three channels.
        table.string("TTYPE" + k, n == 3 ? kColour[c] : kGrey[0]);
        table.string("TFORM" + k, "E", "32-bit float");
    }
    table.string("PIXTYPE", "HEALPIX", "HEALPix pixelisation");
    table.string("ORDERING", form.nested ? "NESTED" : "RING", "pixel ordering scheme");
    table.integer("NSIDE", form.nside, "resolution parameter");
    table.integer("FIRSTPIX", 0);
    table.integer("LASTPIX", pixels - 1);
    table.string("INDXSCHM", "IMPLICIT", "indexing: implicit (full sky)");
    table.string("OBJECT", "FULLSKY");
    if (!form.coordsys.empty()) table.string("COORDSYS", form.coordsys, "coordinate system");
    table.end(sink);

    // Clamped so that a piece size of 0 or less still advances and a small map gets no oversized
    // buffer.
    const int64_t piece = std::max<int64_t>(1, std::min(piecePixels, pixels));
    std::vector<float> values(size_t(piece) * size_t(n));
    std::vector<uint8_t> bytes(values.size() * 4);
    for (int64_t first = 0; first < pixels; first += piece) {
        const int64_t count = std::min(piece, pixels - first);
        // Must fill count × n floats, channels interleaved; the ranges asked for ascend without
        // gaps or overlap.
        make(first, count, values.data());
        const size_t floats = size_t(count) * size_t(n);
        for (size_t i = 0; i < floats; ++i) {
            const float v = std::isnan(values[i]) ? kHealpixUnseen : values[i];
            // FITS floats are big-endian: 1.0 is 3F800000, and on a little-endian machine the swap
            // puts 3F first in memory.
            const uint32_t big = __builtin_bswap32(std::bit_cast<uint32_t>(v));
            std::memcpy(bytes.data() + 4 * i, &big, 4);
        }
        sink.write(bytes.data(), floats * 4);
    }
    const uint64_t data = uint64_t(pixels) * uint64_t(n) * 4;
    // The outer remainder gives 0 rather than a whole extra block when the data already ends on
    // one. NSIDE 1 in grey is 48 bytes and gets 2832 zeros.
    const std::vector<uint8_t> padding((kBlock - data % kBlock) % kBlock, 0);
    if (!padding.empty()) sink.write(padding.data(), padding.size());
}

} // namespace gyrelle::imagefiles
