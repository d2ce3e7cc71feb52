/*
 * Projects a texture read tile by tile within a memory budget, either copying the pixels the
 * mapping names or filtering around them. Bands of rows are made one output tile at a time. For
 * each, threads mark the texture tiles it needs in TileRegion, TiledTexture has TileCache load
 * them and copies them into one contiguous window, and threads then make the pixels from that
 * window. Marking must be finished, and cover every pixel read later, before the window is built.
 * Region, cache and window are shared by a projection's output tiles, so the threads work inside
 * one tile, not on several.
 */
#include "render/TiledBands.h"

#include "platform/Exceptions.h"
#include "platform/ParallelFor.h"
#include "projection/FailingPixels.h"
#include "projection/ProjectionKernel.h"
#include "projection/SourceIndexer.h"
#include "projection/filters/FilterSampler.h"
#include "projection/filters/OutputTiles.h"
#include "projection/filters/SamplingMap.h"
#include "render/ExactBands.h"
#include "render/FilterableTexture.h"
#include "render/MemoryBudget.h"
#include "render/OutputBands.h"
#include "render/SampleTypeOf.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <unordered_map>
#include <vector>

namespace gyrelle::render {

using namespace imagefiles;

namespace {

// Reads past a pixel that the samplers' wide loads may make at a window's
// last pixel (a 3-channel pixel read as 16 bytes, its extra bytes dropped).
constexpr size_t kWindowPadding = 64;

// The bytes are not cleared, so whoever takes the buffer must write what it later reads. A failed
// allocation leaves as EOutOfMemory instead of std::bad_alloc.
std::unique_ptr<uint8_t[]> allocate(size_t bytes)
{
    try {
        return std::unique_ptr<uint8_t[]>(new uint8_t[bytes]);
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory();
    }
}

// Texture tiles decoded on demand and kept while there is room, the least
// recently used given up first; those the current output tile needs are
// never given up while it is made.
class TileCache {
public:
    // Tiles are kept in the held form's layout, whatever the reader delivers. The reader is
    // borrowed and must outlive the cache.
    TileCache(TileReader& reader, const RasterForm& held) : reader_(reader)
    {
        const RasterForm& own = reader.form();
        // When the layouts agree the reader decodes straight into the cached tile; otherwise each
        // tile passes through a raw buffer of the worker's own.
        convert_ = !(own.layout == held.layout);
        tileWidth_ = reader.tileWidth();
        tileHeight_ = reader.tileHeight();
        // Every tile takes the full tile width and height, edge tiles too, so that all buffers are
        // interchangeable: 256 × 256 pixels of 3 bytes give a stride of 768 and 196608 bytes.
        stride_ = size_t(tileWidth_) * size_t(held.layout.bytesPerPixel());
        bytes_ = stride_ * tileHeight_;
        rawStride_ = size_t(tileWidth_) * size_t(own.layout.bytesPerPixel());
        raw_.resize(coreCount());
    }

    size_t tileBytes() const { return bytes_; }
    size_t stride() const { return stride_; }

