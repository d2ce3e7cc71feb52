// An equirectangular FITS image: the header's cards made with cfitsio's card
// formatter, the world coordinates of FitsWcs.h, the samples big-endian as
// FITS stores them.
//
// FITS stores rows bottom up and colour planes one after the other, while
// rows come here top first with their colours together. The data area is
// laid out whole (zeros) behind the header first, then each row is put in
// its place in every plane as it comes, so the picture is never whole in
// memory; the price is that the data area is written twice.
//
// Samples: 8-bit as BITPIX 8; 16-bit as BITPIX 16 with BZERO 32768 (FITS's
// unsigned 16 bits); float as BITPIX −32, NaN as it is (a float image's
// blank). Narrow grey goes at 8 bits (scaled), a palette as 8-bit RGB;
// FITS has no alpha, so alpha is left out. Grey is one plane, colour three.
#include "imagefiles/Cfitsio.h"
#include "imagefiles/Codecs.h"
#include "imagefiles/FitsWcs.h"
#include "platform/AtomicFile.h"
#include "platform/Exceptions.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstring>
#include <vector>

namespace gyrelle::imagefiles {

namespace {

constexpr size_t kBlock = 2880;

std::string card(const std::string& key, const std::string& value, const std::string& comment)
{
    char text[FLEN_CARD] = {};
    int status = 0;
    std::string v = value;
    cfitsio().fits_make_key(key.c_str(), v.data(), comment.c_str(), text, &status);
    if (status != 0)
        throw Exception("FITS card " + key + " cannot be made");
    std::string c(text);
    c.resize(80, ' ');
    return c;
}

std::string number(double value)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.17G", value);
    std::string s(text);
    if (s.find_first_of(".E") == std::string::npos)
        s += ".0";
    return s;
}

std::string whole(int64_t value) { return std::to_string(value); }

std::string quoted(const std::string& text)
{
    std::string s = text;
    if (s.size() < 8)
        s.resize(8, ' ');
    return "'" + s + "'";
}

class FitsWriter final : public RowWriter {
public:
    FitsWriter(FileSink& sink, const RasterForm& form, const WriteSettings& settings) : sink_(sink), form_(form)
    {
        const PixelLayout& l = form.layout;
        planes_ = (l.model == ColourModel::Grey || l.model == ColourModel::GreyAlpha) ? 1 : 3;
        bitpix_ = l.kind == SampleKind::Float ? -32 : l.bitsPerSample == 16 ? 16 : 8;
        bytes_ = size_t(std::abs(bitpix_) / 8);

        std::string header;
        header += card("SIMPLE", "T", "a FITS file");
        header += card("BITPIX", whole(bitpix_), bitpix_ == -32 ? "32-bit float samples" : "");
        header += card("NAXIS", whole(planes_ == 3 ? 3 : 2), "");
        header += card("NAXIS1", whole(form.width), "columns");
        header += card("NAXIS2", whole(form.height), "rows, the southernmost first");
        if (planes_ == 3)
            header += card("NAXIS3", "3", "red, green and blue planes");
        if (bitpix_ == 16) {
            header += card("BZERO", "32768", "unsigned 16-bit samples");
            header += card("BSCALE", "1", "");
        }
        for (const FitsCard& c : equirectangularWcsCards(form.width, form.height, settings.skyFrame))
            header += card(c.key, c.number ? number(*c.number) : quoted(c.text), c.comment);
        header += std::string("END").append(77, ' ');
        header.resize((header.size() + kBlock - 1) / kBlock * kBlock, ' ');
        sink_.write(reinterpret_cast<const uint8_t*>(header.data()), header.size());
        dataStart_ = header.size();

        // The data area, whole, padded to its last block.
        const uint64_t data = uint64_t(form.width) * form.height * uint64_t(planes_) * bytes_;
        const uint64_t padded = (data + kBlock - 1) / kBlock * kBlock;
        std::vector<uint8_t> zeros(size_t(std::min<uint64_t>(padded, uint64_t(1) << 20)), 0);
        for (uint64_t at = 0; at < padded;) {
            const size_t n = size_t(std::min<uint64_t>(zeros.size(), padded - at));
            sink_.write(zeros.data(), n);
            at += n;
        }
        line_.resize(size_t(form.width) * bytes_);
        if (l.model == ColourModel::Palette)
            for (const PaletteEntry& e : form.palette)
                palette_.push_back({eightBitLevel(e.red), eightBitLevel(e.green), eightBitLevel(e.blue)});
    }

    void writeRows(const uint8_t* rows, size_t stride, uint32_t count) override
    {
        for (uint32_t n = 0; n < count; ++n, ++row_) {
            const uint8_t* in = rows + size_t(n) * stride;
            const uint64_t fitsRow = uint64_t(form_.height) - 1 - row_;
            for (int plane = 0; plane < planes_; ++plane) {
                fillLine(in, plane);
                const uint64_t offset =
                    dataStart_ + ((uint64_t(plane) * form_.height + fitsRow) * form_.width) * bytes_;
                sink_.overwrite(offset, line_.data(), line_.size());
            }
        }
    }

    void finish() override {}

private:
    // Plane `plane` of one row, big-endian.
    void fillLine(const uint8_t* in, int plane)
    {
        const PixelLayout& l = form_.layout;
        const int channels = l.channels();
        const uint32_t w = form_.width;
        uint8_t* out = line_.data();
        if (l.model == ColourModel::Palette) {
            for (uint32_t x = 0; x < w; ++x) {
                const size_t index = in[x];
                out[x] = index < palette_.size() ? palette_[index][size_t(plane)] : 0;
            }
            return;
        }
        if (l.kind == SampleKind::Float) {
            const float* s = reinterpret_cast<const float*>(in);
            for (uint32_t x = 0; x < w; ++x) {
                const uint32_t bits = std::bit_cast<uint32_t>(s[size_t(x) * channels + plane]);
                out[4 * x] = uint8_t(bits >> 24);
                out[4 * x + 1] = uint8_t(bits >> 16);
                out[4 * x + 2] = uint8_t(bits >> 8);
                out[4 * x + 3] = uint8_t(bits);
            }
        } else if (l.bitsPerSample == 16) {
            const uint16_t* s = reinterpret_cast<const uint16_t*>(in);
            for (uint32_t x = 0; x < w; ++x) {
                const uint16_t stored = uint16_t(s[size_t(x) * channels + plane] ^ 0x8000); // v − 32768
                out[2 * x] = uint8_t(stored >> 8);
                out[2 * x + 1] = uint8_t(stored);
            }
        } else if (l.bitsPerSample == 8) {
            for (uint32_t x = 0; x < w; ++x)
                out[x] = in[size_t(x) * channels + plane];
        } else {
            for (uint32_t x = 0; x < w; ++x)
                out[x] = eightBitLevelOfNarrow(in[size_t(x) * channels + plane], l.bitsPerSample);
        }
    }

    FileSink& sink_;
    RasterForm form_;
    int planes_ = 1;
    int bitpix_ = 8;
    size_t bytes_ = 1;
    uint64_t dataStart_ = 0;
    uint32_t row_ = 0;
    std::vector<uint8_t> line_;
    std::vector<std::array<uint8_t, 3>> palette_;
};

} // namespace

std::unique_ptr<RowWriter> startFits(FileSink& sink, const RasterForm& form, const WriteSettings& settings)
{
    return std::make_unique<FitsWriter>(sink, form, settings);
}

} // namespace gyrelle::imagefiles
