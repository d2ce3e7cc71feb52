// OpenEXR through its C++ library: one part, scan lines or tiles of 64 × 64,
// channels Y (grey), Y and A, R, G and B, or R, G, B and A, each half or
// float as the raster holds them; display and data windows the picture.
//
// The library compresses chunks on its own pool of threads (one per core),
// as many at a time as the rows handed over fill: its chunks are compressed
// apart from one another, and no other way reaches them.
#include "imagefiles/Codecs.h"
#include "imagefiles/ExrStreams.h"
#include "platform/Exceptions.h"
#include "platform/ParallelFor.h"

#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfOutputFile.h>
#include <ImfThreading.h>
#include <ImfTiledOutputFile.h>

#include <Iex.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace gyrelle::imagefiles {

namespace {

Imf::Compression imfCompression(ExrCompression c)
{
    switch (c) {
    case ExrCompression::None: return Imf::NO_COMPRESSION;
    case ExrCompression::Rle: return Imf::RLE_COMPRESSION;
    case ExrCompression::Zips: return Imf::ZIPS_COMPRESSION;
    case ExrCompression::Zip: return Imf::ZIP_COMPRESSION;
    case ExrCompression::Piz: return Imf::PIZ_COMPRESSION;
    case ExrCompression::Pxr24: return Imf::PXR24_COMPRESSION;
    case ExrCompression::B44: return Imf::B44_COMPRESSION;
    case ExrCompression::B44a: return Imf::B44A_COMPRESSION;
    case ExrCompression::Dwaa: return Imf::DWAA_COMPRESSION;
    case ExrCompression::Dwab: return Imf::DWAB_COMPRESSION;
    }
    return Imf::ZIP_COMPRESSION;
}

std::vector<std::string> channelNames(ColourModel model)
{
    switch (model) {
    case ColourModel::Grey: return {"Y"};
    case ColourModel::GreyAlpha: return {"Y", "A"};
    case ColourModel::Rgba: return {"R", "G", "B", "A"};
    default: return {"R", "G", "B"};
    }
}

// The library's faults in writing are this program's (a form it should not
// have been given) or the sink's, which come through as they are.
void guarded(const std::function<void()>& work)
{
    try {
        work();
    } catch (const Exception&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory();
    } catch (const std::exception& e) {
        throw Exception(std::string("EXR cannot be written: ") + e.what());
    }
}

constexpr int kTileSide = 64;

class ExrWriter final : public RowWriter {
public:
    ExrWriter(FileSink& sink, const RasterForm& form, const WriteSettings& settings)
        : stream_(sink), form_(form), names_(channelNames(form.layout.model)), tiled_(settings.exrTiled)
    {
        const Imf::PixelType type = form.layout.kind == SampleKind::Half ? Imf::HALF : Imf::FLOAT;
        type_ = type;
        const unsigned threads = settings.threads ? settings.threads : coreCount();
        // With one core the chunks are compressed on the calling thread.
        const int poolThreads = threads > 1 ? int(threads) : 0;
        guarded([&] {
            Imf::Header header(int(form.width), int(form.height));
            header.compression() = imfCompression(settings.exrCompression.value_or(ExrCompression::Zip));
            for (const std::string& n : names_)
                header.channels().insert(n, Imf::Channel(type));
            if (poolThreads > Imf::globalThreadCount())
                Imf::setGlobalThreadCount(poolThreads);
            // Enough rows a call for a chunk on every thread, twice over,
            // within some 16 MiB: the library compresses the chunks of one
            // call in parallel and waits for them before it returns.
            const ExrCompression c = settings.exrCompression.value_or(ExrCompression::Zip);
            const size_t chunkRows = size_t(tiled_ ? kTileSide : exrLinesPerChunk(c));
            const size_t chunkBytes = std::max<size_t>(chunkRows * form.rowBytes(), 1);
            rowMultiple_ = uint32_t(chunkRows * std::clamp<size_t>((size_t(16) << 20) / chunkBytes, 1,
                                                                   tiled_ ? 1 : 2 * size_t(std::max(poolThreads, 1))));
            // The library keeps two chunks a thread in flight (one at least),
            // each with its compressor's two buffers of about its size.
            workingBytes_ = uint64_t(3) * uint64_t(std::max(1, 2 * poolThreads))
                            * (tiled_ ? uint64_t(kTileSide) * kTileSide * form.layout.bytesPerPixel() : chunkBytes);
            if (tiled_) {
                header.setTileDescription(Imf::TileDescription(kTileSide, kTileSide, Imf::ONE_LEVEL));
                tiles_ = std::make_unique<Imf::TiledOutputFile>(stream_, header, poolThreads);
            } else {
                lines_ = std::make_unique<Imf::OutputFile>(stream_, header, poolThreads);
            }
        });
    }