    // Makes the tiles resident, holding at most `room` bytes of tiles.
    void hold(const std::vector<uint32_t>& tiles, uint64_t room, uint64_t budget, uint64_t smallest)
    {
        // One tick a call. An entry whose used equals the clock belongs to this request and is
        // passed over when tiles are given up.
        ++clock_;
        // The tiles asked for must fit by themselves. The budget named in the error is raised by
        // the shortfall: 10 tiles of 1 MB with room for 8 ask for 2 MB more, or for the smallest
        // working budget if that is higher.
        if (uint64_t(tiles.size()) * bytes_ > room)
            throw EBudgetTooSmall(budget, std::max(smallest, budget + uint64_t(tiles.size()) * bytes_ - room));
        std::vector<uint32_t> missing;
        // The list must name no tile twice, since a repeated missing tile would be counted and
        // read twice; TileRegion::window lists each one once.
        for (const uint32_t t : tiles) {
            const auto it = resident_.find(t);
            if (it != resident_.end())
                it->second.used = clock_;
            else
                missing.push_back(t);
        }
        const uint64_t wanted = (uint64_t(resident_.size()) + missing.size()) * bytes_;
        if (wanted > room) {
            // Given up in a batch, down to three quarters of the room, so that
            // the ordering is paid once every few output tiles.
            std::vector<std::pair<uint64_t, uint32_t>> old;
            for (const auto& [index, entry] : resident_)
                if (entry.used != clock_)
                    old.emplace_back(entry.used, index);
            // With room for 100 tiles, 95 resident, 20 asked for and 10 of those missing, the
            // total would be 105. Keep is max(75, 20) = 75, so 30 of the 85 older tiles go and 75
            // remain once the missing ones are in.
            const uint64_t keep = std::max<uint64_t>(room / 4 * 3, uint64_t(tiles.size()) * bytes_) / bytes_;
            const uint64_t total = resident_.size() + missing.size();
            size_t drop = total > keep ? size_t(total - keep) : 0;
            // At least what brings the total within the room, rounded up to whole tiles, and at
            // most what there is to give up. Giving up everything old is enough in any case, as
            // the tiles asked for were found to fit.
            drop = std::min(std::max(drop, size_t((wanted - room + bytes_ - 1) / bytes_)), old.size());
            // Brings the least recently used to the front without sorting the rest; the pairs
            // compare by their clock value first.
            std::nth_element(old.begin(), old.begin() + ptrdiff_t(drop), old.end());
            for (size_t i = 0; i < drop; ++i) {
                auto it = resident_.find(old[i].second);
                // The buffer is handed on to a missing tile. New memory is allocated below only
                // once no spare is left, so the buffers together stay within the room.
                spare_.push_back(std::move(it->second.pixels));
                resident_.erase(it);
            }
        }
        std::vector<std::unique_ptr<uint8_t[]>> fresh(missing.size());
        for (auto& f : fresh) {
            if (!spare_.empty()) {
                f = std::move(spare_.back());
                spare_.pop_back();
            } else {
                f = allocate(bytes_);
            }
        }
        // Frees the buffers that found no new tile; they would otherwise take memory that the room
        // does not count.
        spare_.clear();
        const unsigned threads = std::min<unsigned>(coreCount(), unsigned(std::max<size_t>(missing.size(), 1)));
        // Workers write to their own fresh buffers and leave the map alone, which cannot take
        // inserts from several threads at once.
        parallelFor(int64_t(missing.size()), threads, [&](int64_t i, unsigned worker) {
            const uint32_t t = missing[size_t(i)];
            // Indexes run row by row: with 4 tiles across, tile 6 is column 2 of row 1.
            const uint32_t column = t % reader_.tilesAcross(), row = t / reader_.tilesAcross();
            if (!convert_) {
                reader_.readTile(column, row, fresh[size_t(i)].get(), stride_, worker);
                return;
            }
            // Made at the worker's first conversion and kept for later calls, so workers that
            // never convert cost no memory.
            if (!raw_[worker])
                raw_[worker] = allocate(rawStride_ * tileHeight_);
            reader_.readTile(column, row, raw_[worker].get(), rawStride_, worker);
            MakeFilterableRows(reader_.form(), raw_[worker].get(), rawStride_, fresh[size_t(i)].get(), stride_,
                               tileWidth_, tileHeight_);
        });
        // Entered only after the reading is over, so the map never lists a tile whose pixels are
        // still being decoded.
        for (size_t i = 0; i < missing.size(); ++i)
            resident_[missing[i]] = Entry{std::move(fresh[i]), clock_};
    }

    // For tiles named in the latest hold; at() throws for one that is not resident. The pointer
    // lasts until a later hold gives the tile up.
    const uint8_t* tile(uint32_t index) const { return resident_.at(index).pixels.get(); }

private:
    struct Entry {
        std::unique_ptr<uint8_t[]> pixels;
        // The clock value of the last hold that asked for this tile.
        uint64_t used = 0;
    };
    TileReader& reader_;
    bool convert_ = false;
    uint32_t tileWidth_ = 0, tileHeight_ = 0;
    size_t stride_ = 0, bytes_ = 0, rawStride_ = 0;
    uint64_t clock_ = 0;
    std::unordered_map<uint32_t, Entry> resident_;
    // Filled and emptied within one hold.
    std::vector<std::unique_ptr<uint8_t[]>> spare_;
    std::vector<std::unique_ptr<uint8_t[]>> raw_; // per worker, for tiles brought to the held form
};

// The texture tiles one output tile reads, marked from any thread, and the
// window they are copied into.
class TileRegion {
public:
    // The divisions round up, so a texture 1000 pixels wide in tiles of 256 has 4 tile columns.
    // across_ must stay declared before marks_ and columns_, whose sizes are computed from it.
    TileRegion(const RasterForm& held, uint32_t tileWidth, uint32_t tileHeight)
        : width_(int32_t(held.width)), rows_(int32_t(held.height)), tileWidth_(tileWidth), tileHeight_(tileHeight),
          across_((held.width + tileWidth - 1) / tileWidth),
          marks_(size_t(across_) * ((held.height + tileHeight - 1) / tileHeight), 0), columns_(across_, 0),
          fullRows_((held.height + tileHeight - 1) / tileHeight, 0)
    {
    }

    // A new output tile: nothing marked.
    void start()
    {
        // A slot counts as marked only while it equals the stamp, so raising the stamp unmarks
        // everything without clearing the arrays. The first stamp is 1, which makes the initial
        // zeros unmarked.
        ++stamp_;
        // First above last is the empty range that window() tests for. Call this while no thread
        // is marking.
        firstRow_.store(INT32_MAX);
        lastRow_.store(-1);
    }

