#pragma once
// EXR files made by OpenEXR itself, in forms this program's writer does not
// make (named layers, odd channels, mixed types, windows, several parts), to
// read back.
#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfMultiPartOutputFile.h>
#include <ImfOutputFile.h>
#include <ImfOutputPart.h>
#include <ImfPartType.h>
#include <ImfTiledOutputFile.h>
#include <Imath/half.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace gyrelle::imagefiles::testing {

struct ExrChannel {
    std::string name;
    Imf::PixelType type;
    std::vector<float> values; // one per pixel of the data window, rows top first
};

struct ExrFixture {
    int width = 4, height = 3;
    std::vector<ExrChannel> channels;
    Imf::Compression compression = Imf::ZIP_COMPRESSION;
    bool tiled = false;
    int tileSide = 2;
    // Tiled: lower levels too, each written with the full level's samples.
    Imf::LevelMode levels = Imf::ONE_LEVEL;
    // The data window inside (or around) a display window of width × height
    // at (0, 0); by default the same.
    Imath::Box2i dataWindow{Imath::V2i(0, 0), Imath::V2i(-1, -1)};
};

namespace detail {

// The channels' samples in their own types, and a frame buffer over them.
struct ExrSamples {
    std::vector<std::vector<uint8_t>> buffers;
    Imf::FrameBuffer frameBuffer;

    ExrSamples(const std::vector<ExrChannel>& channels, const Imath::Box2i& window)
    {
        const int w = window.max.x - window.min.x + 1;
        for (const ExrChannel& c : channels) {
            const size_t bytes = c.type == Imf::HALF ? 2 : 4;
            std::vector<uint8_t> b(c.values.size() * bytes);
            for (size_t i = 0; i < c.values.size(); ++i) {
                if (c.type == Imf::HALF) {
                    const uint16_t h = Imath::half(c.values[i]).bits();
                    std::memcpy(&b[2 * i], &h, 2);
                } else if (c.type == Imf::FLOAT) {
                    std::memcpy(&b[4 * i], &c.values[i], 4);
                } else {
                    const uint32_t u = uint32_t(c.values[i]);
                    std::memcpy(&b[4 * i], &u, 4);
                }
            }
            buffers.push_back(std::move(b));
            char* origin = reinterpret_cast<char*>(buffers.back().data()) - (window.min.x + window.min.y * w) * long(bytes);
            frameBuffer.insert(c.name, Imf::Slice(c.type, origin, bytes, bytes * size_t(w)));
        }
    }
};

inline Imf::Header ExrHeader(const ExrFixture& f)
{
    const Imath::Box2i display(Imath::V2i(0, 0), Imath::V2i(f.width - 1, f.height - 1));
    const Imath::Box2i data = f.dataWindow.isEmpty() ? display : f.dataWindow;
    Imf::Header h(display, data);
    h.compression() = f.compression;
    for (const ExrChannel& c : f.channels)
        h.channels().insert(c.name, Imf::Channel(c.type));
    if (f.tiled)
        h.setTileDescription(Imf::TileDescription(f.tileSide, f.tileSide, f.levels));
    return h;
}

} // namespace detail

inline void WriteExrWithOpenExr(const std::string& name, const ExrFixture& f)
{
    const Imf::Header h = detail::ExrHeader(f);
    detail::ExrSamples samples(f.channels, h.dataWindow());
    const int rows = h.dataWindow().max.y - h.dataWindow().min.y + 1;
    if (f.tiled) {
        Imf::TiledOutputFile out(name.c_str(), h, 0);
        out.setFrameBuffer(samples.frameBuffer);
        for (int ly = 0; ly < out.numYLevels(); ++ly)
            for (int lx = 0; lx < out.numXLevels(); ++lx)
                if (f.levels == Imf::RIPMAP_LEVELS || lx == ly)
                    out.writeTiles(0, out.numXTiles(lx) - 1, 0, out.numYTiles(ly) - 1, lx, ly);
    } else {
        Imf::OutputFile out(name.c_str(), h, 0);
        out.setFrameBuffer(samples.frameBuffer);
        out.writePixels(rows);
    }
}

// Several parts, each a scan-line picture of its own channels, named.
inline void WriteMultiPartExr(const std::string& name, const std::vector<std::pair<std::string, ExrFixture>>& parts)
{
    std::vector<Imf::Header> headers;
    for (const auto& [partName, f] : parts) {
        Imf::Header h = detail::ExrHeader(f);
        h.setName(partName);
        h.setType(Imf::SCANLINEIMAGE);
        headers.push_back(h);
    }
    Imf::MultiPartOutputFile out(name.c_str(), headers.data(), int(headers.size()));
    for (size_t p = 0; p < parts.size(); ++p) {
        Imf::OutputPart part(out, int(p));
        detail::ExrSamples samples(parts[p].second.channels, headers[p].dataWindow());
        part.setFrameBuffer(samples.frameBuffer);
        part.writePixels(parts[p].second.height);
    }
}

// Values of one channel over w × h pixels, distinct and past 0 … 1 both ways.
inline std::vector<float> ExrRamp(int w, int h, float start, float step = 0.25f)
{
    std::vector<float> v(size_t(w) * size_t(h));
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = start + step * float(i) * (i % 2 ? -1.0f : 1.0f);
    return v;
}

} // namespace gyrelle::imagefiles::testing
