// OpenEXR through its C++ library: scan lines or tiles (the full-resolution
// level of a mipmapped or ripmapped file), every compression the library
// knows, half samples held as half, float (and 32-bit unsigned) ones as float.
//
// The header is walked here before the library parses it, so that no
// attribute may claim more bytes than the file holds (the library allocates
// what an attribute declares before it reads it), and the offset tables and
// tiles the library will allocate are bounded by the file's size and the
// picture's before it is given the file. The pixels are decoded on every core,
// one library handle per thread over the same source, each reading whole
// chunks straight into the raster: the whole picture holds no second copy of
// itself. A picture beyond the memory budget is read a band of chunks at a
// time (readRows), or, when the file is tiled, a tile at a time (tiles()).
#include "imagefiles/Codecs.h"
#include "imagefiles/ExrChunks.h"
#include "imagefiles/ExrStreams.h"
#include "imagefiles/ImageFileError.h"
#include "platform/ParallelFor.h"
#include "platform/PictureBudget.h"

#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfInputFile.h>
#include <ImfPartType.h>
#include <ImfTiledInputFile.h>
#include <ImfVersion.h>
#include <ImfXdr.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace gyrelle::imagefiles {

namespace {

constexpr FileKind kExr = FileKind::Exr;

ExrCompression compressionOf(Imf::Compression c)
{
    switch (c) {
    case Imf::NO_COMPRESSION: return ExrCompression::None;
    case Imf::RLE_COMPRESSION: return ExrCompression::Rle;
    case Imf::ZIPS_COMPRESSION: return ExrCompression::Zips;
    case Imf::ZIP_COMPRESSION: return ExrCompression::Zip;
    case Imf::PIZ_COMPRESSION: return ExrCompression::Piz;
    case Imf::PXR24_COMPRESSION: return ExrCompression::Pxr24;
    case Imf::B44_COMPRESSION: return ExrCompression::B44;
    case Imf::B44A_COMPRESSION: return ExrCompression::B44a;
    case Imf::DWAA_COMPRESSION: return ExrCompression::Dwaa;
    case Imf::DWAB_COMPRESSION: return ExrCompression::Dwab;
    default: break;
    }
    failUnsupported(kExr, "compression number " + std::to_string(int(c)));
}

uint32_t fileInt(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// The library reads most values by their type and contents rather than by
// the size the attribute declares: a number, vector, box or matrix at its
// type's size, a channel list to its empty name, a preview at the width ×
// height its first bytes give (allocating that many pixels first). Each
// must fill its declared bytes exactly, or the library reads on into what
// follows (taking a value's bytes for the next sizes) or allocates what a
// few bytes claim.
void checkSelfSizedValue(ByteSource& source, const std::string& type, uint64_t at, uint32_t bytes)
{
    // The types of one size read that size whatever the attribute says.
    static const std::map<std::string, uint32_t> kFixed = {
        {"int", 4},         {"float", 4},       {"double", 8},    {"rational", 8},      {"timecode", 8},
        {"v2i", 8},         {"v2f", 8},         {"v2d", 16},      {"v3i", 12},          {"v3f", 12},
        {"v3d", 24},        {"box2i", 16},      {"box2f", 16},    {"m33f", 36},         {"m33d", 72},
        {"m44f", 64},       {"m44d", 128},      {"compression", 1}, {"lineOrder", 1},   {"envmap", 1},
        {"deepImageState", 1}, {"tiledesc", 9}, {"chromaticities", 32}, {"keycode", 28},
    };
    if (const auto fixed = kFixed.find(type); fixed != kFixed.end()) {
        if (bytes != fixed->second)
            failDamaged(kExr, "a " + type + " attribute of " + std::to_string(bytes) + " bytes, not "
                                  + std::to_string(fixed->second));
    } else if (type == "preview") {
        uint8_t wh[8];
        if (bytes < 8 || source.readAt(at, wh, 8) < 8
            || 8 + 4 * uint64_t(fileInt(wh)) * uint64_t(fileInt(wh + 4)) != uint64_t(bytes))
            failDamaged(kExr, "a preview image whose width and height do not fill its size");
    } else if (type == "chlist") {
        // A channel list is a few hundred bytes; a million names is no picture.
        if (bytes > (uint32_t(1) << 24))
            failDamaged(kExr, "a channel list of " + std::to_string(bytes) + " bytes");
        if (bytes == 0)
            failDamaged(kExr, "an empty channel list");
        std::vector<uint8_t> value(bytes);
        if (source.readAt(at, value.data(), bytes) < bytes)
            failTruncated(kExr);
        size_t i = 0;
        for (;;) {
            const auto* nul = static_cast<const uint8_t*>(std::memchr(value.data() + i, 0, bytes - i));
            if (!nul)
                break;
            const size_t nameLength = size_t(nul - (value.data() + i));
            if (nameLength == 0) {
                if (i + 1 == bytes)
                    return;
                break;
            }
            i += nameLength + 1 + 16; // type, linear flag and reserved bytes, x and y sampling
            if (i >= bytes)
                break;
        }
        failDamaged(kExr, "a channel list that does not end where its size says");
    }
}

// Walks the headers from `offset` (just past the magic number and version)
// and checks that every attribute lies within the file: the library
// allocates what an attribute's size says before reading it. Returns how
// many headers there are (a multi-part file ends its list with an empty one)
// and sets `tableAt` to where the chunks' offset table starts, past them.
int walkHeaders(ByteSource& source, bool multiPart, std::vector<ExrInputStream::Attribute>& attributes,
                uint64_t& tableAt)
{
    const uint64_t size = source.size();
    uint64_t at = 8;
    // The library takes names of up to 31 bytes, or 255 in a file that says
    // so; whichever it is, it says so itself.
    const size_t longestName = 255;
    // Reads a NUL-terminated name; empty at a header's end.
    auto name = [&]() {
        uint8_t buffer[257];
        const size_t got = source.readAt(at, buffer, std::min<size_t>(longestName + 1, sizeof buffer));
        const auto* end = static_cast<const uint8_t*>(std::memchr(buffer, 0, got));
        if (!end) {
            if (got < longestName + 1)
                failTruncated(kExr);
            failDamaged(kExr, "an attribute name is too long");
        }
        const size_t length = size_t(end - buffer);
        at += length + 1;
        return std::string(reinterpret_cast<const char*>(buffer), length);
    };
    int headers = 0;
    for (;;) {
        if (multiPart && headers > 0) {
            // An empty header closes the list.
            uint8_t next = 0;
            if (source.readAt(at, &next, 1) < 1)
                failTruncated(kExr);
            if (next == 0) {
                tableAt = at + 1;
                return headers;
            }
        }
        for (;;) {
            const uint64_t start = at;
            if (name().empty())
                break;
            const std::string type = name();
            if (type.empty())
                failDamaged(kExr, "an attribute without a type");
            const uint64_t sizeField = at;
            uint8_t length[4];
            if (source.readAt(at, length, 4) < 4)
                failTruncated(kExr);
            const uint32_t bytes = fileInt(length);
            if (bytes > uint32_t(INT32_MAX))
                failDamaged(kExr, "an attribute of negative size");
            if (at + 4 + uint64_t(bytes) > size)
                failTruncated(kExr);
            checkSelfSizedValue(source, type, at + 4, bytes);
            at += 4 + uint64_t(bytes);
            attributes.push_back({start, sizeField, at});
        }
        ++headers;
        if (!multiPart) {
            tableAt = at;
            return headers;
        }
        if (headers > 100000)
            failDamaged(kExr, "too many parts");
    }
}

// floor or ceiling of log2, as the format rounds level counts.
int levelLog2(uint64_t x, Imf::LevelRoundingMode mode)
{
    int y = 0;
    bool remainder = false;
    while (x > 1) {
        remainder = remainder || (x & 1);
        ++y;
        x >>= 1;
    }
    return y + (mode == Imf::ROUND_UP && remainder ? 1 : 0);
}

uint64_t levelSize(uint64_t size, int level, Imf::LevelRoundingMode mode)
{
    const uint64_t b = uint64_t(1) << level;
    uint64_t s = size / b;
    if (mode == Imf::ROUND_UP && s * b < size)
        ++s;
    return std::max<uint64_t>(s, 1);
}

// Tiles over every level of a tiled picture: how many offsets the library reads.
uint64_t tileCount(uint64_t width, uint64_t height, const Imf::TileDescription& t)
{
    const auto tiles = [](uint64_t size, uint64_t tile) { return (size + tile - 1) / tile; };
    const uint64_t tw = t.xSize, th = t.ySize;
    switch (t.mode) {
    case Imf::MIPMAP_LEVELS: {
        uint64_t n = 0;
        const int levels = levelLog2(std::max(width, height), t.roundingMode) + 1;
        for (int l = 0; l < levels; ++l)
            n += tiles(levelSize(width, l, t.roundingMode), tw) * tiles(levelSize(height, l, t.roundingMode), th);
        return n;
    }
    case Imf::RIPMAP_LEVELS: {
        uint64_t across = 0, down = 0;
        for (int l = 0; l <= levelLog2(width, t.roundingMode); ++l)
            across += tiles(levelSize(width, l, t.roundingMode), tw);
        for (int l = 0; l <= levelLog2(height, t.roundingMode); ++l)
            down += tiles(levelSize(height, l, t.roundingMode), th);
        return across * down;
    }
    default: return tiles(width, tw) * tiles(height, th);
    }
}

std::string upper(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return s;
}

// "R, G, B" of a layer, in the file's order.
std::string joined(const std::vector<std::string>& names)
{
    std::string s;
    for (const std::string& n : names)
        s += (s.empty() ? "" : ", ") + n;
    return s;
}

struct ChannelChoice {
    ColourModel model;
    std::vector<std::string> names; // the file's channel names, in the raster's order
};

// Grey (Y, or any one channel), grey and alpha (Y, A), RGB or RGBA, all in
// one layer (the unnamed one, or a single named one such as "beauty.R").
// Anything else is refused with the layers and channels found.
ChannelChoice chooseChannels(const Imf::ChannelList& channels)
{
    std::map<std::string, std::vector<std::string>> layers; // layer → its channels' own names
    std::vector<std::string> order;
    for (auto i = channels.begin(); i != channels.end(); ++i) {
        const std::string full = i.name();
        const size_t dot = full.rfind('.');
        const std::string layer = dot == std::string::npos ? "" : full.substr(0, dot);
        if (!layers.count(layer))
            order.push_back(layer);
        layers[layer].push_back(dot == std::string::npos ? full : full.substr(dot + 1));
    }
    auto found = [&]() {
        std::string s;
        for (const std::string& layer : order)
            s += (s.empty() ? "" : "; ") + (layer.empty() ? std::string("(no layer)") : layer) + ": "
                 + joined(layers[layer]);
        return s;
    };
    if (layers.empty())
        failDamaged(kExr, "no channels");
    if (layers.size() > 1)
        failUnsupported(kExr, "layers " + found()
                                  + " (one layer of grey (Y), RGB or RGBA channels can be projected)");
    const std::string layer = order.front();
    const std::vector<std::string>& own = layers[layer];
    const std::string prefix = layer.empty() ? "" : layer + ".";
    std::map<std::string, std::string> byRole; // upper-case own name → full name
    for (const std::string& n : own)
        byRole[upper(n)] = prefix + n;
    auto pick = [&](ColourModel model, std::initializer_list<const char*> roles) -> std::optional<ChannelChoice> {
        if (roles.size() != own.size())
            return std::nullopt;
        ChannelChoice choice{model, {}};
        for (const char* role : roles) {
            const auto it = byRole.find(role);
            if (it == byRole.end())
                return std::nullopt;
            choice.names.push_back(it->second);
        }
        return choice;
    };
    for (const auto& c : {pick(ColourModel::Rgb, {"R", "G", "B"}), pick(ColourModel::Rgba, {"R", "G", "B", "A"}),
                          pick(ColourModel::GreyAlpha, {"Y", "A"})})
        if (c)
            return *c;
    if (own.size() == 1)
        return {ColourModel::Grey, {prefix + own.front()}};
    failUnsupported(kExr, "channels " + found() + " (grey (Y), RGB or RGBA can be projected)");
}

class ExrTiles;

class ExrReader final : public ImageReader {
public:
    explicit ExrReader(std::unique_ptr<ByteSource> source) : source_(std::move(source))
    {
        ExrInputStream stream(*source_);
        exrGuarded(&stream, "its header is invalid", [&] { readHeader(stream); });
    }

    Raster read() override
    {
        Raster raster = Raster::uninitialised(header_.form);
        if (picture_ != data_)
            for (uint32_t y = 0; y < raster.height(); ++y)
                std::memset(raster.row(y), 0, raster.form().rowBytes());
        if (raster.width() > 0 && raster.height() > 0)
            decodeRows(raster.row(0), raster.stride(), picture_.min.y, data_.min.y, data_.max.y, kWholePieceBytes);
        return raster;
    }

    // A band of whole chunks (scan lines) or of whole rows of tiles at a
    // time, its chunks decoded on every core: what a texture beyond the
    // memory budget is copied through when it has no tiles of its own.
    void readRows(const RowSink& sink) override
    {
        const RasterForm& form = header_.form;
        checkPixelLimit(form.width, form.height);
        if (form.width == 0 || form.height == 0)
            return;
        const size_t rowBytes = form.rowBytes();
        // Bands start where chunks do, counted from the data window's top,
        // so that no chunk is decoded twice.
        const uint64_t step = uint64_t(tiled_ ? tileHeight_ : exrLinesPerChunk(header_.exrCompression));
        const uint64_t bandRows = std::min<uint64_t>(
            step * std::max<uint64_t>(1, kBandBytes / std::max<uint64_t>(step * rowBytes, 1)), form.height);
        if (bandRows * rowBytes > pictureAllocationLimit(64))
            throw EPictureMemory(form.width, bandRows, bandRows * rowBytes, availableMemory());
        std::unique_ptr<uint8_t[]> band;
        try {
            band.reset(new uint8_t[size_t(bandRows) * rowBytes]);
        } catch (const std::bad_alloc&) {
            throw EOutOfMemory();
        }
        const size_t pieceBytes = std::max<size_t>(size_t(bandRows) * rowBytes / coreCount(), 1);
        const bool framed = picture_ != data_;
        // File coordinates: the display window's rows above and below the
        // data window are transparent black, as are its columns beside it.
        for (int64_t y = picture_.min.y; y <= picture_.max.y;) {
            int64_t last;
            if (y < data_.min.y)
                last = std::min<int64_t>(data_.min.y - 1, y + int64_t(bandRows) - 1);
            else if (y <= data_.max.y)
                last = std::min<int64_t>(data_.max.y, y + int64_t(bandRows) - 1);
            else
                last = std::min<int64_t>(picture_.max.y, y + int64_t(bandRows) - 1);
            const uint32_t count = uint32_t(last - y + 1);
            if (framed)
                std::memset(band.get(), 0, size_t(count) * rowBytes);
            if (y >= data_.min.y && y <= data_.max.y)
                decodeRows(band.get(), rowBytes, y, int(y), int(last), pieceBytes);
            sink(band.get(), rowBytes, uint32_t(y - picture_.min.y), count);
            y = last + 1;
        }
    }

    std::unique_ptr<TileReader> tiles() override;

private:
    friend class ExrTiles;

    // Pieces of some 4 MiB of pixels for each core when the whole picture is
    // read; bands of some 16 MiB when it is read a band at a time.
    static constexpr size_t kWholePieceBytes = size_t(4) << 20;
    static constexpr uint64_t kBandBytes = uint64_t(16) << 20;

    // The library over the file, one per worker, opened when the worker
    // first needs it; `frame` is the pixels its frame buffer was last set
    // for, so that a band or a tile sets it only when it moved.
    struct Handle {
        std::unique_ptr<ExrInputStream> stream;
        std::unique_ptr<Imf::InputFile> lines;
        std::unique_ptr<Imf::TiledInputFile> tiles;
        std::unique_ptr<ExrChunkScratch> scratch;
        const uint8_t* frame = nullptr;
        size_t frameStride = 0;
        int64_t frameRow = 0, frameColumn = 0;
    };

    void readHeader(ExrInputStream& stream)
    {
        uint8_t head[8];
        const size_t got = source_->readAt(0, head, 8);
        if (got < 4 || fileInt(head) != uint32_t(Imf::MAGIC))
            failNotOfKind(kExr);
        if (got < 8)
            failTruncated(kExr);
        int version = int(fileInt(head + 4));
        if (Imf::getVersion(version) != 2 || !Imf::supportsFlags(Imf::getFlags(version)))
            failUnsupported(kExr, "file version " + std::to_string(Imf::getVersion(version)) + " with flags "
                                      + std::to_string(Imf::getFlags(version)));
        if (Imf::isNonImage(version))
            failUnsupported(kExr, "deep picture (samples of several depths per pixel)");
        const bool multiPart = Imf::isMultiPart(version);
        std::vector<ExrInputStream::Attribute> attributes;
        uint64_t tableAt = 0;
        const int parts = walkHeaders(*source_, multiPart, attributes, tableAt);
        stream.seekg(8);
        stream.holdInStep(std::move(attributes));
        std::vector<Imf::Header> headers;
        for (int p = 0; p < parts; ++p) {
            headers.emplace_back();
            headers.back().readFrom(stream, version);
        }
        stream.releaseStep();
        if (parts > 1) {
            std::string names;
            for (const Imf::Header& h : headers)
                names += (names.empty() ? "" : ", ") + (h.hasName() ? h.name() : std::string("(unnamed)"));
            failUnsupported(kExr, "file of " + std::to_string(parts) + " parts (" + names
                                      + "): one picture of grey (Y), RGB or RGBA channels can be projected");
        }
        const Imf::Header& h = headers.front();
        if (h.hasType() && Imf::isDeepData(h.type()))
            failUnsupported(kExr, "deep picture (samples of several depths per pixel)");
        tiled_ = multiPart ? h.hasType() && h.type() == Imf::TILEDIMAGE : Imf::isTiled(version);
        if (tiled_ && !h.hasTileDescription())
            failDamaged(kExr, "a tiled picture without tile description");
        // Windows inverted, channels subsampled oddly, tiles of no size…
        h.sanityCheck(tiled_, multiPart);
        const ExrCompression compression = compressionOf(h.compression());

        const ChannelChoice choice = chooseChannels(h.channels());
        channels_ = choice.names;
        bool allHalf = true;
        for (const std::string& n : channels_) {
            const Imf::Channel& c = *h.channels().findChannel(n);
            if (c.xSampling != 1 || c.ySampling != 1)
                failUnsupported(kExr, "subsampled channel " + n + " (luminance and chroma)");
            allHalf = allHalf && c.type == Imf::HALF;
        }
        // Float and 32-bit unsigned channels, or a mixture with half ones,
        // are read as float: unsigned ones become the nearest float.
        type_ = allHalf ? Imf::HALF : Imf::FLOAT;

        // The picture is the display window where the pixels lie within it
        // (the rest of it transparent black), else the pixels' own window.
        data_ = h.dataWindow();
        const Imath::Box2i& display = h.displayWindow();
        const bool inside = display.min.x <= data_.min.x && display.min.y <= data_.min.y
                            && data_.max.x <= display.max.x && data_.max.y <= display.max.y;
        picture_ = inside ? display : data_;
        const uint64_t width = uint64_t(int64_t(picture_.max.x) - picture_.min.x + 1);
        const uint64_t height = uint64_t(int64_t(picture_.max.y) - picture_.min.y + 1);
        const uint64_t dataWidth = uint64_t(int64_t(data_.max.x) - data_.min.x + 1);
        const uint64_t dataHeight = uint64_t(int64_t(data_.max.y) - data_.min.y + 1);
        if (width > UINT32_MAX || height > UINT32_MAX)
            failUnsupported(kExr, "picture size");

        // The offset tables the library reads lie in the file: a table that
        // cannot is a cut file, and it is not allocated.
        uint64_t chunks = 0;
        if (tiled_) {
            const Imf::TileDescription& t = h.tileDescription();
            // A tile is a buffer the library allocates: no larger than the
            // picture, or than 256 × 256 for a small one.
            if (uint64_t(t.xSize) * t.ySize > std::max<uint64_t>(dataWidth * dataHeight, 65536))
                failDamaged(kExr, "tiles larger than the picture");
            chunks = tileCount(dataWidth, dataHeight, t);
            tileWidth_ = int(t.xSize);
            tileHeight_ = int(t.ySize);
        } else {
            const uint64_t lines = uint64_t(exrLinesPerChunk(compression));
            chunks = (dataHeight + lines - 1) / lines;
        }
        if (h.hasChunkCount() && (h.chunkCount() < 0 || uint64_t(h.chunkCount()) != chunks))
            failDamaged(kExr, "its chunk count does not match its picture");
        if (chunks > source_->size() / 8 || tableAt + 8 * chunks > source_->size())
            failTruncated(kExr);
        ExrChunkLayout layout;
        layout.compression = compression;
        layout.tiled = tiled_;
        layout.multiPart = multiPart;
        layout.dataWidth = dataWidth;
        layout.dataHeight = dataHeight;
        layout.chunkRows = tiled_ ? uint64_t(tileHeight_) : uint64_t(exrLinesPerChunk(compression));
        layout.tileWidth = uint64_t(tileWidth_);
        layout.tilesAcross = tiled_ ? (dataWidth + layout.tileWidth - 1) / layout.tileWidth : 0;
        for (auto i = h.channels().begin(); i != h.channels().end(); ++i) {
            const Imf::PixelType t = i.channel().type;
            layout.pixelBytes += t == Imf::HALF ? 2 : 4;
            layout.pxr24PixelBytes += t == Imf::HALF ? 2 : t == Imf::FLOAT ? 3 : 4;
        }
        chunks_ = ExrChunks(*source_, tableAt, chunks, layout);

        header_.kind = kExr;
        header_.form.width = uint32_t(width);
        header_.form.height = uint32_t(height);
        const bool half = type_ == Imf::HALF;
        header_.form.layout = {choice.model, half ? 16 : 32, half ? SampleKind::Half : SampleKind::Float};
        header_.exrCompression = compression;
        header_.tiled = tiled_;
    }

    // The library's view of pixels at `base`, `stride` bytes a row: file
    // pixel (column, row) at base's first pixel, the rest at their places
    // from it.
    Imf::FrameBuffer frameBuffer(uint8_t* base, size_t stride, int64_t row, int64_t column) const
    {
        const size_t sample = size_t(header_.form.layout.bytesPerSample());
        const size_t pixel = size_t(header_.form.layout.bytesPerPixel());
        Imf::FrameBuffer fb;
        for (size_t c = 0; c < channels_.size(); ++c) {
            // The origin, file pixel (0, 0), lies outside the pixels wherever
            // they do not start there; the library only adds coordinates
            // inside them.
            const uintptr_t origin = reinterpret_cast<uintptr_t>(base) + c * sample
                                     - uintptr_t(intptr_t(column) * intptr_t(pixel))
                                     - uintptr_t(intptr_t(row) * intptr_t(stride));
            fb.insert(channels_[c], Imf::Slice(type_, reinterpret_cast<char*>(origin), pixel, stride));
        }
        return fb;
    }

    // Worker `worker`'s handle, its frame buffer set to pixels at `base` for
    // file pixel (column, row). Called from that worker alone, inside
    // exrGuarded over its stream.
    Handle& handleFor(unsigned worker, uint8_t* base, size_t stride, int64_t row, int64_t column)
    {
        Handle& handle = handles_[worker];
        if (!handle.tiles && !handle.lines) {
            if (tiled_)
                handle.tiles = std::make_unique<Imf::TiledInputFile>(*handle.stream, 0);
            else
                handle.lines = std::make_unique<Imf::InputFile>(*handle.stream, 0);
            // Offsets the library found missing or out of the file.
            if (tiled_ ? !handle.tiles->isComplete() : !handle.lines->isComplete())
                failTruncated(kExr);
        }
        if (handle.frame != base || handle.frameStride != stride || handle.frameRow != row
            || handle.frameColumn != column) {
            const Imf::FrameBuffer fb = frameBuffer(base, stride, row, column);
            if (tiled_)
                handle.tiles->setFrameBuffer(fb);
            else
                handle.lines->setFrameBuffer(fb);
            handle.frame = base;
            handle.frameStride = stride;
            handle.frameRow = row;
            handle.frameColumn = column;
        }
        return handle;
    }

    // Tiles along a row of them at full resolution.
    int64_t fullTilesAcross() const { return (int64_t(data_.max.x) - data_.min.x + tileWidth_) / tileWidth_; }

    // The library is given no chunk that would leave pixels unwritten.
    void checkChunk(Handle& handle, uint64_t index)
    {
        if (!handle.scratch)
            handle.scratch = std::make_unique<ExrChunkScratch>();
        chunks_.check(*source_, index, *handle.scratch);
    }

    // Runs `work` on worker `worker`'s handle, its stream made first.
    void guarded(unsigned worker, const std::function<void()>& work)
    {
        Handle& handle = handles_[worker];
        if (!handle.stream)
            handle.stream = std::make_unique<ExrInputStream>(*source_);
        exrGuarded(handle.stream.get(), "its offset table or compressed data is invalid", work);
    }

    void openHandles()
    {
        if (handles_.empty())
            handles_.resize(std::max(coreCount(), 1u));
    }

    // Decodes the data window's rows first … last (file rows; first where a
    // chunk or a row of tiles starts) into pixels at `base`, `stride` bytes a
    // row, whose first row is file row `baseRow` and first column the
    // picture's. Pieces of about `pieceBytes` go to every core, each reading
    // whole chunks straight into the pixels.
    void decodeRows(uint8_t* base, size_t stride, int64_t baseRow, int first, int last, size_t pieceBytes)
    {
        openHandles();
        const int64_t rows = int64_t(last) - first + 1;
        const size_t pixel = size_t(header_.form.layout.bytesPerPixel());
        const size_t dataRowBytes = size_t(int64_t(data_.max.x) - data_.min.x + 1) * pixel;
        int64_t pieces = 0, pieceRows = 0, tilesAcross = 0, tilesAPiece = 0, firstTileRow = 0;
        if (tiled_) {
            // Runs of tiles along a row of them.
            const int64_t across = fullTilesAcross();
            const size_t tileBytes = size_t(tileWidth_) * size_t(tileHeight_) * pixel;
            tilesAPiece = std::clamp<int64_t>(int64_t(pieceBytes / std::max<size_t>(tileBytes, 1)), 1, across);
            tilesAcross = across;
            firstTileRow = (int64_t(first) - data_.min.y) / tileHeight_;
            const int64_t tileRows = (int64_t(last) - data_.min.y) / tileHeight_ - firstTileRow + 1;
            pieces = tileRows * ((across + tilesAPiece - 1) / tilesAPiece);
        } else {
            const int64_t lines = exrLinesPerChunk(header_.exrCompression);
            pieceRows = lines * std::max<int64_t>(1, int64_t(pieceBytes / std::max<size_t>(dataRowBytes * size_t(lines), 1)));
            pieces = (rows + pieceRows - 1) / pieceRows;
        }
        const unsigned threads = unsigned(std::min<int64_t>(coreCount(), pieces));
        parallelFor(pieces, threads, [&](int64_t piece, unsigned worker) {
            guarded(worker, [&] {
                Handle& handle = handleFor(worker, base, stride, baseRow, picture_.min.x);
                if (tiled_) {
                    const int64_t runs = (tilesAcross + tilesAPiece - 1) / tilesAPiece;
                    const int tileRow = int(firstTileRow + piece / runs);
                    const int x0 = int((piece % runs) * tilesAPiece);
                    const int x1 = int(std::min<int64_t>(tilesAcross, x0 + tilesAPiece) - 1);
                    for (int x = x0; x <= x1; ++x)
                        checkChunk(handle, uint64_t(tileRow) * uint64_t(tilesAcross) + uint64_t(x));
                    handle.tiles->readTiles(x0, x1, tileRow, tileRow);
                } else {
                    const int from = int(first + piece * pieceRows);
                    const int to = int(std::min<int64_t>(last, from + pieceRows - 1));
                    const int64_t lines = exrLinesPerChunk(header_.exrCompression);
                    for (int64_t c = (int64_t(from) - data_.min.y) / lines; c <= (int64_t(to) - data_.min.y) / lines; ++c)
                        checkChunk(handle, uint64_t(c));
                    handle.lines->readPixels(from, to);
                }
            });
        });
    }

    std::unique_ptr<ByteSource> source_;
    std::vector<std::string> channels_;
    Imf::PixelType type_ = Imf::HALF;
    Imath::Box2i data_, picture_;
    bool tiled_ = false;
    int tileWidth_ = 1, tileHeight_ = 1;
    ExrChunks chunks_;
    std::vector<Handle> handles_; // one per worker
};

// The tiles of a tiled EXR whose picture is its data window, each decoded
// by the handle of the worker that asks: a texture beyond the memory budget
// is read a few tiles at a time, with no copy. The file's tiles are the
// picture's, counted from the data window's corner.
class ExrTiles final : public TileReader {
public:
    explicit ExrTiles(ExrReader& reader) : reader_(reader) { reader_.openHandles(); }

    const RasterForm& form() const override { return reader_.header_.form; }
    uint32_t tileWidth() const override { return uint32_t(reader_.tileWidth_); }
    uint32_t tileHeight() const override { return uint32_t(reader_.tileHeight_); }

    void readTile(uint32_t column, uint32_t row, uint8_t* into, size_t stride, unsigned worker) override
    {
        worker %= unsigned(reader_.handles_.size());
        const int64_t x0 = int64_t(reader_.data_.min.x) + int64_t(column) * reader_.tileWidth_;
        const int64_t y0 = int64_t(reader_.data_.min.y) + int64_t(row) * reader_.tileHeight_;
        reader_.guarded(worker, [&] {
            ExrReader::Handle& handle = reader_.handleFor(worker, into, stride, y0, x0);
            reader_.checkChunk(handle, uint64_t(row) * uint64_t(reader_.fullTilesAcross()) + column);
            handle.tiles->readTile(int(column), int(row), 0);
        });
    }

private:
    ExrReader& reader_;
};

std::unique_ptr<TileReader> ExrReader::tiles()
{
    // A picture framed by a larger display window has tiles out of step with
    // its own: it goes through the rows.
    if (!tiled_ || picture_ != data_ || header_.form.width == 0 || header_.form.height == 0)
        return nullptr;
    checkPixelLimit(header_.form.width, header_.form.height);
    return std::make_unique<ExrTiles>(*this);
}

} // namespace

std::unique_ptr<ImageReader> openExr(std::unique_ptr<ByteSource> source)
{
    return std::make_unique<ExrReader>(std::move(source));
}

} // namespace gyrelle::imagefiles
