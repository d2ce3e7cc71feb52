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
          [--max-pixels N]
      Turns TEXTURE as "Project" does, writes OUTPUT and prints its name.
      OUTPUT is by default the name the window gives: TEXTURE without its
      last four characters, then "-LAT-LON-SCROLL.bmp" with the texts as
      given. BMP keeps its depth and colour table; PNG, JPEG and TIFF are
      read and written with 8 bits per channel, chosen by the extension.
      A texture of more than N pixels is refused before it is decoded, as a
      small file may declare a huge picture: N is 1073741824 (2^30) unless
      given, 0 for no limit. Any picture that cannot fit in the memory
      available is refused.
  compute (--width W | --texture-file FILE) --texture X1 Y1 X2 Y2
          --reference X1 Y1 X2 Y2
      Searches the angles as "Compute" does: the rotation that carries the
      two objects from their reference positions onto their texture
      positions (pixels, first object first). Prints one line:
      "latitude longitude scroll distance".
  map --width W --lat TEXT --lon TEXT --scroll TEXT
      Reads lines "x y" (output pixels) on standard input and prints, for
      each, "x y column row" (the texture pixel it takes), or
      "x y error: MESSAGE" when its mapping fails. Blank lines are skipped.
      The exit status is 0 when some line was mapped (or none was given),
      1 when every line failed.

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
