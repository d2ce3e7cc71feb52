// FITS images through cfitsio, their world coordinates through wcslib
// (FitsWcs.h).
//
// The image is the primary array, or the first image extension when the
// primary holds none (tile-compressed images included: cfitsio shows them as
// images). Two axes give grey; a third of 1 plane grey, of 3 planes RGB.
// Samples keep their depth where the pipeline holds it as it is: BITPIX 8
// as 8-bit, BITPIX 16 with BZERO 32768 (FITS's unsigned 16 bits) as 16-bit;
// all others (signed 16 bits, 32 and 64-bit integers, scaled integers, 32 and
// 64-bit float) are read as 32-bit float samples of their physical values,
// BZERO + BSCALE × stored, as cfitsio gives them. An integer image with a
// BLANK keyword is read as float too, its blank pixels NaN: the filters leave
// NaN out of every blend (docs/filters.md), so holes stay holes.
#include "imagefiles/Cfitsio.h"
#include "imagefiles/Codecs.h"
#include "imagefiles/FitsHeaderCheck.h"
#include "imagefiles/FitsWcs.h"
#include "imagefiles/ImageFileError.h"
#include "imagefiles/RasterBudget.h"
#include "platform/Exceptions.h"
#include "platform/ParallelFor.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace gyrelle::imagefiles {

namespace {

constexpr FileKind kKind = FileKind::Fits;

[[noreturn]] void failStatus(int status, const char* doing)
{
    // cfitsio's statuses, told in this program's words.
    if (status == END_OF_FILE || status == READ_ERROR)
        failTruncated(kKind);
    if (status == MEMORY_ALLOCATION)
        throw EOutOfMemory();
    failDamaged(kKind, std::string(doing) + ", cfitsio status " + std::to_string(status));
}

// How the samples are asked of cfitsio.
enum class Samples { Bytes, Unsigned16, Float };

class FitsReader final : public ImageReader {
public:
    explicit FitsReader(std::unique_ptr<ByteSource> source) : source_(std::move(source))
    {
        try {
            open();
            readHeader();
        } catch (...) {
            close();
            throw;
        }
    }

    ~FitsReader() override { close(); }

    Raster read() override
    {
        if (!file_)
            throw Exception("FITS image read twice");
        Raster raster = sky_.direct ? readDirect() : readResampled();
        close();
        return raster;
    }

private:
    void open()
    {
        int status = 0;
        if (const auto fault = fitsHeaderFault(
                [this](uint64_t at, uint8_t* into, size_t length) { return source_->readAt(at, into, length); },
                source_->size()))
            failDamaged(kKind, *fault);
        if (const std::string* name = source_->fileName()) {
            // The name taken as it is: no cfitsio filters or extensions.
            cfitsio().fits_open_diskfile(&file_, name->c_str(), READONLY, &status);
        } else {
            // Bytes in memory go to cfitsio as a file in memory too
            // (memfd): its own memory driver reads whole blocks past the
            // end of a buffer that a damaged header makes it misjudge.
            const int fd = memfd_create("gyrelle-fits", MFD_CLOEXEC);
            if (fd < 0)
                throw EOutOfMemory();
            memoryFile_ = fd;
            std::vector<uint8_t> block(1 << 16);
            for (uint64_t at = 0, size = source_->size(); at < size;) {
                const size_t n = source_->readAt(at, block.data(), size_t(std::min<uint64_t>(block.size(), size - at)));
                if (n == 0 || ::write(fd, block.data(), n) != ssize_t(n))
                    failTruncated(kKind);
                at += n;
            }
            const std::string path = "/proc/self/fd/" + std::to_string(fd);
            cfitsio().fits_open_diskfile(&file_, path.c_str(), READONLY, &status);
        }
        if (status != 0) {
            file_ = nullptr;
            if (status == FILE_NOT_OPENED || status == END_OF_FILE || status == NO_SIMPLE || status == UNKNOWN_REC
                || status == READ_ERROR || status == BAD_HEADER_FILL)
                failNotOfKind(kKind);
            failStatus(status, "its first header cannot be read");
        }
    }

