/*
 * Plans, samples and writes cube faces, a dome frame or a flat sky from one sky texture or from a
 * cube map. Both routes first settle what needs no pixels: sizes, the pictures and their cells on
 * each sheet, the sample forms, and then the opened files. After that the pixels are read and go
 * through one shared band loop, which asks a callback to sample each cell. Sheets, written forms
 * and files are parallel vectors, so an index has to mean the same output in all three.
 */
#include "render/FormRoutes.h"

#include "imagefiles/Raster.h"
#include "platform/Exceptions.h"
#include "platform/HalfFloat.h"
#include "platform/ParallelFor.h"
#include "platform/PictureBudget.h"
#include "projection/filters/FilterSampler.h"
#include "projection/filters/OutputTiles.h"
#include "projection/forms/CubeTexture.h"
#include "projection/forms/FormMapping.h"
#include "render/BandSize.h"
#include "render/ExactBands.h"
#include "render/FilterableTexture.h"
#include "render/ImageFile.h"
#include "render/OutputBands.h"
#include "render/SampleTypeOf.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

namespace gyrelle::render {

using namespace imagefiles;

int32_t CubeOutput::faceSize(int32_t textureWidth) const
{
    // Without a chosen size a face is a quarter of the texture's width: 4096 gives 1024, and a
    // texture under 4 pixels wide still gives 1. A chosen size passes unclamped; formPictures
    // refuses it below 1.
    return size.value_or(std::max(1, textureWidth / 4));
}

std::vector<std::string> CubeTextureFileNames(const std::string& textureName, const CubeTextureInput& cube)
{
    if (cube.layout != CubeLayout::Separate)
        return {textureName};
    const size_t slash = textureName.find_last_of('/');
    size_t dot = textureName.rfind('.');
    // A dot before the last slash belongs to a folder: `maps.v2/sky` has no extension, so the face
    // name goes at the very end.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        dot = textureName.size();
    std::string stem = textureName.substr(0, dot);
    // The given name may be that of one of the faces: with a face named `front`, `sky-front.png`
    // gives the stem `sky`, from which the other names are built. A name without such a suffix is
    // itself the stem.
    for (const std::string_view face : cube.preset.faceNames) {
        std::string suffix = "-";
        suffix += face;
        // The strict comparison keeps a name that is nothing but the suffix, which would otherwise
        // leave an empty stem.
        if (stem.size() > suffix.size() && stem.compare(stem.size() - suffix.size(), suffix.size(), suffix) == 0) {
            stem.resize(stem.size() - suffix.size());
            break;
        }
    }
    CubeOutput names;
    names.preset = cube.preset;
    return CubeFileNames(stem + textureName.substr(dot), names);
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
    // The names keep the preset's order, and formPictures pairs name f with face f, so the preset
    // has to list them in the order of kCubeFaces.
    for (const std::string_view face : cube.preset.faceNames)
        names.push_back(outputName.substr(0, dot) + "-" + std::string(face) + outputName.substr(dot));
    return names;
}

namespace {

// One file: cells of cellWidth × cellHeight, each a picture of the sky or empty.
struct Sheet {
    std::string fileName;
    CellCount cells{1, 1};
    int32_t cellWidth = 0, cellHeight = 0;
    std::vector<const PixelDirections*> pictures; // by cell, row by row; nullptr: empty
    const DomeFramePicture* dome = nullptr;       // pixels outside its circle show no sky

