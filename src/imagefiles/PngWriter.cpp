// PNG out: the chunks are written here (signature, IHDR, the colour chunks
// cHRM, gAMA, iCCP and sRGB, PLTE, tRNS, IDAT, IEND), the pixel data deflated
// in pieces on every core (PieceDeflate): unless a zlib level is asked for,
// by the fast deflate, as deflating is most of what writing a PNG costs.
// Rows gather in a batch of about 4 MiB, are filtered (in parallel: a row's
// filter looks only at the unfiltered row above), deflated and written. The
// batch is no larger than the few bands a caller makes ahead of the writer
// (render/OutputBands.h): while one batch is deflated the next is being made.
#include "imagefiles/Codecs.h"
#include "platform/ParallelFor.h"
#include "imagefiles/PieceDeflate.h"
#include "imagefiles/RowPacking.h"
#include "platform/AtomicFile.h"
#include "platform/Exceptions.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace gyrelle::imagefiles {

namespace {

constexpr size_t kBatchBytes = size_t(4) << 20;

void put32(std::vector<uint8_t>& v, uint32_t x)
{
    v.push_back(uint8_t(x >> 24));
    v.push_back(uint8_t(x >> 16));
    v.push_back(uint8_t(x >> 8));
    v.push_back(uint8_t(x));
}

void writeChunk(FileSink& sink, const char* type, const uint8_t* data, size_t size)
{
    uint8_t head[8] = {uint8_t(size >> 24), uint8_t(size >> 16), uint8_t(size >> 8), uint8_t(size),
                       uint8_t(type[0]), uint8_t(type[1]), uint8_t(type[2]), uint8_t(type[3])};
    uLong crc = crc32(0L, head + 4, 4);
    // crc32 takes uInt lengths: long data in pieces.
    for (size_t at = 0; at < size;) {
        const size_t n = std::min<size_t>(size - at, 1u << 30);
        crc = crc32(crc, data + at, uInt(n));
        at += n;
    }
    const uint8_t tail[4] = {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)};
    sink.write(head, 8);
    if (size > 0)
        sink.write(data, size);
    sink.write(tail, 4);
}

void writeChunk(FileSink& sink, const char* type, const std::vector<uint8_t>& data)
{
    writeChunk(sink, type, data.data(), data.size());
}

// A PNG keyword: 1 … 79 printable Latin-1 characters, no space at either end
// nor two together.
bool isKeyword(const std::string& name)
{
    if (name.empty() || name.size() > 79 || name.front() == ' ' || name.back() == ' '
        || name.find("  ") != std::string::npos)
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        const auto u = uint8_t(c);
        return (u >= 32 && u <= 126) || u >= 161;
    });
}

// The colour chunks, which go before PLTE and IDAT. A PNG texture's are
// written as they were; a profile from another kind gets a name of its own.
void writeColourChunks(FileSink& sink, const ColourDescription& colour)
{
    if (colour.chromaticities) {
        const Chromaticities& c = *colour.chromaticities;
        std::vector<uint8_t> chrm;
        for (uint32_t v : {c.whiteX, c.whiteY, c.redX, c.redY, c.greenX, c.greenY, c.blueX, c.blueY})
            put32(chrm, v);
        writeChunk(sink, "cHRM", chrm);
    }
    if (colour.gamma) {
        std::vector<uint8_t> gama;
        put32(gama, *colour.gamma);
        writeChunk(sink, "gAMA", gama);
    }
    if (colour.iccProfile) {
        const std::string name = isKeyword(colour.iccName) ? colour.iccName : "ICC profile";
        const std::vector<uint8_t>& profile = *colour.iccProfile;
        std::vector<uint8_t> iccp(name.begin(), name.end());
        iccp.insert(iccp.end(), {0, 0}); // the name's end, the method (zlib)
        const size_t at = iccp.size();
        uLongf length = compressBound(uLong(profile.size()));
        iccp.resize(at + length);
        if (compress2(iccp.data() + at, &length, profile.data(), uLong(profile.size()), Z_BEST_COMPRESSION) != Z_OK)
            throw EOutOfMemory();
        iccp.resize(at + length);
        writeChunk(sink, "iCCP", iccp);
    }
    if (colour.srgbIntent) {
        const uint8_t intent = *colour.srgbIntent;
        writeChunk(sink, "sRGB", &intent, 1);
    }
}

