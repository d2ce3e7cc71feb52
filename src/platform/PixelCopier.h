#pragma once
// The projection loop's pixel move: copy(sx, sy, dx, dy) does exactly what
// dst.setPixel(dx, dy, src.pixel(sx, sy)) does (a source position outside
// gives black, a target position outside is ignored), but on the raw rows,
// through tables formed once per copier. copyRow does the same for a run of
// pixels along a target row, and is where 24-bit pictures take their fast
// path.
//
// The copier keeps pointers into both bitmaps' rows: neither may be resized
// or replaced while it is in use. copy() changes nothing but the target
// pixel, so several threads may call it at once when each writes its own
// range of columns starting at a multiple of columnsPerByte(dst) (pixels
// narrower than a byte share their bytes with their neighbours).
#include "platform/Bitmap.h"
#include "platform/BitmapRows.h"
#include "platform/PixelCodec.h"
#include "platform/PixelFormat.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace gyrelle {

class PixelCopier {
public:
    PixelCopier(const Bitmap& src, Bitmap& dst) : PixelCopier(BitmapRows::of(src), dst) {}

    // The source's pixels read from its rows where they lie (a file's pages).
    PixelCopier(const BitmapRows& source, Bitmap& dst)
        : src_(source.top), srcStride_(source.step), srcWidth_(uint32_t(source.form->width())),
          srcHeight_(uint32_t(source.form->height())), srcBits_(source.form->bitCount()), dst_(dst.row(0)),
          dstStride_(dst.stride()), dstWidth_(uint32_t(dst.width())), dstHeight_(uint32_t(dst.height())),
          dstBits_(dst.bitCount()), black_(pixfmt::PixelCodec(dst).encode(kBlack))
    {
        const Bitmap& src = *source.form;
        if (srcBits_ <= 16) {
            // Every stored source value is known in advance: map each straight
            // to the stored target value. Duplicate colour-table entries map to
            // the first, as the nearest-entry rule wants.
            mode_ = Mode::Table;
            const pixfmt::PixelCodec from(src), to(dst);
            table_.resize(size_t(1) << srcBits_);
            for (uint32_t raw = 0; raw < table_.size(); ++raw)
                table_[raw] = to.encode(from.decode(raw));
            return;
        }
        const bool srcPlain = srcBits_ == 24 || pixfmt::hasDefaultWideMasks(src);
        const bool dstPlain = dstBits_ == 24 || (dstBits_ == 32 && pixfmt::hasDefaultWideMasks(dst));
        if (srcPlain && dstPlain) {
            mode_ = srcBits_ == 24 && dstBits_ == 24 ? Mode::Copy24 : Mode::Plain;
            return;
        }
        mode_ = Mode::Wide;
        dstPlain_ = dstPlain;
        srcFields_ = srcPlain ? pixfmt::FieldFormat(0xFF0000u, 0x00FF00u, 0x0000FFu)
                              : pixfmt::FieldFormat(src.redMask(), src.greenMask(), src.blueMask());
        if (dstBits_ <= 8) {
            dstPalette_ = dst.colorTable();
        } else if (!dstPlain) {
            const pixfmt::FieldFormat f(dst.redMask(), dst.greenMask(), dst.blueMask());
            for (uint32_t v = 0; v < 256; ++v) {
                redLevel_[v] = pixfmt::nearestLevel(uint8_t(v), f.r.bits) << f.r.shift;
                greenLevel_[v] = pixfmt::nearestLevel(uint8_t(v), f.g.bits) << f.g.shift;
                blueLevel_[v] = pixfmt::nearestLevel(uint8_t(v), f.b.bits) << f.b.shift;
            }
        }
    }

    void copy(int32_t sx, int32_t sy, int32_t dx, int32_t dy) const
    {
        if (uint32_t(dx) >= dstWidth_ || uint32_t(dy) >= dstHeight_)
            return;
        uint8_t* drow = dst_ + size_t(dy) * dstStride_;
        if (uint32_t(sx) >= srcWidth_ || uint32_t(sy) >= srcHeight_) {
            pixfmt::writeRaw(drow, dx, dstBits_, black_);
            return;
        }
        const uint8_t* srow = src_ + ptrdiff_t(sy) * srcStride_;
        switch (mode_) {
        case Mode::Table:
            pixfmt::writeRaw(drow, dx, dstBits_, table_[pixfmt::readRaw(srow, sx, srcBits_)]);
            return;
        case Mode::Copy24: {
            const uint8_t* s = srow + size_t(sx) * 3;
            uint8_t* d = drow + size_t(dx) * 3;
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
            return;
        }
        case Mode::Plain:
            pixfmt::writeRaw(drow, dx, dstBits_, pixfmt::readRaw(srow, sx, srcBits_) & 0xFFFFFFu);
            return;
        case Mode::Wide: {
            const Color c = srcFields_.decode(pixfmt::readRaw(srow, sx, srcBits_));
            uint32_t v;
            if (dstBits_ <= 8)
                v = pixfmt::nearestIndex(dstPalette_, c);
            else if (dstPlain_)
                v = c;
            else
                v = redLevel_[red(c)] | greenLevel_[green(c)] | blueLevel_[blue(c)];
            pixfmt::writeRaw(drow, dx, dstBits_, v);
            return;
        }
        }
    }