    void close()
    {
        if (file_) {
            int status = 0;
            cfitsio().fits_close_file(file_, &status);
            file_ = nullptr;
        }
        if (memoryFile_ >= 0) {
            ::close(memoryFile_);
            memoryFile_ = -1;
        }
    }

    void readHeader()
    {
        int status = 0, hdus = 0;
        cfitsio().fits_get_num_hdus(file_, &hdus, &status);
        int bitpix = 0, naxis = 0;
        long long axes[4] = {0, 0, 0, 0};
        bool found = false;
        for (int hdu = 1; hdu <= std::min(hdus, 16) && !found; ++hdu) {
            int type = 0;
            if (cfitsio().fits_movabs_hdu(file_, hdu, &type, &status) != 0)
                failStatus(status, "a header cannot be read");
            if (type != IMAGE_HDU)
                continue;
            if (cfitsio().fits_get_img_paramll(file_, 4, &bitpix, &naxis, axes, &status) != 0)
                failStatus(status, "its image size cannot be read");
            found = naxis >= 2;
        }
        if (!found)
            failUnsupported(kKind, "file: it holds no image of two or more axes (a table, or an empty array)");
        for (int a = 4; a < naxis; ++a) {
            long long length = 0;
            char key[16];
            std::snprintf(key, sizeof key, "NAXIS%d", a + 1);
            cfitsio().fits_read_key(file_, TLONGLONG, key, &length, nullptr, &status);
            if (status == 0 && length != 1)
                failUnsupported(kKind, "image of more than three axes");
            status = 0;
        }
        if (naxis >= 4 && axes[3] != 1)
            failUnsupported(kKind, "image of more than three axes");
        const long long planes = naxis >= 3 ? axes[2] : 1;
        if (planes != 1 && planes != 3)
            failUnsupported(kKind, "image of " + std::to_string(planes)
                                       + " planes: one is grey, three are red, green and blue");
        if (axes[0] <= 0 || axes[1] <= 0 || axes[0] > std::numeric_limits<int32_t>::max()
            || axes[1] > std::numeric_limits<int32_t>::max())
            failDamaged(kKind, "its image is " + std::to_string(axes[0]) + " × " + std::to_string(axes[1]) + " pixels");
        fitsWidth_ = uint32_t(axes[0]);
        fitsHeight_ = uint32_t(axes[1]);
        planes_ = int(planes);

        // The header's cards, for wcslib.
        char* cards = nullptr;
        int count = 0;
        if (cfitsio().fits_hdr2str(file_, 1, nullptr, 0, &cards, &count, &status) != 0)
            failStatus(status, "its header cannot be read");
        const std::string header(cards, size_t(count) * 80);
        cfitsio().fits_free_memory(cards, &status);
        wcs_ = std::make_unique<FitsWcs>(header, fitsWidth_, fitsHeight_);
        sky_ = wcs_->sky();

        // What cfitsio will hand over.
        double bscale = 1, bzero = 0;
        long long blank = 0;
        status = 0;
        cfitsio().fits_read_key(file_, TDOUBLE, "BSCALE", &bscale, nullptr, &status);
        status = 0;
        cfitsio().fits_read_key(file_, TDOUBLE, "BZERO", &bzero, nullptr, &status);
        status = 0;
        const bool hasBlank = cfitsio().fits_read_key(file_, TLONGLONG, "BLANK", &blank, nullptr, &status) == 0;
        status = 0;
        // Only an integer image's BLANK marks blanks: a float image's are
        // NaN already, and cfitsio's check would turn infinities into NaN.
        integerBlanks_ = hasBlank && bitpix > 0;
        samples_ = Samples::Float;
        if (sky_.direct && !hasBlank && bscale == 1) {
            if (bitpix == BYTE_IMG && bzero == 0)
                samples_ = Samples::Bytes;
            else if (bitpix == SHORT_IMG && bzero == 32768)
                samples_ = Samples::Unsigned16;
        }

        header_.kind = kKind;
        header_.skyFrame = sky_.frame;
        RasterForm& form = header_.form;
        form.width = sky_.width;
        form.height = sky_.height;
        form.layout.model = planes_ == 3 ? ColourModel::Rgb : ColourModel::Grey;
        form.layout.bitsPerSample = samples_ == Samples::Bytes ? 8 : samples_ == Samples::Unsigned16 ? 16 : 32;
        form.layout.kind = samples_ == Samples::Float ? SampleKind::Float : SampleKind::Unsigned;
    }

