#include "render/FormRoutes.h"

#include "imagefiles/Raster.h"
#include "platform/Exceptions.h"
#include "platform/ParallelFor.h"
#include "platform/PictureBudget.h"
#include "projection/filters/FilterSampler.h"
#include "projection/forms/FormMapping.h"
#include "render/BandSize.h"
#include "render/ExactBands.h"
#include "render/FilterableTexture.h"
#include "render/ImageFile.h"
#include "render/OutputBands.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

namespace gyrelle::render {

using namespace imagefiles;

int32_t CubeOutput::faceSize(int32_t textureWidth) const
{
    return size.value_or(std::max(1, textureWidth / 4));
}

std::vector<std::string> CubeFileNames(const std::string& outputName, const CubeOutput& cube)
{
    if (cube.layout != CubeLayout::Separate)
        return {outputName};
    const size_t slash = outputName.find_last_of('/');
    size_t dot = outputName.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        dot = outputName.size();
    std::vector<std::string> names;
    for (const std::string_view face : cube.preset.faceNames)
        names.push_back(outputName.substr(0, dot) + "-" + std::string(face) + outputName.substr(dot));
    return names;
}

namespace {

// One file: cells of cellSize × cellSize, each a picture of the sky or empty.
struct Sheet {
    std::string fileName;
    CellCount cells{1, 1};
    int32_t cellSize = 0;
    std::vector<const PixelDirections*> pictures; // by cell, row by row; nullptr: empty
    const DomeFramePicture* dome = nullptr;       // pixels outside its circle show no sky

