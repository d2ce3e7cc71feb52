#pragma once
// A texture stored in strips (PNG, JPEG, a striped TIFF), copied once into a
// temporary file of tiles so that a projection larger than memory can read
// it a few tiles at a time.
//
// The file holds the decoded pixels as they are, uncompressed: tile (c, r) of
// 256 × 256 pixels at offset (r × tiles across + c) × tile bytes, edge tiles
// padded. It is made in the folder given (by default the output's), under a
// fresh name watched by platform/InterruptedSaves.h until it is open, then
// removed at once: it lives only as long as its descriptor, so nothing is
// left behind however the process ends (an exception, Ctrl-C, SIGKILL).
#include "imagefiles/ImageReader.h"
#include "imagefiles/TileReader.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace gyrelle::render {

class TemporaryTiles final : public imagefiles::TileReader {
public:
    static constexpr uint32_t kTileSide = 256;

    // Bytes the copy of a picture of `form` takes on disk.
    static uint64_t bytesFor(const imagefiles::RasterForm& form);

    // Reads every row of `reader` (ImageReader::readRows) into a new
    // temporary file in `folder`. A folder without room for it is refused
    // before anything is read; a write that fails part-way (the disk filled
    // by someone else) raises an error naming the folder.
    TemporaryTiles(imagefiles::ImageReader& reader, const std::string& folder);
    ~TemporaryTiles() override;
    TemporaryTiles(const TemporaryTiles&) = delete;
    TemporaryTiles& operator=(const TemporaryTiles&) = delete;

    const imagefiles::RasterForm& form() const override { return form_; }
    uint32_t tileWidth() const override { return kTileSide; }
    uint32_t tileHeight() const override { return kTileSide; }
    void readTile(uint32_t column, uint32_t row, uint8_t* into, size_t stride, unsigned worker) override;

    // Whether every sample is finite (float and half samples looked at on
    // the way in).
    bool allFinite() const { return allFinite_; }

private:
    imagefiles::RasterForm form_;
    std::string folder_;
    int fd_ = -1;
    size_t tileBytes_ = 0;
    bool allFinite_ = true;
};

// The folder a temporary copy goes to for an output named `outputName`:
// `chosen` when given, else the output's own folder.
std::string TemporaryFolderFor(const std::string& outputName, const std::string& chosen);

} // namespace gyrelle::render