    // FITS row `row` (from 0) of plane `plane`, as cfitsio gives it.
    void readFitsRow(uint32_t row, int plane, void* into, int type, void* blankValue)
    {
        long long first[3] = {1, (long long)row + 1, plane + 1};
        int status = 0, anyBlank = 0;
        // NUM_OVERFLOW: doubles beyond a float's range, clipped to the largest.
        if (cfitsio().fits_read_pixll(file_, type, first, (long long)fitsWidth_, blankValue, into, &anyBlank, &status) != 0
            && status != NUM_OVERFLOW)
            failStatus(status, "its pixels cannot be read");
    }

    Raster readDirect()
    {
        Raster raster = Raster::uninitialised(header_.form);
        const int bytes = header_.form.layout.bytesPerSample();
        const int type = samples_ == Samples::Bytes ? TBYTE : samples_ == Samples::Unsigned16 ? TUSHORT : TFLOAT;
        float nan = std::numeric_limits<float>::quiet_NaN();
        std::vector<uint8_t> line(size_t(fitsWidth_) * size_t(bytes));
        const int64_t w = fitsWidth_;
        for (int plane = 0; plane < planes_; ++plane)
            for (uint32_t j = 0; j < fitsHeight_; ++j) {
                readFitsRow(j, plane, line.data(), type, integerBlanks_ ? &nan : nullptr);
                const uint32_t y = sky_.northFirst ? j : fitsHeight_ - 1 - j;
                uint8_t* out = raster.row(y);
                const size_t pixelBytes = size_t(bytes) * size_t(planes_);
                for (int64_t i = 0; i < w; ++i) {
                    int64_t k = sky_.mirrored ? sky_.columnOffset - i : sky_.columnOffset + i;
                    k %= w;
                    if (k < 0)
                        k += w;
                    std::memcpy(out + size_t(k) * pixelBytes + size_t(plane * bytes), line.data() + size_t(i) * size_t(bytes),
                                size_t(bytes));
                }
            }
        return raster;
    }

    // The whole image in float planes, then each texture pixel centre's
    // direction looked up in it, on every core.
    Raster readResampled()
    {
        RasterForm imageForm = header_.form;
        imageForm.width = fitsWidth_;
        imageForm.height = fitsHeight_;
        checkRasterFits(imageForm);
        Raster raster = Raster::uninitialised(header_.form);
        std::vector<float> image;
        try {
            image.resize(size_t(fitsWidth_) * fitsHeight_ * size_t(planes_));
        } catch (const std::bad_alloc&) {
            throw EOutOfMemory();
        }
        float nan = std::numeric_limits<float>::quiet_NaN();
        const size_t planeSize = size_t(fitsWidth_) * fitsHeight_;
        for (int plane = 0; plane < planes_; ++plane)
            for (uint32_t j = 0; j < fitsHeight_; ++j)
                readFitsRow(j, plane, image.data() + plane * planeSize + size_t(j) * fitsWidth_, TFLOAT,
                            integerBlanks_ ? &nan : nullptr);

        const uint32_t width = header_.form.width, height = header_.form.height;
        const unsigned threads = coreCount();
        std::vector<std::unique_ptr<FitsWcs::Evaluator>> evaluators(threads);
        for (auto& e : evaluators)
            e = std::make_unique<FitsWcs::Evaluator>(*wcs_);
        onProjection_.assign(planeSize, 0);
        parallelFor(fitsHeight_, threads, [&](int64_t j, unsigned worker) {
            std::vector<double> pix(size_t(fitsWidth_) * 2), world(size_t(fitsWidth_) * 2);
            for (uint32_t i = 0; i < fitsWidth_; ++i) {
                pix[2 * i] = double(i) + 1;
                pix[2 * i + 1] = double(j) + 1;
            }
            evaluators[worker]->directionsOf(fitsWidth_, pix.data(), world.data());
            for (uint32_t i = 0; i < fitsWidth_; ++i)
                onProjection_[size_t(j) * fitsWidth_ + i] = std::isfinite(world[2 * i]) ? 1 : 0;
        });
        parallelFor(height, threads, [&](int64_t y, unsigned worker) {
            FitsWcs::Evaluator& eval = *evaluators[worker];
            std::vector<double> dirs(size_t(width) * 2), pix(size_t(width) * 2);
            const double lat = 90 - 180 * (double(y) + 0.5) / height;
            for (uint32_t x = 0; x < width; ++x) {
                dirs[2 * x] = 180 - 360 * (double(x) + 0.5) / width;
                dirs[2 * x + 1] = lat;
            }
            eval.pixelsOf(width, dirs.data(), pix.data());
            float* out = reinterpret_cast<float*>(raster.row(uint32_t(y)));
            for (uint32_t x = 0; x < width; ++x)
                for (int c = 0; c < planes_; ++c)
                    out[size_t(x) * size_t(planes_) + size_t(c)] =
                        sample(image.data() + c * planeSize, pix[2 * x] - 1, pix[2 * x + 1] - 1);
        });
        return raster;
    }