    // Texture pixels: columns and rows inside the texture.
    void markPixel(int32_t column, int32_t row)
    {
        // In tiles of 256, pixel (300, 600) belongs to tile column 1, tile row 2. No bounds are
        // checked here, so the caller must clamp or test first.
        const uint32_t r = uint32_t(row) / tileHeight_, c = uint32_t(column) / tileWidth_;
        mark(marks_[size_t(r) * across_ + c]);
        mark(columns_[c]);
        rowSeen(int32_t(r), int32_t(r));
    }

    // Every pixel of texture rows first … last (clamped to the texture).
    void markRows(int32_t first, int32_t last)
    {
        first = std::max(first, 0);
        last = std::min(last, rows_ - 1);
        if (first > last)
            return;
        // Whole tile rows are marked in fullRows_ alone; window() then takes the full width and
        // needs no column marks for them.
        const int32_t r0 = first / int32_t(tileHeight_), r1 = last / int32_t(tileHeight_);
        for (int32_t r = r0; r <= r1; ++r)
            mark(fullRows_[size_t(r)]);
        rowSeen(r0, r1);
    }

    // The pixels a sampler may read around (x, y) within these distances,
    // on the sphere: past a pole whole rows, round the wrap column.
    void markAround(double x, double y, double reachX, double reachY)
    {
        // Rows beyond a pole fold back into the picture, and the range is taken wide enough for
        // that. With y = 2 and reach 5 it is −3 to 7, so rows 0 to 7 are marked; at y = 0.5 and
        // reach 3 the fold gives rows 0 to 3.
        const double lowY = std::floor(y - reachY), highY = std::floor(y + reachY);
        if (lowY < 0 || highY >= rows_) {
            // Across a pole the samples continue half a turn round.
            if (lowY < 0)
                markRows(0, int32_t(std::min<double>(std::max(highY, -lowY), rows_)));
            // The same at the lower edge: in 1000 rows, a range of 997 to 1002 folds back to 2000
            // − 2 − 1002 = 996. The outer max keeps the value within int32_t before the cast, and
            // markRows clamps the rest. With a long reach both branches may run.
            if (highY >= rows_)
                markRows(int32_t(std::max<double>(std::min(lowY, 2.0 * rows_ - 2 - highY), -1)), rows_ - 1);
            return;
        }
        const double lowX = std::floor(x - reachX), highX = std::floor(x + reachX);
        // A range as wide as the texture would meet itself round the wrap column, so it is marked
        // as whole rows.
        if (highX - lowX + 1 >= width_) {
            markRows(int32_t(lowY), int32_t(highY));
            return;
        }
        const int32_t r0 = int32_t(lowY) / int32_t(tileHeight_), r1 = int32_t(highY) / int32_t(tileHeight_);
        // Pixels first … first + count − 1 round the wrap column.
        const int64_t first = int64_t(lowX) - int64_t(width_) * int64_t(std::floor(lowX / width_));
        // With a width of 1000 and columns −3 to 4, first is 997 and last 1004; the part beyond
        // 999 comes back as columns 0 to 4 in the second call below.
        const int64_t last = first + int64_t(highX - lowX);
        auto markColumns = [&](int64_t from, int64_t to) {
            for (int64_t c = from / tileWidth_; c <= to / tileWidth_; ++c) {
                for (int32_t r = r0; r <= r1; ++r)
                    mark(marks_[size_t(r) * across_ + size_t(c)]);
                mark(columns_[size_t(c)]);
            }
        };
        if (last < width_) {
            markColumns(first, last);
        } else {
            markColumns(first, width_ - 1);
            markColumns(0, last - width_);
        }
        rowSeen(r0, r1);
    }

    // The marked tiles, and the window over them (its pixels not yet copied).
    struct Window {
        // The origin lies on a tile corner. The columns may run past the right edge and go on from
        // column 0, so originColumn + width can exceed the texture's width.
        int32_t originRow = 0, originColumn = 0;
        int32_t width = 0, rows = 0; // pixels
        std::vector<uint32_t> tiles;
        size_t stride() const { return size_t(width); }
    };