// The Paeth predictor without branches, so that the loops below vectorise.
inline uint8_t paeth(int a, int b, int c)
{
    const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
    const int bc = pb <= pc ? b : c;
    return uint8_t(pa <= pb && pa <= pc ? a : bc);
}

// A filtered byte taken as a signed number, its magnitude (0 … 128).
inline uint8_t magnitude(uint8_t v) { return std::min(v, uint8_t(-v)); }

// The sum of magnitudes of a row, in blocks whose sums cannot overflow.
uint64_t magnitudeSum(const uint8_t* c, size_t length)
{
    uint64_t total = 0;
    constexpr size_t kBlock = size_t(1) << 20; // 2^20 × 128 < 2^32
    for (size_t at = 0; at < length; at += kBlock) {
        const size_t end = std::min(length, at + kBlock);
        uint32_t sum = 0;
        for (size_t i = at; i < end; ++i)
            sum += magnitude(c[i]);
        total += sum;
    }
    return total;
}

// The four predicting filters of a row into out[1 … 4] (Sub, Up, Average,
// Paeth), each loop over plain arrays so the compiler can vectorise it.
void predict(const uint8_t* row, const uint8_t* above, size_t length, size_t bpp, uint8_t* const out[5])
{
    const size_t head = std::min(bpp, length);
    for (size_t i = 0; i < head; ++i) {
        out[1][i] = row[i];
        out[2][i] = uint8_t(row[i] - above[i]);
        out[3][i] = uint8_t(row[i] - (above[i] >> 1));
        out[4][i] = uint8_t(row[i] - above[i]); // Paeth with a = c = 0 is b
    }
    for (size_t i = head; i < length; ++i)
        out[1][i] = uint8_t(row[i] - row[i - bpp]);
    for (size_t i = head; i < length; ++i)
        out[2][i] = uint8_t(row[i] - above[i]);
    for (size_t i = head; i < length; ++i)
        out[3][i] = uint8_t(row[i] - ((row[i - bpp] + above[i]) >> 1));
    for (size_t i = head; i < length; ++i)
        out[4][i] = uint8_t(row[i] - paeth(row[i - bpp], above[i], above[i - bpp]));
}

// One row's filter chosen as libpng chooses by default: the type whose
// output has the smallest sum of bytes taken as signed magnitudes. `scratch`
// holds four rows.
void filterRow(const uint8_t* row, const uint8_t* above, size_t length, size_t bpp, bool adaptive, uint8_t* out,
               uint8_t* scratch)
{
    out[0] = 0;
    if (!adaptive) {
        std::memcpy(out + 1, row, length);
        return;
    }
    uint8_t* const candidates[5] = {const_cast<uint8_t*>(row), scratch, scratch + length, scratch + 2 * length,
                                    scratch + 3 * length};
    predict(row, above, length, bpp, candidates);
    int best = 0;
    uint64_t bestSum = ~uint64_t(0);
    for (int type = 0; type < 5; ++type) {
        const uint64_t sum = magnitudeSum(candidates[type], length);
        if (sum < bestSum) {
            bestSum = sum;
            best = type;
        }
    }
    out[0] = uint8_t(best);
    std::memcpy(out + 1, candidates[best], length);
}

class PngWriter final : public RowWriter {
public:
    PngWriter(FileSink& sink, const RasterForm& form, const WriteSettings& settings)
        : sink_(sink), form_(form), deflate_(settings.level),
          threads_(settings.threads ? settings.threads : coreCount())
    {
        const PixelLayout& l = form.layout;
        packed_ = packedRowBytes(form);
        bpp_ = std::max<size_t>(1, size_t(l.channels() * l.bitsPerSample / 8));
        // Palette and narrow pictures compress best unfiltered (libpng's rule too).
        adaptive_ = l.model != ColourModel::Palette && l.bitsPerSample >= 8;
        batchRows_ = uint32_t(std::clamp<size_t>(kBatchBytes / (packed_ + 1), 1, form.height));
        batch_.resize(size_t(batchRows_) * packed_);
        above_.assign(packed_, 0);

        static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        sink_.write(signature, 8);
        std::vector<uint8_t> ihdr;
        put32(ihdr, form.width);
        put32(ihdr, form.height);
        static const uint8_t colourTypes[] = {0, 4, 2, 6, 3}; // by ColourModel
        ihdr.insert(ihdr.end(), {uint8_t(l.bitsPerSample), colourTypes[int(l.model)], 0, 0, 0});
        writeChunk(sink_, "IHDR", ihdr);
        writeColourChunks(sink_, settings.colour);
        if (l.model == ColourModel::Palette) {
            std::vector<uint8_t> plte, trns;
            for (const PaletteEntry& e : form.palette) {
                plte.insert(plte.end(), {uint8_t(e.red / 257), uint8_t(e.green / 257), uint8_t(e.blue / 257)});
                trns.push_back(uint8_t(e.alpha / 257));
            }
            while (!trns.empty() && trns.back() == 255)
                trns.pop_back();
            writeChunk(sink_, "PLTE", plte);
            if (!trns.empty())
                writeChunk(sink_, "tRNS", trns);
        } else if (form.transparentColour && !hasAlpha(l.model)) {
            std::vector<uint8_t> trns;
            for (uint16_t v : *form.transparentColour)
                trns.insert(trns.end(), {uint8_t(v >> 8), uint8_t(v)});
            writeChunk(sink_, "tRNS", trns);
        }
        writeChunk(sink_, "IDAT", deflate_.header());
    }