    // Bilinear at (x, y), pixel centres at whole numbers. Pixels whose
    // centres lie off the projection (the corners around an Aitoff ellipse)
    // hold no sky and take no part: the weights are those of the pixels on
    // it. Blank (NaN) pixels on it are holes, the filters' rule: the finite
    // ones blend while they carry more than half of that weight, else the
    // nearest pixel on the projection is taken, blank or not. A position
    // with no pixel of the projection among its four takes the nearest one
    // within two pixels; NaN past that.
    float sample(const float* plane, double x, double y) const
    {
        constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
        if (!(x > -1 && y > -1 && x < fitsWidth_ && y < fitsHeight_))
            return kNaN;
        const int64_t fx = int64_t(std::floor(x)), fy = int64_t(std::floor(y));
        const double ax = x - double(fx), ay = y - double(fy);
        double sum = 0, finite = 0, on = 0;
        for (int dy = 0; dy < 2; ++dy)
            for (int dx = 0; dx < 2; ++dx) {
                const int64_t i = fx + dx, j = fy + dy;
                if (!onProjection(i, j))
                    continue;
                const double weight = (dx ? ax : 1 - ax) * (dy ? ay : 1 - ay);
                on += weight;
                const float v = plane[size_t(j) * fitsWidth_ + size_t(i)];
                if (!std::isfinite(v))
                    continue;
                sum += weight * v;
                finite += weight;
            }
        if (on > 0 && finite > on / 2)
            return float(sum / finite);
        const int reach = on > 0 ? 1 : 2;
        double best = 1e300;
        float value = kNaN;
        for (int64_t j = fy - reach + 1; j <= fy + reach; ++j)
            for (int64_t i = fx - reach + 1; i <= fx + reach; ++i) {
                if (!onProjection(i, j))
                    continue;
                const double d = (double(i) - x) * (double(i) - x) + (double(j) - y) * (double(j) - y);
                if (d < best) {
                    best = d;
                    value = plane[size_t(j) * fitsWidth_ + size_t(i)];
                }
            }
        return value;
    }

    bool onProjection(int64_t i, int64_t j) const
    {
        return i >= 0 && j >= 0 && i < int64_t(fitsWidth_) && j < int64_t(fitsHeight_)
               && onProjection_[size_t(j) * fitsWidth_ + size_t(i)];
    }

    std::unique_ptr<ByteSource> source_;
    int memoryFile_ = -1;
    fitsfile* file_ = nullptr;
    uint32_t fitsWidth_ = 0, fitsHeight_ = 0;
    int planes_ = 1;
    Samples samples_ = Samples::Float;
    bool integerBlanks_ = false;
    std::unique_ptr<FitsWcs> wcs_;
    FitsSky sky_;
    std::vector<uint8_t> onProjection_; // resampling: per image pixel, its centre has a direction
};

} // namespace

std::unique_ptr<ImageReader> openFits(std::unique_ptr<ByteSource> source)
{
    return std::make_unique<FitsReader>(std::move(source));
}

} // namespace gyrelle::imagefiles
