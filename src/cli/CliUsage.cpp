#include "cli/CliUsage.h"

namespace gyrelle::cli {

std::string UsageText()
{
    return R"(Usage: gyrelle-cli COMMAND [OPTIONS]

Turns equirectangular sky textures through three angles (degrees), exactly as
the Gyrelle window does, for scripts and batch work. Numbers always use "." as
the decimal separator, whatever the locale.

Commands:
  project TEXTURE --lat TEXT --lon TEXT --scroll TEXT [-o OUTPUT]
          [--compression TEXT] [--max-pixels N] [--filter NAME]
          [--size WxH | --width W] [--healpix NSIDE [--nested]]
      Turns TEXTURE as "Project" does, writes OUTPUT and prints its name.
      OUTPUT is by default the name the window gives: TEXTURE without its
      last four characters, then "-LAT-LON-SCROLL.bmp" with the texts as
      given. The kind of each file follows its extension: bmp, png, jpg or
      jpeg, tif or tiff. BMP keeps its depth and colour table. PNG and TIFF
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
      Colour: the texture's colour description is kept, whatever the filter
      and size (the samples are not converted): an ICC profile (PNG iCCP,
      TIFF ICC tag, JPEG APP2 ICC_PROFILE) goes into a PNG, TIFF or JPEG
      output; a PNG's gAMA, cHRM and sRGB chunks into a PNG output as they
      are. A TIFF or JPEG output holds no gAMA or cHRM without a profile
      (they are dropped) and needs no sRGB chunk (sRGB is its default). A
      BMP output keeps no colour description. Profiles over 16 MiB are not
      read. Text chunks, EXIF and other metadata are not kept.
      --compression: for PNG a zlib level 0-9, for JPEG a quality 1-100
      (default 75), for TIFF none, lzw, deflate (default), zstd, jpeg or
      packbits, with ":LEVEL" or ":QUALITY" after deflate (a libdeflate
      level 0-12), zstd (1-19, default 9) or jpeg (1-100, default 75). A
      deflate without level is a fast one, about the size of zlib's level 6.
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
          lanczos3  6 x 6 pixels (Lanczos, 3 lobes): the sharpest
          area      the mean over the pixel's patch of sky: keeps brightness
                    and stays free of aliasing when the output is smaller
        On an output smaller than the texture, bilinear, bicubic and
        lanczos3 take their samples all over each pixel's patch of sky and
        average them, as area does, so none aliases (bicubic then gives
        area's pixels); lanczos3 does so at every size.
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
      --size WxH, --width W  the output size in pixels (--width: W x W/2),
          the same turn of the sky on a grid of its own; by default the
          texture's width and half as many rows. Sides are whole numbers
          1-2147483647. Nearest at the texture's size (the exact mapping)
          needs a texture at least 4 pixels wide.
      --healpix NSIDE  the output is a HEALPix map (FITS, -o NAME.fits) at
          that Nside, 1-536870912, each pixel the mean of the turned sky
          over its area: 32-bit floats, a SIGNAL column for grey or RED,
          GREEN and BLUE columns for colour, RING order unless --nested
          (NESTED: Nside a power of two). A HEALPix map given as TEXTURE
          (known by its header) gives a float TIFF, 4 Nside x 2 Nside by
          default (named TEXTURE without its extension, then
          "-LAT-LON-SCROLL.tif", without -o): nearest, bilinear over the
          four nearest pixel centres (bicubic and lanczos3 too), or area;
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
  map --width W --lat TEXT --lon TEXT --scroll TEXT
      Reads lines "x y" (output pixels) on standard input and prints, for
      each, "x y column row" (the texture pixel it takes), or
      "x y error: MESSAGE" when its mapping fails. Blank lines are skipped.
      The exit status is 0 when some line was mapped (or none was given),
      1 when every line failed or a line is longer than 65536 bytes.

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

std::string VersionText()
{
    return std::string(kProgramName) + " " + GYRELLE_VERSION;
}

} // namespace gyrelle::cli