    Window window() const
    {
        Window w;
        // Read once the marking threads have finished. With nothing marked the window has no
        // tiles, width 0 and 0 rows.
        const int32_t r0 = firstRow_.load(), r1 = lastRow_.load();
        if (r1 < r0)
            return w;
        bool full = false;
        for (int32_t r = r0; r <= r1 && !full; ++r)
            full = fullRows_[size_t(r)] == stamp_;
        // Row by row and each tile once, as TileCache::hold needs. Unmarked tiles inside the
        // window are left out and their pixels there are never filled.
        for (int32_t r = r0; r <= r1; ++r) {
            const bool rowFull = fullRows_[size_t(r)] == stamp_;
            for (uint32_t c = 0; c < across_; ++c)
                if (rowFull || marks_[size_t(r) * across_ + c] == stamp_)
                    w.tiles.push_back(uint32_t(r) * across_ + c);
        }
        // The columns: all of them, or from the tile column after the
        // widest run of unmarked ones, round the wrap column.
        uint32_t bestGap = 0, gapEnd = 0;
        if (!full) {
            uint32_t run = 0;
            // Two laps, so that a run across the wrap column is seen whole. With columns 3 and 4
            // of 8 marked, the first lap finds 0 to 2, then the run from 5 round to 2 gives a gap
            // of 6 ending at 2; the window starts at 3 and takes 2 columns.
            for (uint32_t i = 0; i < 2 * across_; ++i) {
                const uint32_t c = i % across_;
                if (columns_[c] == stamp_) {
                    run = 0;
                    continue;
                }
                run = std::min(run + 1, across_);
                if (run > bestGap) {
                    bestGap = run;
                    gapEnd = c;
                }
            }
        }
        w.originRow = r0 * int32_t(tileHeight_);
        // The last tile row is cut at the texture's end, as its padding is not part of the window.
        w.rows = std::min(rows_, (r1 + 1) * int32_t(tileHeight_)) - w.originRow;
        // A gap of 0 means either that every column is marked or that a whole row is, since the
        // search was then skipped.
        if (bestGap == 0 || bestGap >= across_) {
            w.originColumn = 0;
            w.width = width_;
        } else {
            const uint32_t start = (gapEnd + 1) % across_;
            w.originColumn = int32_t(start * tileWidth_);
            int64_t pixels = 0;
            // Adds real widths, as the last tile column may be narrower: in a texture 1000 wide
            // with tiles of 256, columns 3 and 0 make 232 + 256 = 488 pixels.
            for (uint32_t k = 0; k < across_ - bestGap; ++k) {
                const uint32_t c = (start + k) % across_;
                pixels += std::min<int64_t>(tileWidth_, int64_t(width_) - int64_t(c) * tileWidth_);
            }
            w.width = int32_t(pixels);
        }
        return w;
    }

    uint32_t across() const { return across_; }
    uint32_t tileWidth() const { return tileWidth_; }
    uint32_t tileHeight() const { return tileHeight_; }

private:
    // Several threads may mark the same slot, so a plain store would be a data race. They all
    // store the same stamp, and it is read after the marking has ended, so relaxed order is
    // enough.
    void mark(uint32_t& slot) { std::atomic_ref<uint32_t>(slot).store(stamp_, std::memory_order_relaxed); }

    // Widens the range of tile rows. A failed exchange reloads seen, so a loop ends as soon as
    // another thread has stored a bound at least as wide; usually the first load already settles
    // it without a write.
    void rowSeen(int32_t r0, int32_t r1)
    {
        int32_t seen = firstRow_.load(std::memory_order_relaxed);
        while (r0 < seen && !firstRow_.compare_exchange_weak(seen, r0)) {
        }
        seen = lastRow_.load(std::memory_order_relaxed);
        while (r1 > seen && !lastRow_.compare_exchange_weak(seen, r1)) {
        }
    }

    int32_t width_, rows_;
    uint32_t tileWidth_, tileHeight_, across_;
    uint32_t stamp_ = 0;
    // One slot for each tile, each tile column and each tile row; a slot holds the stamp of the
    // output tile that last marked it.
    std::vector<uint32_t> marks_, columns_, fullRows_;
    std::atomic<int32_t> firstRow_{INT32_MAX}, lastRow_{-1};
};

// The cache, the region and the window's pixels, for one projection.
class TiledTexture {
public:
    // fixed is the part of the budget taken up outside this class; the window and the cached tiles
    // share what remains. smallest serves as the lower limit for the budget named in errors.
    TiledTexture(TileReader& reader, const RasterForm& held, uint64_t budget, uint64_t fixed, uint64_t smallest)
        : held_(held), cache_(reader, held), region_(held, reader.tileWidth(), reader.tileHeight()),
          budget_(budget), fixed_(fixed), smallest_(smallest)
    {
    }

    TileRegion& region() { return region_; }
    const RasterForm& form() const { return held_; }

