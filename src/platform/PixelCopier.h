#pragma once
// The projection loop's pixel move: copy(sx, sy, dx, dy) does exactly what
// dst.setPixel(dx, dy, src.pixel(sx, sy)) does (a source position outside
// gives black, a target position outside is ignored), but on the raw rows,
// through tables formed once per copier.
//
// The copier keeps pointers into both bitmaps' rows: neither may be resized
// or replaced while it is in use. copy() changes nothing but the target
// pixel, so several threads may call it at once when each writes its own
// range of columns starting at a multiple of columnsPerByte(dst) (pixels
// narrower than a byte share their bytes with their neighbours).
#include "platform/Bitmap.h"
#include "platform/PixelCodec.h"
#include "platform/PixelFormat.h"

#include <array>
#include <cstdint>
#include <vector>

namespace gyrelle {

class PixelCopier {
public:
    PixelCopier(const Bitmap& src, Bitmap& dst)
        : src_(src.row(0)), srcStride_(src.stride()), srcWidth_(uint32_t(src.width())),
          srcHeight_(uint32_t(src.height())), srcBits_(src.bitCount()), dst_(dst.row(0)),
          dstStride_(dst.stride()), dstWidth_(uint32_t(dst.width())), dstHeight_(uint32_t(dst.height())),
          dstBits_(dst.bitCount()), black_(pixfmt::PixelCodec(dst).encode(kBlack))
    {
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
        const uint8_t* srow = src_ + size_t(sy) * srcStride_;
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

    const uint8_t* src_;
    size_t srcStride_;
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
