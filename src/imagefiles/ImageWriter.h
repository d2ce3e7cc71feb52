#pragma once
// Writing PNG, JPEG, TIFF and OpenEXR files from rows handed over as they are made,
// top row first, so that the picture is never whole in memory on the way
// out. The file is written atomically (platform/AtomicFile.h): a failed or
// interrupted save leaves the old file as it was.
#include "imagefiles/ImageForm.h"
#include "imagefiles/Raster.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace gyrelle {
class FileSink;
class FileReplacement;
}

namespace gyrelle::imagefiles {

// How hard to compress. Unset values take each format's default: PNG deflate
// by ISA-L's level 1 (FastDeflate.h), JPEG quality 75, TIFF deflate as
// PNG's (zstd 9, JPEG 75).
struct WriteSettings {
    std::optional<int> level;                      // PNG 0 … 9, TIFF deflate 0 … 12, zstd 1 … 19
    std::optional<int> quality;                    // JPEG, TIFF jpeg: 1 … 100
    std::optional<TiffCompression> tiffCompression; // TIFF: the scheme
    bool bigTiff = false;                          // TIFF: BigTIFF even when a classic file would do
    std::optional<ExrCompression> exrCompression;  // EXR: the scheme (default ZIP)
    bool exrTiled = false;                         // EXR: tiles of 64 × 64 in place of scan lines
    ColourDescription colour;                      // written as far as the kind holds it (colourHeldBy)
    unsigned threads = 0;                          // 0: one per core
    std::optional<SkyFrame> skyFrame;              // FITS: the frame its WCS names
};

// "--compression" as the user writes it for a file of `kind`: a deflate level
// for PNG ("0" … "9"), a quality for JPEG ("1" … "100"), a scheme for TIFF
// with an optional level or quality after ":" ("deflate", "deflate:9",
// "zstd:12", "jpeg:90", "lzw", "packbits", "none"), a scheme for EXR ("none",
// "rle", "zips", "zip", "piz", "pxr24", "b44", "b44a", "dwaa", "dwab"). std::invalid_argument
// with a sentence saying what is expected otherwise.
WriteSettings parseCompression(FileKind kind, const std::string& text);

class RowWriter {
public:
    virtual ~RowWriter() = default;
    // `count` rows of form.rowBytes() bytes each, `stride` apart, in the
    // raster's own representation (machine-order samples, narrow samples one
    // per byte). Rows come in order; the writer keeps none of them.
    virtual void writeRows(const uint8_t* rows, size_t stride, uint32_t count) = 0;
    // Rows per call the writer takes most cheaply (a TIFF strip's): a caller
    // that makes rows in bands makes them a multiple of this.
    virtual uint32_t rowMultiple() const { return 1; }
    // Memory the writer holds beside the rows it is given that grows with
    // the picture's width (an EXR library's chunk buffers): what a memory
    // budget must leave it.
    virtual uint64_t workingBytes() const { return 0; }
    // After the last row: completes the file.
    virtual void finish() = 0;
};

// Whether a file of `kind` can hold pictures of this form as they are; a
// refusal names what it cannot hold ("PNG holds no floating-point samples").
// Empty when it can.
std::string unwritableReason(FileKind kind, const RasterForm& form);

// The form a picture takes in a file of `kind`: itself where the format holds
// it; else, for JPEG, 8-bit grey or RGB (palette expanded, alpha dropped,
// 16 bits rounded to 8); for EXR, which holds only half and float samples,
// half for 8 bits and less (which it holds exactly, every level apart) and
// float for 16 bits (which half cannot keep apart), levels scaled to 0 … 1
// and a palette expanded to RGB or RGBA (a PNG's transparent colour is not
// kept); for TIFF, float for half samples. Raises EInvalidGraphic with
// unwritableReason when even that cannot be (floating-point samples in PNG
// or JPEG).
RasterForm writableForm(FileKind kind, const RasterForm& form);

// Writes `fileName` atomically: `produce` hands its rows to the writer it is
// given, all of them, top first. The form must be writable as it is.
void writeImageFile(const std::string& fileName, FileKind kind, const RasterForm& form,
                    const WriteSettings& settings, const std::function<void(RowWriter&)>& produce);

// The same into a file opened earlier, before the work that makes the rows,
// so that a target that cannot be written was known then.
void writeImageFile(FileReplacement& file, FileKind kind, const RasterForm& form,
                    const WriteSettings& settings, const std::function<void(RowWriter&)>& produce);

// A whole raster.
void writeImageFile(const std::string& fileName, const Raster& raster, const WriteSettings& settings = {});

// A writer on a sink, for callers that manage the file themselves. A form
// whose samples the file holds in another kind (unsigned into EXR, half into
// TIFF) is converted row by row as writableForm says.
std::unique_ptr<RowWriter> startWriting(FileKind kind, FileSink& sink, const RasterForm& form,
                                        const WriteSettings& settings);

} // namespace gyrelle::imagefiles