    // The most pixels one copyRow takes.
    static constexpr int32_t kMaxRun = 64;

    // Target pixels (x0 + i, y) for i < count (at most kMaxRun, x0 ≥ 0), each
    // taking source pixel (columns[i], rows[i]).
    struct Run {
        int32_t y;
        int32_t x0;
        int32_t count;
        const int32_t* columns;
        const int32_t* rows;
    };

    // What copyRow carries from one call to the next; one per thread.
    struct RowState {
        const uint8_t* sources[2][kMaxRun]; // located source pixels (nullptr: black)
        uint8_t pixels[kMaxRun * 3];        // a run's bytes, put together before one store
        int filling = 0;                    // which half of sources the next run locates into
        int32_t pendingY = -1;              // the run located but not yet copied, if any
        int32_t pendingX0 = 0;
        int32_t pendingCount = 0;
    };

    // Leaves what copy() would leave pixel by pixel, once flush() has run.
    //
    // 24 to 24 bits goes in two steps: a run's source pixels are located and
    // asked for from memory now, and copied at the next call or at flush(), so
    // that whatever the caller computes for its next run covers the wait for
    // this run's pixels (a texture is read along a curve, which no hardware
    // prefetcher follows). Each run's bytes are put together in the state and
    // stored in one piece, and the same part two rows further down is asked
    // for meanwhile. Every pixel is still written once, so the order of the
    // stores changes nothing a reader of the finished target can see.
    void copyRow(const Run& run, RowState& state) const
    {
        if (mode_ != Mode::Copy24 || run.x0 < 0) {
            for (int32_t i = 0; i < run.count; ++i) copy(run.columns[i], run.rows[i], run.x0 + i, run.y);
            return;
        }
        if (uint32_t(run.y) >= dstHeight_) return; // the whole run lies outside the target
        const int64_t room = int64_t(dstWidth_) - run.x0;
        const int32_t inside = int32_t(room < 0 ? 0 : room < run.count ? room : run.count);
        if (inside == 0) return; // the run lies right of the target
        // Copies of the fields: a byte stored through a pointer could alias
        // them, and the compiler would fetch them again for every pixel.
        const uint8_t* const src = src_;
        const ptrdiff_t srcStride = srcStride_;
        const uint32_t srcWidth = srcWidth_, srcHeight = srcHeight_;
        if (uint32_t(run.y) + 2 < dstHeight_) {
            const uint8_t* ahead = dst_ + size_t(run.y + 2) * dstStride_ + size_t(run.x0) * 3;
            for (int32_t b = 0; b < inside * 3; b += 64) __builtin_prefetch(ahead + b, 1);
        }
        const uint8_t** from = state.sources[state.filling];
        for (int32_t i = 0; i < inside; ++i) {
            const int32_t column = run.columns[i], row = run.rows[i];
            if (uint32_t(column) < srcWidth && uint32_t(row) < srcHeight) {
                from[i] = src + ptrdiff_t(row) * srcStride + ptrdiff_t(column) * 3;
                __builtin_prefetch(from[i]);
            } else {
                from[i] = nullptr;
            }
        }
        flush(state);
        state.pendingY = run.y;
        state.pendingX0 = run.x0;
        state.pendingCount = inside;
        state.filling ^= 1;
    }

    // Copies the run copyRow holds back, if any.
    void flush(RowState& state) const
    {
        if (state.pendingY < 0) return;
        const uint8_t* const* from = state.sources[state.filling ^ 1];
        uint8_t* const line = state.pixels;
        for (int32_t i = 0; i < state.pendingCount; ++i) {
            uint8_t* d = line + size_t(i) * 3;
            if (const uint8_t* f = from[i]) {
                d[0] = f[0];
                d[1] = f[1];
                d[2] = f[2];
            } else {
                d[0] = d[1] = d[2] = 0;
            }
        }
        std::memcpy(dst_ + size_t(state.pendingY) * dstStride_ + size_t(state.pendingX0) * 3, line,
                    size_t(state.pendingCount) * 3);
        state.pendingY = -1;
    }

    // How many target columns share one byte of a row.
    static int columnsPerByte(const Bitmap& dst)
    {
        return dst.bitCount() == 1 ? 8 : dst.bitCount() == 4 ? 2 : 1;
    }

private:
    enum class Mode : uint8_t {
        Table,  // source of at most 16 bits: one lookup
        Copy24, // 24 to 24 bits: three bytes
        Plain,  // 24 or 32 bits with the usual masks on both sides
        Wide,   // 24 or 32 bits with other masks, or into a colour table
    };

    const uint8_t* src_; // row 0
    ptrdiff_t srcStride_; // from a row to the one below
    uint32_t srcWidth_, srcHeight_;
    int srcBits_;
    uint8_t* dst_;
    size_t dstStride_;
    uint32_t dstWidth_, dstHeight_;
    int dstBits_;
    uint32_t black_;
    Mode mode_ = Mode::Table;
    bool dstPlain_ = false;
    std::vector<uint32_t> table_;
    pixfmt::FieldFormat srcFields_;
    std::vector<Color> dstPalette_;
    std::array<uint32_t, 256> redLevel_{}, greenLevel_{}, blueLevel_{};
};

} // namespace gyrelle
