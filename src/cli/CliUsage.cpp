/*
 * Supplies the two fixed texts of the front end, the help and the version line. Both are returned
 * as new strings and depend on no state, so they can be asked for at any time. RunCli prints the
 * help on standard output when it is asked for, and on standard error below the message of a usage
 * error.
 */
#include "cli/CliUsage.h"

namespace gyrelle::cli {

// The text is written by hand, not generated from the option tables, so a change to a parser has
// to be repeated here. Among the values it restates are the limit of 1073741824 pixels
// (kDefaultMaxPixels, 2^30), the largest width 2147483647 (the top of int32_t), the pattern's
// defaults 2048 and pattern.png, and the exit statuses 0, 1 and 2. The option spelled -o here is
// the alias of --output in the tables, and both spellings are accepted.
std::string UsageText()
{
    // A raw string: line breaks, indentation, quotes and backslashes are printed just as they
    // stand, so a comment placed inside would show up in the help. It ends at the first closing
    // parenthesis directly followed by a double quote, so the text must not contain that pair. The
    // text starts right after the opening parenthesis, which avoids an empty first line, and its
    // last line already ends in a line break, so callers add none.
    return R"(Usage: gyrelle-cli COMMAND [OPTIONS]

Turns equirectangular sky textures through three angles (degrees), exactly as
the Gyrelle window does, for scripts and batch work. Numbers always use "." as
the decimal separator, whatever the locale.

Commands:
  project TEXTURE (--lat TEXT --lon TEXT --scroll TEXT | [--from FRAME]
          --to FRAME) [-o OUTPUT] [--compression TEXT] [--max-pixels N]
          [--filter NAME] [--size WxH | --width W] [--memory SIZE]
          [--temp-dir FOLDER]
          [--cube N|auto [--cube-layout L] [--cube-preset P] [--cube-up y|z]]
          [--dome D [--fov F] [--tilt T] [--azimuth A]]
          [--texture-cube LAYOUT[:PRESET[:UP]]] [--healpix NSIDE [--nested]]
      Turns TEXTURE as "Project" does, writes OUTPUT and prints its name.
      OUTPUT is by default the name the window gives: TEXTURE without its
      last four characters, then "-LAT-LON-SCROLL.bmp" with the texts as
      given. The kind of each file follows its extension: bmp, png, jpg or
      jpeg, tif or tiff, exr, fits, fit or fts. BMP keeps its depth and colour table. PNG and TIFF
      keep theirs too (8 or 16 bits, grey, alpha, palette; 32-bit float in
      TIFF), and a TIFF output keeps the texture's TIFF compression. JPEG
      holds 8-bit grey or RGB; a BMP output of a PNG, JPEG or TIFF holds its
      colours at 8 bits. A TIFF texture of 64-bit float or of signed 8-,
      16- or 32-bit integer samples is read as 32-bit float samples of the
      same values (doubles and integers beyond 2^24 rounded to the nearest
      float, doubles beyond its range infinite), so its output is a 32-bit
      float TIFF. A YCbCr TIFF and an old-style JPEG TIFF are read as 8-bit
      RGB (a TIFF output of old-style JPEG is new-style JPEG). A TIFF whose
      lists of strips or tiles leave out part of the picture is refused.
      OpenEXR (exr): half and float samples, Y (grey), Y and A, RGB or RGBA
      in one layer, scan lines or tiles, any compression; half stays half
      and float float through nearest and every filter, values above 1 and
      below 0 kept. An EXR output keeps an EXR texture's compression and
      tiling; of another texture it holds 8-bit and narrower samples as
      half, 16-bit ones as float, scaled to 0-1. A TIFF output of a half
      texture is 32-bit float; PNG, JPEG and BMP hold no half samples.
      Colour: the texture's colour description is kept, whatever the filter
      and size (the samples are not converted): an ICC profile (PNG iCCP,
      TIFF ICC tag, JPEG APP2 ICC_PROFILE) goes into a PNG, TIFF or JPEG
      output; a PNG's gAMA, cHRM and sRGB chunks into a PNG output as they
      are. A TIFF or JPEG output holds no gAMA or cHRM without a profile
      (they are dropped) and needs no sRGB chunk (sRGB is its default). A
      BMP output keeps no colour description. Profiles over 16 MiB are not
      read. Text chunks, EXIF and other metadata are not kept.
      FITS: a whole sky with a celestial WCS in a frame named above (RA/DEC
      in ICRS or FK5 J2000, GLON, ELON, SLON), which serves as --from. A
      whole-sky CAR grid is read as it is (any orientation, turned by whole
      columns); AIT, MOL and other whole skies wcslib projects are resampled
      (bilinear) to an equirectangular grid at their own pixel scale; a
      cut-out (TAN…) or an image without celestial WCS is refused. BITPIX 8
      and 16 with BZERO 32768 keep their depth; all else (scaled, signed,
      32/64-bit, float) is read as 32-bit float of its values, BLANK as NaN.
      One plane is grey, three are RGB. A FITS output is a CAR of the
      texture's depth (BITPIX 8, 16 with BZERO 32768, or -32; alpha left
      out) whose WCS names --to's frame: longitude 0 in the middle, rising
      to the left, north up.
      --compression: for PNG a zlib level 0-9, for JPEG a quality 1-100
      (default 75), for TIFF none, lzw, deflate (default), zstd, jpeg or
      packbits, with ":LEVEL" or ":QUALITY" after deflate (a libdeflate
      level 0-12), zstd (1-19, default 9) or jpeg (1-100, default 75). A
      deflate without level is a fast one, about the size of zlib's level 6.
      For EXR none, rle, zips, zip (default), piz, pxr24, b44, b44a, dwaa
      or dwab (the last four lossy, pxr24 for float samples).
      --max-pixels: a texture of more than N pixels is refused before it is
      decoded, as a small file may declare a huge picture, and so is an
      output of more than N pixels before anything is written; N is
      1073741824 (2^30) unless given, 0 for no limit. Any picture that
      cannot fit in the memory available is refused.
      --filter NAME  how an output pixel takes its colour:
          nearest   the texture pixel under it (default): at the texture's
                    size, exactly the window's output
          bilinear  2 x 2 pixels blended: smooth, a little soft
          bicubic   4 x 4 pixels (Keys, a = -0.5): smooth and sharp
          lanczos3  6 x 6 pixels (Lanczos, 3 lobes): sharp
          lanczos5  10 x 10 pixels (Lanczos, 5 lobes), each sample's blur
                    matched to its pixel's patch of sky: the most faithful
          area      the mean over the pixel's patch of sky: keeps brightness
                    and stays free of aliasing when the output is smaller
        On an output smaller than the texture, bilinear, bicubic and
        lanczos3 take their samples all over each pixel's patch of sky and
        average them, as area does, so none aliases (bicubic then gives
        area's pixels); lanczos3 and lanczos5 do so at every size.
        Every filter but nearest blends samples, in floating point. From a
        PNG, JPEG or TIFF into one, it works at the texture's own depth:
        8- and 16-bit samples are rounded to that depth, float samples kept
        as computed (not clamped); grey stays grey, alpha stays alpha
        (colours weighted by it, so no dark fringes). A palette gives 8-bit
        RGB (RGBA when some entry is transparent), 1-, 2- and 4-bit grey
        8-bit grey, and a PNG's transparent colour becomes an alpha channel.
        A BMP texture or output is filtered as 24-bit colour: a palette, 1-,
        4-, 8-, 16- or 32-bit BMP gives a 24-bit output. Nearest keeps the
        texture's depth and colour table at any size.
        Float NaN and infinities are never blended: each channel blends its
        finite samples, divided by their weight, while they carry more than
        half the filter's weight; else it takes the sample under the pixel's
        centre, as nearest does (all +inf stays +inf, a NaN hole keeps its
        outline). A flat texture comes back exactly at every depth.
      --from FRAME --to FRAME  in place of the three angles: the texture
          is drawn in one sky frame, the output in another, and the turn
          is the exact one between them (see frames). Without --from, the
          texture's own frame (a FITS file names it). OUTPUT is then by
          default TEXTURE without its last four characters, then
          "-FROM-TO.bmp".
      --size WxH, --width W  the output size in pixels (--width: W x W/2),
          the same turn of the sky on a grid of its own; by default the
          texture's width and half as many rows. Sides are whole numbers
          1-2147483647. Nearest at the texture's size (the exact mapping)
          needs a texture at least 4 pixels wide.
      --memory SIZE  the memory a PNG, JPEG, TIFF or EXR projection may
          take, such as 512M, 2G or 1.5GiB (K, M, G, T: powers of 1024); by
          default seven eighths of the memory available. A texture whose
          pixels fit is read whole; a larger one is read in tiles through a
          cache of that size: a tiled TIFF, BigTIFF or EXR straight from the
          file, any other after a first pass that copies it, uncompressed,
          into a temporary file of tiles (removed whatever happens; it
          needs the texture's decoded size on disk). The output is the same,
          byte for byte, under any budget. A budget too small for the tiles
          of one output tile is refused at once with the smallest that works.
      --temp-dir FOLDER  where that copy goes (default: the output's folder);
          a folder without room for it is refused before the work.
      --cube N  a cube map of six N x N faces instead of the sky (auto or
          no --cube with another cube option: the texture's width / 4).
          The output sky's frame: +Z is its north pole (row 0 of the
          equirectangular output), +X the middle of its equator (column
          W/2), +Y the equator a quarter of the way across (column W/4,
          90 degrees left of +X). On a sky seen from inside, right
          ascension falling to the right, these are right ascension 0, 90
          and the north celestial pole. Every preset reads a face as
          OpenGL, Vulkan, KTX and Direct3D do: face pixel (u, v) of N x N,
          a = 2u/N - 1, b = 2v/N - 1 (v from the top of the image), looks
          along engine direction
            +X: (1, -b, -a)  -X: (-1, -b, a)  +Y: (a, 1, b)
            -Y: (a, -1, -b)  +Z: (a, -b, 1)   -Z: (-a, -b, -1)
          so +X, -X, +Z and -Z have engine +Y up, +Y's face has -Z up and
          -Y's face +Z up. The presets put the sky on the engine's axes:
            opengl (gl, vulkan, ktx), right-handed: --cube-up z (default)
              engine axes = the sky's; --cube-up y: north +Y, sky +X at
              -Z (where the camera looks), sky +Y at -X.
            lh (unity, directx, d3d), the left-handed y-up engines:
              --cube-up y (default) north +Y, sky +X at +Z (front), sky -Y
              (90 degrees right of the middle) at +X: each face is the
              view from inside, the horizon faces upright; --cube-up z:
              north +Z, sky +X at +X, sky -Y at +Y.
          Faces are named px nx py ny pz nz (+X -X +Y -Y +Z -Z).
      --cube-layout L  separate (default: six files OUTPUT-px.EXT, ...),
          6x1 (+X -X +Y -Y +Z -Z from the left), 1x6 (the same from the
          top), 3x2 (+X -X +Y above -Y +Z -Z) or cross (4 x 3 faces: +Y
          above +Z, then -X +Z +X -Z across, -Y below +Z; empty cells
          black, or transparent with alpha).
      --dome D  a D x D fulldome frame: a circular azimuthal-equidistant
          fisheye, its centre the dome's zenith, its rim --fov F / 2 from
          it (F more than 0, at most 360, default 180), the bottom of the
          frame the dome's front and its left the audience's left (seen
          from inside). Without --tilt the zenith is the output's north
          pole and the front is the horizon --azimuth A degrees to the
          right of the output's middle column (0: column W/2, 90: column
          3W/4). --tilt T turns the dome forward by T degrees: the centre
          looks T degrees down from the pole towards the front. Outside
          the circle a PNG or TIFF frame is transparent (an alpha channel
          is added), a JPEG or BMP black.
      --texture-cube LAYOUT[:PRESET[:UP]]  TEXTURE is a cube map, read
          with the conventions --cube writes (preset opengl and its own up
          axis unless given): six square faces TEXTURE-px.EXT ... (LAYOUT
          separate; TEXTURE may also be one of the six names) or one image
          in LAYOUT 6x1, 1x6, 3x2 or cross. It turns into an
          equirectangular sky (--size, by default 4N x 2N), a cube map or a
          dome frame; samples near a face edge read the faces beyond it.
          Faces that differ in size or are not square, a missing face, or
          an image whose sides do not divide into the layout's square
          faces are refused before anything is written.
      Cube faces and dome frames take every filter with its meaning
      above, each pixel sampled at its centre (nearest too: these forms
      have no exact mapping); a face's edge pixels come from the sky
      around them, not from the face, so nothing shows at face edges. They
      are made in bands, so only the texture is whole in memory (a BMP
      output is made whole). Sizes of 0, negative or not whole are usage
      errors; faces or frames past the pixel limit, an unwritable face
      file, or an output that cannot hold the form fail before anything
      is written.
      --healpix NSIDE  the output is a HEALPix map (FITS, -o NAME.fits) at
          that Nside, 1-536870912, each pixel the mean of the turned sky
          over its area: 32-bit floats, a SIGNAL column for grey or RED,
          GREEN and BLUE columns for colour, RING order unless --nested
          (NESTED: Nside a power of two). A HEALPix map given as TEXTURE
          (known by its header) gives a float TIFF, 4 Nside x 2 Nside by
          default (named TEXTURE without its extension, then
          "-LAT-LON-SCROLL.tif", without -o): nearest, bilinear over the
          four nearest pixel centres (bicubic, lanczos3, lanczos5 too), or area;
          UNSEEN pixels are NaN.
  compute (--width W | --texture-file FILE) --texture X1 Y1 X2 Y2
          --reference X1 Y1 X2 Y2
      Searches the angles as "Compute" does: the rotation that carries the
      two objects from their reference positions onto their texture
      positions (pixels, first object first). Prints one line:
      "latitude longitude scroll distance".
  solve (--width W | --texture-file FILE)
        (--texture X1 Y1 X2 Y2 ... --reference X1 Y1 X2 Y2 ... | --objects FILE)
        [--refine R --reference-file FILE] [--reference-grid centre|corner]
        [--json]
      Finds the rotation that best carries two or more objects from their
      reference positions onto their texture positions (least squares, in
      closed form, to a small fraction of a pixel). Positions are pixels
      from the top-left corner, pixel k covering [k, k + 1): a whole number
      names a pixel (its centre, k + 0.5), a fractional one a point. FILE
      lines are "NAME TX TY RX RY", "#" starts a comment, at most 65536
      bytes each.
      --reference-grid: centre (default) reads both images as maps of the
      whole sky whose pixels show the sky at their centres, as survey maps,
      star charts and project --filter outputs do; corner reads the
      reference as project's nearest output at the texture's size, whose
      pixel (x, y) shows the direction of its top-left corner.
      Prints "latitude longitude scroll rms" (degrees, 6 decimals, ready for
      project and map; rms in texture pixels), then "NAME residual" per
      object. --refine R first moves each position to the brightness
      centroid within R pixels (R at most 50) in its image and adds the
      refined "TX TY RX RY" to each object's line. --json prints the same
      as one JSON object.
  map --width W (--lat TEXT --lon TEXT --scroll TEXT | --from FRAME --to FRAME)
      Reads lines "x y" (output pixels) on standard input and prints, for
      each, "x y column row" (the texture pixel it takes), or
      "x y error: MESSAGE" when its mapping fails. Blank lines are skipped.
      The exit status is 0 when some line was mapped (or none was given),
      1 when every line failed or a line is longer than 65536 bytes.
  frames FROM TO
      Prints the angles of the turn from a sky drawn in frame FROM to one
      drawn in frame TO, "latitude longitude scroll" in the shortest texts
      that read back exactly (what project and map use for --from/--to, and
      what compute or solve should find), then the rotation's matrix, three
      rows: column j is TO's axis j in FROM's coordinates. Frames:
      equatorial (ICRS), galactic (IAU, as Hipparcos ties it to the ICRS:
      pole RA 192.85948, Dec 27.12825, celestial pole at l 122.93192),
      ecliptic (mean of J2000, obliquity 84381.406 arcseconds, IAU 2006),
      supergalactic (de Vaucouleurs: pole at l 47.37, b 6.32, zero at
      l 137.37). A map in a frame has longitude 0 at the middle of its
      width, rising to the left, 180 at both edges, the north pole on top.

  pattern [--width W] [-o OUTPUT]
      Writes a test sky of W x W/2 pixels (default 2048, OUTPUT default
      pattern.png, any kind by extension) to turn into cube faces or a
      dome frame and check in the software that takes them that nothing is
      mirrored, swapped or turned: meridians every 15 degrees labelled with
      their longitude (0 in the middle, 90 a quarter of the way across,
      180 at the edges, the 0 meridian green), parallels every 15 degrees
      (+15 ... +75, -15 ... -75, the equator red), the cardinal points of a
      horizon seen from inside with north up (N in the middle, E three
      quarters across, S at the edges, W a quarter across) and the sky's
      axes +X, +Y, -X, -Y, +Z, -Z as --cube names them. Labels read right
      way round only where nothing is mirrored. Turned with --lat 90 --lon
      0 --scroll 0 the pattern stays as it is.

Options:
  -h, --help    show this text and exit
  --version     show the version and exit

Progress is drawn on standard error when it is a terminal.
Exit status: 0 success, 1 failure (message on standard error, also when
standard output cannot be written), 2 usage error.

Saving: the output is written to a temporary file in its folder, created
before the work (an unwritable folder fails at once), and renamed over the
old file only when complete, so a failed or interrupted run leaves the old
file whole. A symbolic link is written through to its target; the replaced
file's permissions (and owner, where allowed) are kept, and a file that may
not be written is not replaced. A file with several hard links is replaced
under the given name only: its other names keep the old content.
)";
}

// Gives the program's name, a space and the version, without a line break; RunCli adds that when
// it prints the line for --version.
std::string VersionText()
{
    // The conversion to std::string comes first because the + that follows needs a string on one
    // side to append to. GYRELLE_VERSION must therefore be something a std::string can append,
    // such as a string literal, and not a bare number.
    return std::string(kProgramName) + " " + GYRELLE_VERSION;
}

} // namespace gyrelle::cli