    int32_t width() const { return cells.across * cellSize; }
    int32_t height() const { return cells.down * cellSize; }
};

SampleType sampleTypeOf(const PixelLayout& l)
{
    if (l.kind == SampleKind::Float)
        return SampleType::F32;
    return l.bitsPerSample == 16 ? SampleType::U16 : SampleType::U8;
}

// A bitmap texture (BMP) as 8-bit RGB, the form the filters blend it in.
Raster rasterOfPicture(const Picture& picture)
{
    if (!picture.hasBitmap())
        throw EInvalidGraphic("a cube map or dome frame needs a bitmap or raster texture, not an icon or a metafile");
    const Bitmap& b = picture.bitmap();
    RasterForm form;
    form.width = uint32_t(b.width());
    form.height = uint32_t(b.height());
    form.layout = {ColourModel::Rgb, 8, SampleKind::Unsigned};
    Raster raster = Raster::uninitialised(form);
    for (int32_t y = 0; y < b.height(); ++y) {
        uint8_t* out = raster.row(uint32_t(y));
        if (b.bitCount() == 24) {
            const uint8_t* in = b.row(y);
            for (int32_t x = 0; x < b.width(); ++x) {
                out[3 * x] = in[3 * x + 2];
                out[3 * x + 1] = in[3 * x + 1];
                out[3 * x + 2] = in[3 * x];
            }
        } else {
            for (int32_t x = 0; x < b.width(); ++x) {
                const Color c = b.pixel(x, y);
                out[3 * x] = red(c);
                out[3 * x + 1] = green(c);
                out[3 * x + 2] = blue(c);
            }
        }
    }
    return raster;
}

// Rows handed to a BMP output, kept whole until saved: BMP has no writer
// that takes rows as they come.
class BitmapRows final : public RowWriter {
public:
    BitmapRows(int32_t width, int32_t height, bool grey)
        : bitmap_(Bitmap::filled(width, height, 24, kBlack)), grey_(grey) {}
    void writeRows(const uint8_t* rows, size_t stride, uint32_t count) override
    {
        for (uint32_t i = 0; i < count; ++i, ++y_) {
            const uint8_t* in = rows + i * stride;
            uint8_t* out = bitmap_.row(y_);
            for (int32_t x = 0; x < bitmap_.width(); ++x) {
                const uint8_t* p = grey_ ? in + x : in + 3 * x;
                out[3 * x] = grey_ ? p[0] : p[2];
                out[3 * x + 1] = grey_ ? p[0] : p[1];
                out[3 * x + 2] = p[0];
            }
        }
    }
    void finish() override {}
    Picture picture() const
    {
        Picture p;
        p.setBitmap(bitmap_);
        return p;
    }

private:
    Bitmap bitmap_;
    bool grey_;
    int32_t y_ = 0;
};

ColourModel withAlpha(ColourModel m)
{
    return m == ColourModel::Grey ? ColourModel::GreyAlpha : m == ColourModel::Rgb ? ColourModel::Rgba : m;
}

void putOpaqueAlpha(uint8_t* at, SampleType type)
{
    switch (type) {
    case SampleType::U8: *at = 0xFF; break;
    case SampleType::U16: {
        const uint16_t one = 0xFFFF;
        std::memcpy(at, &one, 2);
        break;
    }
    case SampleType::F32: {
        const float one = 1.0f;
        std::memcpy(at, &one, 4);
        break;
    }
    }
}

} // namespace

void ProjectForm(TextureSource& source, const OutputTarget& target, const Projection& projection,
                 const std::function<WriteSettings(const RasterForm&)>& settingsFor)
{
    checkPixelLimit(uint64_t(source.width()), uint64_t(source.height()));

    // The pictures and the files they go to.
    std::vector<std::unique_ptr<PixelDirections>> pictures;
    std::vector<Sheet> sheets;
    const DomeFramePicture* dome = nullptr;
    if (projection.cube) {
        const CubeOutput& cube = *projection.cube;
        const int32_t n = cube.faceSize(source.width());
        if (n < 1)
            throw Exception("a cube face must be at least 1 pixel wide, not " + std::to_string(n));
        for (const CubeFace face : kCubeFaces)
            pictures.push_back(std::make_unique<CubeFacePicture>(cube.frame(), face, n));
        const std::vector<std::string> names = CubeFileNames(target.fileName, cube);
        const CellCount cells = CubeLayoutCells(cube.layout);
        if (int64_t(cells.across) * n > std::numeric_limits<int32_t>::max()
            || int64_t(cells.down) * n > std::numeric_limits<int32_t>::max())
            throw Exception("cube faces of " + std::to_string(n) + " pixels make an image wider or higher than "
                            "2147483647 pixels in the " + std::string(CubeLayoutName(cube.layout)) + " layout");
        if (cube.layout == CubeLayout::Separate) {
            for (size_t f = 0; f < 6; ++f)
                sheets.push_back({names[f], {1, 1}, n, {pictures[f].get()}, nullptr});
        } else {
            Sheet sheet{names[0], cells, n, {}, nullptr};
            for (int32_t row = 0; row < cells.down; ++row)
                for (int32_t column = 0; column < cells.across; ++column) {
                    const std::optional<CubeFace> face = CubeLayoutFace(cube.layout, column, row);
                    sheet.pictures.push_back(face ? pictures[size_t(*face)].get() : nullptr);
                }
            sheets.push_back(std::move(sheet));
        }
    } else {
        const DomeView& view = projection.dome->view;
        if (view.size < 1)
            throw Exception("a dome frame must be at least 1 pixel wide, not " + std::to_string(view.size));
        auto frame = std::make_unique<DomeFramePicture>(view);
        dome = frame.get();
        sheets.push_back({target.fileName, {1, 1}, view.size, {frame.get()}, dome});
        pictures.push_back(std::move(frame));
    }
    for (const Sheet& sheet : sheets)
        checkOutputPixelLimit(uint64_t(sheet.width()), uint64_t(sheet.height()));

    // The forms: the texture's (nearest) or the one it is blended in; a dome
    // frame into a file that holds alpha gets alpha, transparent outside
    // its circle.
    const bool bitmapOutput = familyOf(target.fileName) == PictureFamily::Bitmap;
    const std::optional<FileKind> kind = fileKindOf(target.fileName);
    const bool rasterTexture = source.family() == PictureFamily::Raster;
    const RasterForm header = rasterTexture ? source.header().form : RasterForm{};
    const bool addsAlpha = dome && !bitmapOutput && kind != FileKind::Jpeg;
    const bool blends = projection.filter != FilterKind::Nearest || addsAlpha || !rasterTexture;
    RasterForm textureForm = header;
    if (!rasterTexture)
        textureForm.layout = {ColourModel::Rgb, 8, SampleKind::Unsigned};
    else if (blends)
        textureForm = FilterableForm(header);
    RasterForm madeForm = textureForm;
    const bool expands = addsAlpha && !hasAlpha(textureForm.layout.model);
    if (expands)
        madeForm.layout.model = withAlpha(textureForm.layout.model);
    // A BMP holds 8-bit colour: the form a JPEG would take, then widened to RGB.
    const FileKind writtenKind = bitmapOutput ? FileKind::Jpeg : *kind;
    std::vector<RasterForm> writtenForms;
    for (const Sheet& sheet : sheets) {
        RasterForm made = madeForm;
        made.width = uint32_t(sheet.width());
        made.height = uint32_t(sheet.height());
        writtenForms.push_back(writableForm(writtenKind, made));
    }
    std::vector<std::unique_ptr<FileReplacement>> files;
    for (const Sheet& sheet : sheets)
        files.push_back(OpenImageFile(sheet.fileName));

    // The pixels, once.
    Raster texture = rasterTexture ? source.readRaster() : rasterOfPicture(source.readPicture());
    if (rasterTexture && blends)
        texture = FilterableTexture(std::move(texture));
    const MappingSetup setup = projection.mappingFor(int32_t(texture.width()));
    const PixelLayout& layout = texture.layout();
    const unsigned threads = coreCount();
    RasterView view{texture.row(0), texture.stride(), int32_t(texture.width()), int32_t(texture.height()),
                    layout.channels(), sampleTypeOf(layout)};
    if (projection.filter != FilterKind::Nearest)
        view.allFinite = HoldsOnlyFiniteSamples(view, threads);
    const DirectionMap directions(setup, SkyGrid{view.width, view.rows});

    const size_t texturePixel = view.pixelBytes();
    const size_t madePixel = size_t(madeForm.layout.bytesPerPixel());
    // What no sky shows: transparent where there is alpha, else black.
    const std::vector<uint8_t> background =
        hasAlpha(madeForm.layout.model) ? std::vector<uint8_t>(madePixel, 0) : BlackPixel(madeForm);

    int64_t allRows = 0;
    for (const Sheet& sheet : sheets) allRows += sheet.height();
    PercentReporter percent(projection.progress, int32_t(std::min<int64_t>(allRows, std::numeric_limits<int32_t>::max())));
    percent.done(0);
    int64_t rowsBefore = 0;

    for (size_t s = 0; s < sheets.size(); ++s) {
        const Sheet& sheet = sheets[s];
        RasterForm made = madeForm;
        made.width = uint32_t(sheet.width());
        made.height = uint32_t(sheet.height());
        const size_t rowBytes = made.rowBytes();
        const size_t sampledRowBytes = size_t(sheet.width()) * texturePixel;
        const int32_t n = sheet.cellSize;

        auto makeBand = [&](uint8_t* out, uint32_t first, uint32_t count) {
            const int32_t y0 = int32_t(first), end = int32_t(first + count);
            std::vector<uint8_t> scratch;
            uint8_t* sampled = out;
            size_t stride = rowBytes;
            if (expands) {
                scratch.resize(size_t(count) * sampledRowBytes);
                sampled = scratch.data();
                stride = sampledRowBytes;
            }
            // Slices of rows within one row of cells, times the cells across.
            std::vector<std::pair<int32_t, int32_t>> slices;
            for (int32_t y = y0; y < end;) {
                const int32_t next = std::min({end, y + kFilteredSliceRows, (y / n + 1) * n});
                slices.push_back({y, next});
                y = next;
            }
            const int32_t across = sheet.cells.across;
            parallelFor(int64_t(slices.size()) * across, threads, [&](int64_t item, unsigned) {
                const auto [sy0, sy1] = slices[size_t(item / across)];
                const int32_t column = int32_t(item % across), row = sy0 / n;
                const size_t pixelBytes = expands ? texturePixel : madePixel;
                uint8_t* corner = sampled + size_t(sy0 - y0) * stride + size_t(column) * size_t(n) * pixelBytes;
                const PixelDirections* picture = sheet.pictures[size_t(row * across + column)];
                if (!picture) {
                    for (int32_t y = sy0; y < sy1; ++y)
                        for (int32_t x = 0; x < n; ++x)
                            std::memcpy(corner + size_t(y - sy0) * stride + size_t(x) * madePixel, background.data(),
                                        madePixel);
                    return;
                }
                const RasterTarget cell{corner, stride, n, sy1 - sy0, view.channels, view.sample, sy0 - row * n};
                FilterRows(FormMapping(*picture, directions), view, projection.filter, cell, sy0 - row * n,
                           sy1 - row * n);
            });
            if (!sheet.dome)
                return;
            // Outside the circle: no sky. With alpha added, the samples inside
            // move over and become opaque.
            const size_t alphaAt = size_t(view.channels) * sampleBytes(view.sample);
            for (int32_t y = y0; y < end; ++y) {
                int32_t inFirst, inEnd;
                sheet.dome->insideColumns(y, inFirst, inEnd);
                uint8_t* outRow = out + size_t(y - y0) * rowBytes;
                if (expands) {
                    const uint8_t* in = sampled + size_t(y - y0) * stride;
                    for (int32_t x = inFirst; x < inEnd; ++x) {
                        std::memcpy(outRow + size_t(x) * madePixel, in + size_t(x) * texturePixel, texturePixel);
                        putOpaqueAlpha(outRow + size_t(x) * madePixel + alphaAt, view.sample);
                    }
                }
                for (int32_t x = 0; x < sheet.width(); ++x)
                    if (x < inFirst || x >= inEnd)
                        std::memcpy(outRow + size_t(x) * madePixel, background.data(), madePixel);
            }
        };
        auto done = [&](uint32_t rows) {
            percent.done(int32_t(std::min<int64_t>(rowsBefore + rows, std::numeric_limits<int32_t>::max())));
        };
        const uint32_t bandRows = BandRows(BandWork::Filtered, rowBytes);
        if (bitmapOutput) {
            BitmapRows rows(sheet.width(), sheet.height(), writtenForms[s].layout.model == ColourModel::Grey);
            WriteInBands(made, writtenForms[s], bandRows, rows, makeBand, done);
            SaveImageFile(rows.picture(), *files[s], target.settings);
        } else {
            writeImageFile(*files[s], *kind, writtenForms[s], settingsFor(writtenForms[s]), [&](RowWriter& writer) {
                WriteInBands(made, writtenForms[s], bandRows, writer, makeBand, done);
            });
        }
        rowsBefore += sheet.height();
    }
}

} // namespace gyrelle::render
