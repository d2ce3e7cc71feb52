#pragma once
// Named sky frames in place of the three angle texts: the angles of the
// exact rotation between two frames (calibration/FrameRotation.h), written as
// texts that read back as the very values, so that everything downstream (the
// mapping, the output, a FITS output's WCS) takes them as it takes typed ones.
#include "commands/DecimalSeparator.h"
#include "commands/ProjectCommand.h"
#include "platform/SkyFrame.h"

#include <optional>
#include <string>

namespace gyrelle {

// The angles from `from` to `to` in the shortest texts that read back (with
// StrToFloat) as their extended values: the latitude and longitude round to
// the doubles "Project" holds, the scroll stays the extended value.
AngleTexts FrameAngleTexts(SkyFrame from, SkyFrame to, const DecimalSeparator& separator);

// The frame a texture file names itself (a FITS file's celestial axes), from
// its header alone; nothing for a file that names none. Fails as opening the
// texture fails.
std::optional<SkyFrame> TextureFrame(const std::string& textureName);

// The texture's frame for a projection: the one asked for, else the one the
// file names. Fails with a sentence when there is neither, or when the two
// disagree.
SkyFrame TextureFrameFor(const std::string& textureName, std::optional<SkyFrame> asked);

// The default output name of a projection between frames, as OutputFileName
// makes it from angle texts: "sky-galactic-equatorial.bmp" for "sky.png".
std::string FramesOutputFileName(const std::string& textureFileName, SkyFrame from, SkyFrame to);

} // namespace gyrelle