    // The window over what the region marked, its pixels copied from the
    // cache's tiles.
    RasterView window(SampleType sample, int channels)
    {
        const TileRegion::Window w = region_.window();
        const size_t pixelBytes = size_t(held_.layout.bytesPerPixel());
        const size_t stride = size_t(w.width) * pixelBytes;
        const uint64_t windowBytes = uint64_t(stride) * uint64_t(std::max(w.rows, 0)) + kWindowPadding;
        const uint64_t tileBytes = uint64_t(w.tiles.size()) * cache_.tileBytes();
        // Tested before anything is given up or allocated. The window and the tiles it is copied
        // from are in memory together, so both count.
        if (fixed_ + windowBytes + tileBytes > budget_)
            throw EBudgetTooSmall(budget_, std::max(smallest_, fixed_ + windowBytes + tileBytes));
        // The window's memory is kept from tile to tile (fresh pages cost
        // their first touch), a quarter larger than asked when it grows,
        // where the budget allows.
        uint64_t capacity = capacity_;
        // With 8 MB held, a window of 9 MB is given 11.25, one of 3 MB uses the 8 as they are, and
        // one of 1 MB, under a quarter, shrinks it to 1.25.
        if (windowBytes > capacity_ || windowBytes < capacity_ / 4) {
            capacity = windowBytes + windowBytes / 4;
            if (fixed_ + capacity + tileBytes > budget_)
                capacity = windowBytes;
            // The old window goes before tiles are loaded and the new one is allocated, so the two
            // never exist together. Clearing capacity_ too keeps the pair in step if either of
            // those throws.
            pixels_.reset();
            capacity_ = 0;
        }
        cache_.hold(w.tiles, budget_ - fixed_ - capacity, budget_, smallest_);
        if (!pixels_) {
            pixels_ = allocate(capacity);
            capacity_ = capacity;
        }
        const int32_t textureWidth = int32_t(held_.width), textureRows = int32_t(held_.height);
        const uint32_t tileWidth = region_.tileWidth(), tileHeight = region_.tileHeight(), across = region_.across();
        uint8_t* base = pixels_.get();
        const unsigned threads = std::min<unsigned>(coreCount(), unsigned(std::max<size_t>(w.tiles.size(), 1)));
        parallelFor(int64_t(w.tiles.size()), threads, [&](int64_t i, unsigned) {
            const uint32_t t = w.tiles[size_t(i)];
            const int32_t x = int32_t((t % across) * tileWidth), y = int32_t((t / across) * tileHeight);
            // Tiles left of the origin lie past the wrap: with a width of 1000 and the origin at
            // column 768, the tile at x = 0 goes to 0 + 1000 − 768 = 232, right after the 232
            // pixels of the last column.
            const int32_t at = x >= w.originColumn ? x - w.originColumn : x + textureWidth - w.originColumn;
            // Pixels past the texture's edge are padding and stay behind, so that column 0
            // directly follows the last real column.
            const size_t bytes = size_t(std::min<int32_t>(int32_t(tileWidth), textureWidth - x)) * pixelBytes;
            const int32_t rows = std::min<int32_t>(int32_t(tileHeight), textureRows - y);
            const uint8_t* from = cache_.tile(t);
            uint8_t* to = base + size_t(y - w.originRow) * stride + size_t(at) * pixelBytes;
            for (int32_t r = 0; r < rows; ++r)
                std::memcpy(to + size_t(r) * stride, from + size_t(r) * cache_.stride(), bytes);
        });
        RasterView view{base, stride, textureWidth, textureRows, channels, sample};
        // The view has the whole texture's size, and the origin tells where the window lies in it,
        // so readers go on using texture coordinates. Its pixels last until the next call of
        // window().
        view.originRow = w.originRow;
        view.originColumn = w.originColumn;
        return view;
    }

private:
    RasterForm held_;
    TileCache cache_;
    TileRegion region_;
    uint64_t budget_, fixed_, smallest_;
    std::unique_ptr<uint8_t[]> pixels_;
    uint64_t capacity_ = 0;
};

TiledGeometry geometryOf(const TileReader& tiles, const RasterForm& held, int64_t outputWidth, int64_t outputRows,
                         size_t madeRowBytes, size_t writtenRowBytes, const RowWriter& writer, bool exact,
                         FilterKind filter)
{
    return MakeTiledGeometry(held, tiles.tileWidth(), tiles.tileHeight(), outputWidth, outputRows, madeRowBytes,
                             writtenRowBytes, writer.rowMultiple(), writer.workingBytes(), exact, filter);
}

// Copies one output tile's pixels, `Size` bytes each, from the window: the
// texture pixel the mapping named, black outside the texture.
template <size_t Size>
void copyFromWindow(const RasterView& window, const int32_t* columns, const int32_t* rows, int32_t count,
                    const uint8_t* black, uint8_t* out)
{
    const uint32_t width = uint32_t(window.width), height = uint32_t(window.rows);
    for (int32_t i = 0; i < count; ++i) {
        // As unsigned, a negative index becomes huge (−1 is 4294967295), so one comparison rejects
        // both sides.
        const uint32_t column = uint32_t(columns[i]), row = uint32_t(rows[i]);
        const uint8_t* from = column < width && row < height
                                  ? window.row(int32_t(row)) + window.column(int32_t(column)) * Size
                                  : black;
        std::memcpy(out + size_t(i) * Size, from, Size);
    }
}

using WindowCopy = void (*)(const RasterView&, const int32_t*, const int32_t*, int32_t, const uint8_t*, uint8_t*);

WindowCopy windowCopyFor(int bytesPerPixel)
{
    // The sizes that 1 to 4 channels of 1, 2 or 4 bytes can make. A fixed size lets memcpy compile
    // to a few moves.
    switch (bytesPerPixel) {
    case 1: return copyFromWindow<1>;
    case 2: return copyFromWindow<2>;
    case 3: return copyFromWindow<3>;
    case 4: return copyFromWindow<4>;
    case 6: return copyFromWindow<6>;
    case 8: return copyFromWindow<8>;
    case 12: return copyFromWindow<12>;
    case 16: return copyFromWindow<16>;
    }
    throw Exception("unexpected pixel size " + std::to_string(bytesPerPixel));
}

// Refuses a budget below the smallest that always works, before the work.
void checkBudget(uint64_t budget, uint64_t smallest)
{
    if (budget < smallest)
        throw EBudgetTooSmall(budget, smallest);
}

} // namespace

bool TilesHoldOnlyFiniteSamples(TileReader& tiles)
{
    const RasterForm& form = tiles.form();
    const SampleType sample = SampleTypeOf(form.layout);
    // Integer samples have no NaN or infinity, so no tile is read for them.
    if (sample != SampleType::F32 && sample != SampleType::F16)
        return true;
    const size_t stride = size_t(tiles.tileWidth()) * size_t(form.layout.bytesPerPixel());
    const unsigned threads = coreCount();
    std::vector<std::unique_ptr<uint8_t[]>> scratch(threads);
    // One sample that is not finite settles the answer, and tiles not yet begun are then skipped.
    // The flag guards no other data, so relaxed order will do.
    std::atomic<bool> seen{false};
    const int64_t count = int64_t(tiles.tilesAcross()) * tiles.tilesDown();
    parallelFor(count, threads, [&](int64_t t, unsigned worker) {
        if (seen.load(std::memory_order_relaxed))
            return;
        if (!scratch[worker])
            scratch[worker] = allocate(stride * tiles.tileHeight());
        const uint32_t column = uint32_t(t % tiles.tilesAcross()), row = uint32_t(t / tiles.tilesAcross());
        tiles.readTile(column, row, scratch[worker].get(), stride, worker);
        // The tile's pixels within the picture; what lies past it is not
        // the picture's.
        const RasterView tile{scratch[worker].get(), stride,
                              int32_t(std::min(tiles.tileWidth(), form.width - column * tiles.tileWidth())),
                              int32_t(std::min(tiles.tileHeight(), form.height - row * tiles.tileHeight())),
                              form.layout.channels(), sample};
        if (!HoldsOnlyFiniteSamples(tile, 1))
            seen.store(true, std::memory_order_relaxed);
    });
    return !seen.load();
}

// Copies pixel bytes without blending them: the upper rows take the texture pixel the mapping
// names, the rows below the mapping's height take the texture's own row. Budget and faults are
// dealt with before WriteInBands starts, so neither refusal comes after part of the output has
// been written.
void ProjectTiledExactBands(const MappingSetup& setup, TileReader& tiles, uint64_t budget, const RasterForm& outputForm,
                            RowWriter& writer, const ProgressReport& progress)
{
    const RasterForm& form = tiles.form();
    const int32_t width = setup.geometry.width;
    const int32_t height = setup.geometry.height;
    const uint32_t rowsOut = form.height;
    // With a mapping height of 600 on a texture of 1000 rows, rows 0 to 599 are mapped and 600 to
    // 999 copied; a negative height counts as 0, and a larger one stops at the texture's last row.
    const int32_t mapped = int32_t(std::min<int64_t>(std::max(height, 0), rowsOut));

    const TiledGeometry g = geometryOf(tiles, form, width, rowsOut, form.rowBytes(), outputForm.rowBytes(), writer,
                                       true, FilterKind::Nearest);
    const uint64_t smallest = SmallestTiledBudget(g);
    checkBudget(budget, smallest);

    // Faults first, as from a whole texture: none of them reads a pixel.
    if (!noPixelCanFail(setup))
        for (int32_t x = 0; x < width; ++x)
            raiseFirstFaultInRows(setup, x, 0, height);

    TiledTexture texture(tiles, form, budget, TiledFixedBytes(g), smallest);
    const std::vector<uint8_t> black = BlackPixel(form);
    const WindowCopy copy = windowCopyFor(form.layout.bytesPerPixel());
    IndexPlan plan(setup, 0, mapped, IndexStage::Fastest);
    const std::vector<ColumnTerms> columnTerms = ColumnTermsTable(setup, coreCount());
    if (!columnTerms.empty()) plan.shareColumnTerms(&columnTerms);
    const unsigned threads = coreCount();
    // Made at a worker's first run and used again for later output tiles, with new columns set
    // each time.
    std::vector<std::unique_ptr<SourceIndexer>> indexers(threads);
    const size_t rowBytes = form.rowBytes();
    const size_t pixelBytes = size_t(form.layout.bytesPerPixel());
    const SampleType sample = SampleTypeOf(form.layout);
    // One output tile's sources, kept from the marking to the copy.
    std::vector<int32_t> sourceColumns(size_t(kOutputTile) * kOutputTile), sourceRows(sourceColumns.size());
    constexpr int32_t kRun = SourceIndexer::kMaxColumns;

    // Two passes, with the window built between them. band points at row bandY0 of the output,
    // while the other coordinates count from the output's first row and column.
    auto mapTile = [&](uint8_t* band, uint32_t bandY0, int32_t y0, int32_t y1, int32_t x0, int32_t x1) {
        TileRegion& region = texture.region();
        region.start();
        const int32_t runs = (x1 - x0 + kRun - 1) / kRun;
        parallelFor(runs, threads, [&](int64_t run, unsigned worker) {
            if (!indexers[worker])
                indexers[worker] = std::make_unique<SourceIndexer>(plan);
            SourceIndexer& indexer = *indexers[worker];
            const int32_t c0 = x0 + int32_t(run) * kRun, c1 = std::min(x1, c0 + kRun);
            indexer.setColumns(c0, c1);
            for (int32_t y = y0; y < y1; ++y) {
                const SourceRow s = indexer.indexRow(y);
                // Rows are kOutputTile apart even in a narrower tile at the right edge, and the
                // copy below uses the same spacing. Runs cover separate columns, so the workers
                // write to separate places.
                const size_t at = size_t(y - y0) * kOutputTile + size_t(c0 - x0);
                std::memcpy(&sourceColumns[at], s.column, size_t(s.count) * sizeof(int32_t));
                std::memcpy(&sourceRows[at], s.row, size_t(s.count) * sizeof(int32_t));
                for (int32_t i = 0; i < s.count; ++i)
                    if (uint32_t(s.column[i]) < form.width && uint32_t(s.row[i]) < form.height)
                        region.markPixel(s.column[i], s.row[i]);
            }
        });
        const RasterView window = texture.window(sample, form.layout.channels());
        parallelFor(y1 - y0, threads, [&](int64_t i, unsigned) {
            const size_t at = size_t(i) * kOutputTile;
            copy(window, &sourceColumns[at], &sourceRows[at], x1 - x0, black.data(),
                 band + size_t(y0 + int32_t(i) - int32_t(bandY0)) * rowBytes + size_t(x0) * pixelBytes);
        });
    };
    // Rows from H down are the texture's own, a tile row at a time.
    auto copyRows = [&](uint8_t* band, uint32_t bandY0, int32_t y0, int32_t y1) {
        for (int32_t y = y0; y < y1;) {
            // Stops at the next tile row, so that one row of tiles is enough at a time: with tiles
            // 256 high, rows 300 to 699 are done as 300 to 511, then 512 to 699.
            const int32_t end = std::min<int32_t>(y1, (y / int32_t(tiles.tileHeight()) + 1) * int32_t(tiles.tileHeight()));
            texture.region().start();
            texture.region().markRows(y, end - 1);
            const RasterView window = texture.window(sample, form.layout.channels());
            // markRows makes the window full width with its origin at column 0, so a texture row
            // lies in one piece and can be copied at once.
            for (int32_t r = y; r < end; ++r)
                std::memcpy(band + size_t(r - int32_t(bandY0)) * rowBytes, window.row(r), rowBytes);
            y = end;
        }
    };

    auto makeBand = [&](uint8_t* out, uint32_t y0, uint32_t count) {
        const int32_t end = int32_t(y0 + count);
        for (int32_t y = int32_t(y0); y < end; y += kOutputTile) {
            const int32_t rowsEnd = std::min(end, y + kOutputTile);
            // Where mapped falls inside an output tile the rows are split: with mapped = 600, rows
            // 512 to 767 are mapped up to 599 and copied from 600.
            const int32_t turnedEnd = std::min(rowsEnd, mapped);
            if (y < turnedEnd)
                for (int32_t x = 0; x < width; x += kOutputTile)
                    mapTile(out, y0, y, turnedEnd, x, std::min(width, x + kOutputTile));
            if (std::max(y, mapped) < rowsEnd)
                copyRows(out, y0, std::max(y, mapped), rowsEnd);
        }
    };

    PercentReporter percent(progress, mapped);
    // Progress counts mapped rows and stops at the last of them: with 600 mapped rows out of 1000,
    // any count from 600 on is reported as 599.
    auto tell = [&](uint32_t rowsDone) { percent.done(int32_t(std::min<int64_t>(rowsDone, mapped - 1))); };
    tell(0);
    WriteInBands(form, outputForm, uint32_t(TiledBandRows(g)), writer, makeBand, tell);
}

// Resamples the whole output through the chosen filter. The work is done in the held form, to
// which the cache brings each tile, and WriteInBands receives rows in that layout along with the
// output's form.
void ProjectTiledFilteredBands(const MappingSetup& setup, TileReader& tiles, bool allFinite, FilterKind filter,
                               OutputSize size, uint64_t budget, const RasterForm& outputForm, RowWriter& writer,
                               const ProgressReport& progress)
{
    // Nearest does no arithmetic on samples, so it keeps the texture's own layout and the tiles
    // need no conversion.
    const RasterForm held = filter == FilterKind::Nearest ? tiles.form() : FilterableForm(tiles.form());
    RasterForm filtered = held;
    filtered.width = uint32_t(size.width);
    filtered.height = uint32_t(size.height);
    const size_t rowBytes = filtered.rowBytes();
    const int32_t rows = size.height;
    // An output without rows ends here: the budget is not checked and nothing is handed to the
    // writer.
    if (rows < 1)
        return;
    const TiledGeometry g = geometryOf(tiles, held, size.width, size.height, rowBytes, outputForm.rowBytes(), writer,
                                       false, filter);
    const uint64_t smallest = SmallestTiledBudget(g);
    checkBudget(budget, smallest);

    TiledTexture texture(tiles, held, budget, TiledFixedBytes(g), smallest);
    const SamplingMap mapping(setup, SkyGrid{int32_t(held.width), int32_t(held.height)},
                              SkyGrid{size.width, size.height});
    const bool footprints = filter != FilterKind::Nearest
                            && AveragesOverFootprints(filter, mapping.texture(), mapping.output());
    const double reach = FilterReach(filter);
    const SampleType sample = SampleTypeOf(held.layout);
    const int channels = held.layout.channels();
    const size_t pixelBytes = size_t(held.layout.bytesPerPixel());
    const unsigned threads = coreCount();
    const int32_t textureWidth = int32_t(held.width), textureRows = int32_t(held.height);
    constexpr int32_t kSlice = 16;

    auto makeTile = [&](uint8_t* band, uint32_t bandY0, uint32_t bandRows, int32_t y0, int32_t y1, int32_t x0,
                        int32_t x1) {
        TileRegion& region = texture.region();
        region.start();
        // Rounded up: 250 rows make 16 slices, the last one of 10 rows.
        const int64_t slices = (int64_t(y1 - y0) + kSlice - 1) / kSlice;
        // This pass must mark at least what FilterRows will read. Window pixels of unmarked tiles
        // hold leftovers from an earlier output tile or were never written, and would show up in
        // the picture.
        parallelFor(slices, threads, [&](int64_t slice, unsigned) {
            double tx[kTileColumns], ty[kTileColumns];
            Footprint f[kTileColumns];
            const int32_t first = y0 + int32_t(slice) * kSlice, last = std::min(y1, first + kSlice);
            for (int32_t y = first; y < last; ++y)
                for (int32_t c0 = x0; c0 < x1; c0 += kTileColumns) {
                    const int32_t count = std::min(kTileColumns, x1 - c0);
                    mapping.mapColumns(y, c0, count, tx, ty, footprints ? f : nullptr);
                    for (int32_t i = 0; i < count; ++i) {
                        if (filter == FilterKind::Nearest) {
                            // The pixel under the centre, as the nearest sampler clamps it.
                            region.markPixel(std::clamp(int32_t(tx[i]), 0, textureWidth - 1),
                                             std::clamp(int32_t(ty[i]), 0, textureRows - 1));
                            continue;
                        }
                        // Half the size of the box around the parallelogram spanned by (ax, ay)
                        // and (bx, by): ax = 3 and bx = −1 give ex = 2. With a filter reach of 2,
                        // columns up to 4 away on either side are marked.
                        const double ex = footprints ? 0.5 * (std::fabs(f[i].ax) + std::fabs(f[i].bx)) : 0.0;
                        const double ey = footprints ? 0.5 * (std::fabs(f[i].ay) + std::fabs(f[i].by)) : 0.0;
                        region.markAround(tx[i], ty[i], ex + reach, ey + reach);
                    }
                }
        });
        RasterView view = texture.window(sample, channels);
        view.allFinite = allFinite;
        // The target begins at this tile's first column within the band, and its last two values
        // give the band's first row and that column, so FilterRows can be called with rows of the
        // whole output.
        const RasterTarget target{band + size_t(x0) * pixelBytes, rowBytes, x1 - x0, int32_t(bandRows), channels,
                                  sample, int32_t(bandY0), x0};
        // Slices cover separate rows, so the threads write to separate parts of the band while
        // sharing the window for reading.
        parallelFor(slices, threads, [&](int64_t slice, unsigned) {
            const int32_t first = y0 + int32_t(slice) * kSlice;
            FilterRows(mapping, view, filter, target, first, std::min(y1, first + kSlice));
        });
    };

    auto makeBand = [&](uint8_t* out, uint32_t y0, uint32_t count) {
        const int32_t end = int32_t(y0 + count);
        // The tiles are made in turn, not in parallel, as each one restarts the shared region and
        // refills the shared window. Tiles cut off by the band's end or the right edge are
        // smaller.
        for (int32_t y = int32_t(y0); y < end; y += kOutputTile)
            for (int32_t x = 0; x < size.width; x += kOutputTile)
                makeTile(out, y0, count, y, std::min(end, y + kOutputTile), x, std::min(size.width, x + kOutputTile));
    };

    PercentReporter percent(progress, rows);
    auto tell = [&](uint32_t rowsDone) { percent.done(int32_t(rowsDone)); };
    tell(0);
    WriteInBands(filtered, outputForm, uint32_t(TiledBandRows(g)), writer, makeBand, tell);
}

} // namespace gyrelle::render