    // Multiplied in 32 bits: formPictures has tested the product in 64 bits for cube sheets, and
    // the other sheets are a single cell.
    int32_t width() const { return cells.across * cellWidth; }
    int32_t height() const { return cells.down * cellHeight; }
};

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
        // The raster starts uninitialised, so both branches have to write all three bytes of each
        // pixel. 24-bit rows are read directly, their blue, green, red order reversed; other
        // depths go through pixel().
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
    // y_ runs on from call to call, so the rows have to come from top to bottom, each once, and no
    // more of them than the bitmap is high.
    void writeRows(const uint8_t* rows, size_t stride, uint32_t count) override
    {
        for (uint32_t i = 0; i < count; ++i, ++y_) {
            const uint8_t* in = rows + i * stride;
            uint8_t* out = bitmap_.row(y_);
            for (int32_t x = 0; x < bitmap_.width(); ++x) {
                // A grey row has one byte a pixel, which goes into all three channels. An RGB
                // pixel is reversed into blue, green, red; p[0] serves as red or as grey.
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

// Opaque is the top of the range in an integer type but 1.0 in a float type. The value is copied
// with memcpy because `at` is a plain byte address that need not be aligned for the sample.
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
    case SampleType::F16: {
        const uint16_t one = floatToHalf(1.0f);
        std::memcpy(at, &one, 2);
        break;
    }
    }
}


// The pictures of a cube or dome output and the files they go to.
struct Pictures {
    // The sheets and `dome` hold plain pointers to these objects. Each is allocated by itself, so
    // the pointers stay good when the vector grows or the struct is moved.
    std::vector<std::unique_ptr<PixelDirections>> owned;
    std::vector<Sheet> sheets;
    const DomeFramePicture* dome = nullptr;
};

// Plans the output without touching a pixel: a cube choice comes before a dome, and with neither
// the output is an equirectangular sky. `textureWidth` only sets default sizes, so a cube map
// texture with faces of N passes 4N and by default gets faces of N back.
Pictures formPictures(const Projection& projection, const std::string& outputName, int32_t textureWidth)
{
    Pictures out;
    if (projection.cube) {
        const CubeOutput& cube = *projection.cube;
        const int32_t n = cube.faceSize(textureWidth);
        if (n < 1)
            throw Exception("a cube face must be at least 1 pixel wide, not " + std::to_string(n));
        // owned[f] is later looked up by a face's enum value, so kCubeFaces has to run in that
        // order.
        for (const CubeFace face : kCubeFaces)
            out.owned.push_back(std::make_unique<CubeFacePicture>(cube.frame(), face, n));
        const std::vector<std::string> names = CubeFileNames(outputName, cube);
        const CellCount cells = CubeLayoutCells(cube.layout);
        // Tested in 64 bits before a sheet multiplies in 32: with four cells across, faces of
        // 600000000 pixels would need a width of 2400000000.
        if (int64_t(cells.across) * n > std::numeric_limits<int32_t>::max()
            || int64_t(cells.down) * n > std::numeric_limits<int32_t>::max())
            throw Exception("cube faces of " + std::to_string(n) + " pixels make an image wider or higher than "
                            "2147483647 pixels in the " + std::string(CubeLayoutName(cube.layout)) + " layout");
        if (cube.layout == CubeLayout::Separate) {
            for (size_t f = 0; f < 6; ++f)
                out.sheets.push_back({names[f], {1, 1}, n, n, {out.owned[f].get()}, nullptr});
        } else {
            Sheet sheet{names[0], cells, n, n, {}, nullptr};
            for (int32_t row = 0; row < cells.down; ++row)
                for (int32_t column = 0; column < cells.across; ++column) {
                    const std::optional<CubeFace> face = CubeLayoutFace(cube.layout, column, row);
                    sheet.pictures.push_back(face ? out.owned[size_t(*face)].get() : nullptr);
                }
            out.sheets.push_back(std::move(sheet));
        }
    } else if (projection.dome) {
        const DomeView& view = projection.dome->view;
        if (view.size < 1)
            throw Exception("a dome frame must be at least 1 pixel wide, not " + std::to_string(view.size));
        // The plain pointer is taken before the frame moves into `owned`; the move passes on
        // ownership and leaves the object where it is.
        auto frame = std::make_unique<DomeFramePicture>(view);
        out.dome = frame.get();
        out.sheets.push_back({outputName, {1, 1}, view.size, view.size, {frame.get()}, out.dome});
        out.owned.push_back(std::move(frame));
    } else {
        const OutputSize size = projection.size.value_or(DefaultOutputSize(textureWidth));
        auto grid = std::make_unique<EquirectPicture>(SkyGrid{size.width, size.height});
        out.sheets.push_back({outputName, {1, 1}, size.width, size.height, {grid.get()}, nullptr});
        out.owned.push_back(std::move(grid));
    }
    for (const Sheet& sheet : out.sheets)
        checkOutputPixelLimit(uint64_t(sheet.width()), uint64_t(sheet.height()));
    return out;
}

// The forms of a form route: the texture's as read (nearest) or as blended,
// the one made (a dome frame into a file that holds alpha gets alpha,
// transparent outside its circle), and each file's.
struct Forms {
    bool blends = false;
    bool expands = false;
    // `texture` is the layout the sampler reads and writes, `made` the layout of a finished band;
    // they differ only when `expands` is set.
    RasterForm texture, made;
    std::vector<RasterForm> written;
};

Forms formsOf(const RasterForm& header, bool rasterTexture, const Projection& projection, const Pictures& pictures,
              const std::string& outputName)
{
    Forms f;
    const bool bitmapOutput = familyOf(outputName) == PictureFamily::Bitmap;
    const std::optional<FileKind> kind = fileKindOf(outputName);
    const bool addsAlpha = pictures.dome && !bitmapOutput && kind != FileKind::Jpeg;
    // Nearest can copy samples untouched, but not when alpha has to be added: withAlpha changes
    // only Grey and Rgb, so the texture is first brought to its filterable form. A bitmap texture
    // counts as blended too, as rasterOfPicture makes RGB of it.
    f.blends = projection.filter != FilterKind::Nearest || addsAlpha || !rasterTexture;
    f.texture = header;
    if (!rasterTexture)
        f.texture.layout = {ColourModel::Rgb, 8, SampleKind::Unsigned};
    else if (f.blends)
        f.texture = FilterableForm(header);
    f.made = f.texture;
    // An 8-bit RGB texture for a dome frame with alpha is sampled at 3 bytes a pixel and made at
    // 4. A texture that has alpha already is sampled straight into the made form.
    f.expands = addsAlpha && !hasAlpha(f.texture.layout.model);
    if (f.expands)
        f.made.layout.model = withAlpha(f.texture.layout.model);
    // A BMP holds 8-bit colour: the form a JPEG would take, then widened to RGB.
    const FileKind writtenKind = bitmapOutput ? FileKind::Jpeg : *kind;
    for (const Sheet& sheet : pictures.sheets) {
        RasterForm made = f.made;
        made.width = uint32_t(sheet.width());
        made.height = uint32_t(sheet.height());
        f.written.push_back(writableForm(writtenKind, made));
    }
    return f;
}

// The view borrows the raster's memory, so the raster has to stay alive and unassigned while the
// view is used.
RasterView viewOf(const Raster& r)
{
    const PixelLayout& l = r.layout();
    return {r.row(0), r.stride(), int32_t(r.width()), int32_t(r.height()), l.channels(), SampleTypeOf(l)};
}

// Fills rows y0 … y1 − 1 of one cell (its own rows) from its picture.
using FillCell = std::function<void(const PixelDirections& picture, const RasterTarget& cell, int32_t y0, int32_t y1)>;

// Makes every sheet in bands and writes it: the work shared by the form routes.
void makeSheets(const Pictures& pictures, const Forms& forms, const SampleType sample, int channels,
                const std::vector<std::unique_ptr<FileReplacement>>& files, const std::string& outputName,
                const Projection& projection, const SettingsFor& settingsFor, const FillCell& fill)
{
    // For each sheet WriteInBands asks makeBand for a run of rows. makeBand splits the run into
    // slices that keep within one row of cells, has `fill` sample them on the cores, and then
    // finishes the edge of a dome frame.
    const bool bitmapOutput = familyOf(outputName) == PictureFamily::Bitmap;
    const std::optional<FileKind> kind = fileKindOf(outputName);
    const unsigned threads = coreCount();
    const size_t texturePixel = size_t(forms.texture.layout.bytesPerPixel());
    const size_t madePixel = size_t(forms.made.layout.bytesPerPixel());
    // What no sky shows: transparent where there is alpha, else black.
    const std::vector<uint8_t> background =
        hasAlpha(forms.made.layout.model) ? std::vector<uint8_t>(madePixel, 0) : BlackPixel(forms.made);

    int64_t allRows = 0;
    for (const Sheet& sheet : pictures.sheets) allRows += sheet.height();
    PercentReporter percent(projection.progress, int32_t(std::min<int64_t>(allRows, std::numeric_limits<int32_t>::max())));
    percent.done(0);
    int64_t rowsBefore = 0;

    for (size_t s = 0; s < pictures.sheets.size(); ++s) {
        const Sheet& sheet = pictures.sheets[s];
        RasterForm made = forms.made;
        made.width = uint32_t(sheet.width());
        made.height = uint32_t(sheet.height());
        const size_t rowBytes = made.rowBytes();
        const size_t sampledRowBytes = size_t(sheet.width()) * texturePixel;
        const int32_t cw = sheet.cellWidth, ch = sheet.cellHeight;

        auto makeBand = [&](uint8_t* out, uint32_t first, uint32_t count) {
            const int32_t y0 = int32_t(first), end = int32_t(first + count);
            std::vector<uint8_t> scratch;
            uint8_t* sampled = out;
            size_t stride = rowBytes;
            // Pixels without alpha are narrower than the output's, so they are sampled into a
            // buffer of their own: for 1000 pixels of 8-bit RGB, rows of 3000 bytes there and 4000
            // in `out`.
            if (forms.expands) {
                scratch.resize(size_t(count) * sampledRowBytes);
                sampled = scratch.data();
                stride = sampledRowBytes;
            }
            // Slices of rows within one row of cells, times the cells across.
            std::vector<std::pair<int32_t, int32_t>> slices;
            // A slice stops at the end of the band, after kFilteredSliceRows or at the next row of
            // cells, whichever comes first. With cells 100 high, one that starts at row 90 ends by
            // row 100, so an item below needs just one picture.
            for (int32_t y = y0; y < end;) {
                const int32_t next = std::min({end, y + kFilteredSliceRows, (y / ch + 1) * ch});
                slices.push_back({y, next});
                y = next;
            }
            const int32_t across = sheet.cells.across;
            const size_t pixelBytes = forms.expands ? texturePixel : madePixel;
            // Items number the cells slice by slice: with 4 cells across, item 6 is column 2 of
            // slice 1. Each item writes its own rectangle, so the threads share no output pixel.
            parallelFor(int64_t(slices.size()) * across, threads, [&](int64_t item, unsigned) {
                const auto [sy0, sy1] = slices[size_t(item / across)];
                const int32_t column = int32_t(item % across), row = sy0 / ch;
                uint8_t* corner = sampled + size_t(sy0 - y0) * stride + size_t(column) * size_t(cw) * pixelBytes;
                const PixelDirections* picture = sheet.pictures[size_t(row * across + column)];
                // Empty cells occur only in cube layouts, which never add alpha, so madePixel is
                // also the pixel step within `sampled` here.
                if (!picture) {
                    for (int32_t y = sy0; y < sy1; ++y)
                        for (int32_t x = 0; x < cw; ++x)
                            std::memcpy(corner + size_t(y - sy0) * stride + size_t(x) * madePixel, background.data(),
                                        madePixel);
                    return;
                }
                // A frame's corners show no sky: only the columns some row of
                // the slice shows inside its circle are sampled, from a tile's
                // start to a multiple of four, so that every pixel is mapped
                // in the same group of four as in a whole row.
                int32_t first = 0, last = cw;
                // The range starts reversed so that min and max take over the first columns they
                // meet. If no row shows sky it stays reversed, and the slice is left to the
                // clearing pass below. Sheet rows serve as frame rows because a dome sheet is a
                // single cell.
                if (sheet.dome) {
                    first = cw, last = 0;
                    for (int32_t y = sy0; y < sy1; ++y) {
                        int32_t inFirst, inEnd;
                        sheet.dome->insideColumns(y, inFirst, inEnd);
                        if (inFirst < inEnd)
                            first = std::min(first, inFirst), last = std::max(last, inEnd);
                    }
                    if (first >= last)
                        return;
                    first -= first % kTileColumns;
                    // The end goes up to the next multiple of four within the cell: 101 becomes
                    // 104, 100 stays. Columns taken in beyond the circle are cleared later or
                    // never copied.
                    last = std::min(cw, last + (4 - last % 4) % 4);
                }
                // The last two values place the target in its picture, not on the sheet: with
                // cells 100 high, sheet row 230 is row 30 of the cell in row 2.
                const RasterTarget cell{corner + size_t(first) * pixelBytes,
                                        stride, last - first, sy1 - sy0, channels, sample, sy0 - row * ch, first};
                fill(*picture, cell, sy0 - row * ch, sy1 - row * ch);
            });
            if (!sheet.dome)
                return;
            // Outside the circle: no sky. With alpha added, the samples inside
            // move over and become opaque.
            const size_t alphaAt = size_t(channels) * sampleBytes(sample);
            // This has to come after the slices, since it overwrites what they sampled outside the
            // circle.
            for (int32_t y = y0; y < end; ++y) {
                int32_t inFirst, inEnd;
                sheet.dome->insideColumns(y, inFirst, inEnd);
                uint8_t* outRow = out + size_t(y - y0) * rowBytes;
                if (forms.expands) {
                    const uint8_t* in = sampled + size_t(y - y0) * stride;
                    for (int32_t x = inFirst; x < inEnd; ++x) {
                        std::memcpy(outRow + size_t(x) * madePixel, in + size_t(x) * texturePixel, texturePixel);
                        putOpaqueAlpha(outRow + size_t(x) * madePixel + alphaAt, sample);
                    }
                }
                auto clear = [&](int32_t from, int32_t to) {
                    for (int32_t x = from; x < to; ++x)
                        std::memcpy(outRow + size_t(x) * madePixel, background.data(), madePixel);
                };
                // In a row without sky the second call starts at inFirst, so the two meet there
                // and cover the whole row: with both bounds at 50 of 100, columns 0 to 49 and 50
                // to 99.
                clear(0, std::max(inFirst, 0));
                clear(std::max(inEnd, inFirst), sheet.width());
            }
        };
        auto done = [&](uint32_t rows) {
            percent.done(int32_t(std::min<int64_t>(rowsBefore + rows, std::numeric_limits<int32_t>::max())));
        };
        const uint32_t bandRows = BandRows(BandWork::Filtered, rowBytes);
        // A BMP is gathered whole and saved after its last band; other kinds are written band by
        // band. The settings are asked for again for each file because they go by its written
        // form.
        if (bitmapOutput) {
            BitmapRows rows(sheet.width(), sheet.height(), forms.written[s].layout.model == ColourModel::Grey);
            WriteInBands(made, forms.written[s], bandRows, rows, makeBand, done);
            SaveImageFile(rows.picture(), *files[s], {});
        } else {
            writeImageFile(*files[s], *kind, forms.written[s], settingsFor(forms.written[s]), [&](RowWriter& writer) {
                WriteInBands(made, forms.written[s], bandRows, writer, makeBand, done);
            });
        }
        rowsBefore += sheet.height();
    }
}

std::vector<std::unique_ptr<FileReplacement>> openFiles(const Pictures& pictures)
{
    std::vector<std::unique_ptr<FileReplacement>> files;
    for (const Sheet& sheet : pictures.sheets)
        files.push_back(OpenImageFile(sheet.fileName));
    return files;
}

} // namespace

void ProjectForm(TextureSource& source, const OutputTarget& target, const Projection& projection,
                 const SettingsFor& settingsFor)
{
    checkPixelLimit(uint64_t(source.width()), uint64_t(source.height()));
    const Pictures pictures = formPictures(projection, target.fileName, source.width());
    const bool rasterTexture = source.family() == PictureFamily::Raster;
    const Forms forms =
        formsOf(rasterTexture ? source.header().form : RasterForm{}, rasterTexture, projection, pictures, target.fileName);
    // Opened before the pixels are read, so a name that cannot be opened ends the work early.
    const std::vector<std::unique_ptr<FileReplacement>> files = openFiles(pictures);

    // The pixels, once.
    Raster texture = rasterTexture ? source.readRaster() : rasterOfPicture(source.readPicture());
    // The condition has to match the one in formsOf: makeSheets takes its pixel sizes from
    // forms.texture while the sampler goes by this raster, and the two must agree.
    if (rasterTexture && forms.blends)
        texture = FilterableTexture(std::move(texture));
    const MappingSetup setup = projection.mappingFor(int32_t(texture.width()));
    RasterView view = viewOf(texture);
    // The scan covers the whole texture, so it is made once here and not for each slice. Nearest
    // copies samples as they are and goes without it.
    if (projection.filter != FilterKind::Nearest)
        view.allFinite = HoldsOnlyFiniteSamples(view, coreCount());
    const DirectionMap directions(setup, SkyGrid{view.width, view.rows});
    makeSheets(pictures, forms, view.sample, view.channels, files, target.fileName, projection, settingsFor,
               [&](const PixelDirections& picture, const RasterTarget& cell, int32_t y0, int32_t y1) {
                   // Joins two steps for the filter: from a pixel of the picture to a direction in
                   // the sky, and from there to a place in the texture.
                   FilterRows(FormMapping(picture, directions), view, projection.filter, cell, y0, y1);
               });
}

// Follows the order of ProjectForm, with six face views in place of one raster. Faces of N pixels
// count as a sky 4N wide wherever a texture width is asked for.
void ProjectCubeTexture(std::vector<TextureSource>& sources, const CubeTextureInput& cube, const OutputTarget& target,
                        const Projection& projection, const SettingsFor& settingsFor)
{
    // The faces' size from the headers: square and alike, or a layout whose
    // sides divide into its square cells.
    const CellCount cells = CubeLayoutCells(cube.layout);
    // With no sources this stays zero, and the check after the loop throws before sources[0] is
    // used.
    int32_t n = 0;
    for (const TextureSource& source : sources) {
        checkPixelLimit(uint64_t(source.width()), uint64_t(source.height()));
        if (cube.layout == CubeLayout::Separate) {
            if (source.width() != source.height())
                throw Exception("cube face " + source.fileName() + " is " + std::to_string(source.width()) + " x "
                                + std::to_string(source.height()) + " pixels: faces are square");
            if (n != 0 && source.width() != n)
                throw Exception("cube face " + source.fileName() + " is " + std::to_string(source.width())
                                + " pixels wide, " + sources[0].fileName() + " " + std::to_string(n)
                                + ": the faces differ in size");
            n = source.width();
        } else {
            // The division drops a remainder, so divisibility is tested as well: with 4 x 3 cells,
            // 4002 x 3000 also gives 1000, and only the remainder of 2 refuses it.
            n = source.width() / cells.across;
            if (source.width() % cells.across != 0 || source.height() % cells.down != 0
                || source.height() / cells.down != n)
                throw Exception("a " + std::string(CubeLayoutName(cube.layout)) + " cube map is "
                                + std::to_string(cells.across) + " x " + std::to_string(cells.down)
                                + " square faces, and " + source.fileName() + " is "
                                + std::to_string(source.width()) + " x " + std::to_string(source.height())
                                + " pixels");
        }
        // makeSheets gets one sample type and channel count for all faces, those of face 0, so the
        // layouts have to match exactly.
        if (source.family() == PictureFamily::Raster && !(source.header().form.layout == sources[0].header().form.layout))
            throw Exception("cube face " + source.fileName() + " holds " + describeLayout(source.header().form.layout)
                            + ", " + sources[0].fileName() + " " + describeLayout(sources[0].header().form.layout)
                            + ": the faces differ in form");
    }
    if (n < 1)
        throw Exception("a cube map texture needs faces of at least 1 pixel");
    const Pictures pictures = formPictures(projection, target.fileName, 4 * n);
    const bool rasterTexture = sources[0].family() == PictureFamily::Raster;
    const Forms forms = formsOf(rasterTexture ? sources[0].header().form : RasterForm{}, rasterTexture, projection,
                                pictures, target.fileName);
    const std::vector<std::unique_ptr<FileReplacement>> files = openFiles(pictures);

    // The faces, once (a layout's cut out of its one image).
    std::vector<Raster> read;
    for (TextureSource& source : sources) {
        Raster r = rasterTexture ? source.readRaster() : rasterOfPicture(source.readPicture());
        if (rasterTexture && forms.blends)
            r = FilterableTexture(std::move(r));
        read.push_back(std::move(r));
    }
    // The views borrow from `read` and are made only once it is complete, as a growing vector
    // moves its rasters.
    std::array<RasterView, 6> faces;
    std::vector<Raster> cut;
    if (cube.layout == CubeLayout::Separate) {
        // The sources have to come in the order of the CubeFace values, by which the cut below
        // indexes too.
        for (size_t f = 0; f < 6; ++f) faces[f] = viewOf(read[f]);
    } else {
        const RasterView whole = viewOf(read[0]);
        for (int32_t row = 0; row < cells.down; ++row)
            for (int32_t column = 0; column < cells.across; ++column)
                if (const std::optional<CubeFace> face = CubeLayoutFace(cube.layout, column, row)) {
                    // No pixels are copied: the face keeps the whole image's stride and gets its
                    // own start and size. With faces of 512 and 3 bytes a pixel, the cell in
                    // column 2 of row 1 starts at image row 512, 3072 bytes in.
                    faces[size_t(*face)] = whole;
                    faces[size_t(*face)].pixels = whole.row(row * n) + size_t(column) * size_t(n) * whole.pixelBytes();
                    faces[size_t(*face)].width = n;
                    faces[size_t(*face)].rows = n;
                }
    }
    // After the cut, so that samples in a layout's empty cells do not count against a face.
    if (projection.filter != FilterKind::Nearest)
        for (RasterView& face : faces) face.allFinite = HoldsOnlyFiniteSamples(face, coreCount());
    const CubeTexture texture(faces, cube.frame(), n);
    const MappingSetup setup = projection.mappingFor(4 * n);
    const DirectionMap directions(setup, texture.grid());
    makeSheets(pictures, forms, faces[0].sample, faces[0].channels, files, target.fileName, projection, settingsFor,
               [&](const PixelDirections& picture, const RasterTarget& cell, int32_t y0, int32_t y1) {
                   CubeTextureRows(picture, texture, directions, projection.filter, cell, y0, y1);
               });
}

} // namespace gyrelle::render