    void writeRows(const uint8_t* rows, size_t stride, uint32_t count) override
    {
        for (uint32_t i = 0; i < count; ++i) {
            packRow(form_, rows + size_t(i) * stride, batch_.data() + size_t(pending_) * packed_, true);
            if (++pending_ == batchRows_)
                flushBatch(false);
        }
        written_ += count;
    }

    void finish() override
    {
        if (written_ != form_.height)
            throw Exception("PNG writer: " + std::to_string(written_) + " rows given for "
                            + std::to_string(form_.height));
        flushBatch(true);
        writeChunk(sink_, "IDAT", deflate_.trailer());
        writeChunk(sink_, "IEND", nullptr, 0);
    }

private:
    void flushBatch(bool last)
    {
        const size_t line = packed_ + 1;
        filtered_.resize(size_t(pending_) * line);
        const uint32_t rows = pending_;
        constexpr uint32_t kRowsPerTask = 16;
        scratch_.resize(threads_);
        parallelFor((rows + kRowsPerTask - 1) / kRowsPerTask, threads_, [&](int64_t task, unsigned worker) {
            std::vector<uint8_t>& scratch = scratch_[worker];
            scratch.resize(4 * packed_);
            const uint32_t end = std::min<uint32_t>(rows, uint32_t(task + 1) * kRowsPerTask);
            for (uint32_t r = uint32_t(task) * kRowsPerTask; r < end; ++r) {
                const uint8_t* above = r == 0 ? above_.data() : batch_.data() + size_t(r - 1) * packed_;
                filterRow(batch_.data() + size_t(r) * packed_, above, packed_, bpp_, adaptive_,
                          filtered_.data() + size_t(r) * line, scratch.data());
            }
        });
        if (rows > 0)
            std::memcpy(above_.data(), batch_.data() + size_t(rows - 1) * packed_, packed_);
        // Pieces of at least 256 KiB, several per thread so that they even out.
        const size_t pieceBytes = std::max<size_t>(size_t(256) << 10, filtered_.size() / (size_t(threads_) * 4));
        const auto pieces = deflate_.deflate(filtered_.data(), filtered_.size(), last, pieceBytes, threads_);
        for (const std::vector<uint8_t>& piece : pieces)
            if (!piece.empty())
                writeChunk(sink_, "IDAT", piece);
        pending_ = 0;
    }

    FileSink& sink_;
    RasterForm form_;
    PieceDeflate deflate_;
    unsigned threads_;
    size_t packed_ = 0; // bytes of a packed row, without its filter byte
    size_t bpp_ = 1;    // the distance the filters look back
    bool adaptive_ = true;
    uint32_t batchRows_ = 1;
    uint32_t pending_ = 0; // rows in the batch
    uint32_t written_ = 0;
    std::vector<uint8_t> batch_;    // packed rows
    std::vector<uint8_t> above_;    // the packed row before the batch (zeros above the first)
    std::vector<uint8_t> filtered_; // filter byte and filtered row, each row
    std::vector<std::vector<uint8_t>> scratch_; // per worker: the four predicted rows
};

} // namespace

std::unique_ptr<RowWriter> startPng(FileSink& sink, const RasterForm& form, const WriteSettings& settings)
{
    return std::make_unique<PngWriter>(sink, form, settings);
}

} // namespace gyrelle::imagefiles