    void writeRows(const uint8_t* rows, size_t stride, uint32_t count) override
    {
        if (count > form_.height - y_)
            throw Exception("EXR: more rows than the picture has");
        if (!tiled_) {
            guarded([&] {
                lines_->setFrameBuffer(frameBuffer(rows, stride, y_));
                lines_->writePixels(int(count));
            });
            y_ += count;
            return;
        }
        // Whole rows of tiles go straight from the caller's rows; a part of
        // one waits in `pending_` for the rest.
        const size_t rowBytes = form_.rowBytes();
        while (count > 0) {
            const uint32_t tileRowEnd = std::min(form_.height, (y_ / kTileSide + 1) * kTileSide);
            if (pendingRows_ == 0 && y_ + count >= tileRowEnd) {
                // From y_ on, every whole tile row the rows hold (or the last, short one).
                uint32_t n = count - (y_ + count) % kTileSide;
                if (y_ + count == form_.height)
                    n = count;
                writeTileRows(rows, stride, n);
                rows += size_t(n) * stride;
                count -= n;
                continue;
            }
            const uint32_t start = y_ + pendingRows_;
            const uint32_t take = std::min(count, tileRowEnd - start);
            pending_.resize(size_t(kTileSide) * rowBytes);
            for (uint32_t i = 0; i < take; ++i)
                std::memcpy(pending_.data() + size_t(pendingRows_ + i) * rowBytes, rows + size_t(i) * stride, rowBytes);
            pendingRows_ += take;
            rows += size_t(take) * stride;
            count -= take;
            if (y_ + pendingRows_ == tileRowEnd) {
                const uint32_t n = pendingRows_;
                pendingRows_ = 0;
                writeTileRows(pending_.data(), rowBytes, n);
            }
        }
    }

    uint32_t rowMultiple() const override { return rowMultiple_; }
    uint64_t workingBytes() const override { return workingBytes_; }

    void finish() override
    {
        if (y_ != form_.height || pendingRows_ != 0)
            throw Exception("EXR: the picture's rows are not all written");
        // The offset table goes in as the file is closed.
        guarded([&] {
            lines_.reset();
            tiles_.reset();
        });
        stream_.rethrowFailure();
    }

private:
    // Rows from `rows` on as the library sees them: row `y` of the picture first.
    Imf::FrameBuffer frameBuffer(const uint8_t* rows, size_t stride, uint32_t y) const
    {
        const size_t sample = size_t(form_.layout.bytesPerSample());
        const size_t pixel = size_t(form_.layout.bytesPerPixel());
        Imf::FrameBuffer fb;
        for (size_t c = 0; c < names_.size(); ++c) {
            // Before the rows where y > 0: the library adds y × stride back.
            const uintptr_t origin = reinterpret_cast<uintptr_t>(rows) + c * sample - uintptr_t(y) * stride;
            fb.insert(names_[c], Imf::Slice(type_, reinterpret_cast<char*>(origin), pixel, stride));
        }
        return fb;
    }

    // `n` rows from y_, whole tile rows but at the picture's end.
    void writeTileRows(const uint8_t* rows, size_t stride, uint32_t n)
    {
        guarded([&] {
            tiles_->setFrameBuffer(frameBuffer(rows, stride, y_));
            tiles_->writeTiles(0, tiles_->numXTiles(0) - 1, int(y_ / kTileSide), int((y_ + n - 1) / kTileSide));
        });
        y_ += n;
    }

    ExrOutputStream stream_;
    RasterForm form_;
    std::vector<std::string> names_;
    Imf::PixelType type_ = Imf::HALF;
    bool tiled_;
    uint32_t rowMultiple_ = 1;
    uint64_t workingBytes_ = 0;
    std::unique_ptr<Imf::OutputFile> lines_;
    std::unique_ptr<Imf::TiledOutputFile> tiles_;
    uint32_t y_ = 0;
    std::vector<uint8_t> pending_;
    uint32_t pendingRows_ = 0;
};

} // namespace

std::unique_ptr<RowWriter> startExr(FileSink& sink, const RasterForm& form, const WriteSettings& settings)
{
    return std::make_unique<ExrWriter>(sink, form, settings);
}

} // namespace gyrelle::imagefiles
