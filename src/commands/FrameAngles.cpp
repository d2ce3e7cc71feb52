#include "commands/FrameAngles.h"

#include "calibration/FrameRotation.h"
#include "platform/Exceptions.h"
#include "render/ProjectRoute.h"

#include <charconv>

namespace gyrelle {

namespace {

// std::to_chars writes the shortest text that reads back as the same long
// double; StrToFloat rounds correctly to extended, so it does.
std::string exactText(long double value, const DecimalSeparator& separator)
{
    if (value == 0)
        return "0"; // also for -0, which the angles never mean
    char digits[64];
    const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
    std::string text(digits, end);
    if (const size_t dot = text.find('.'); dot != std::string::npos)
        text.replace(dot, 1, separator.text());
    return text;
}

} // namespace

AngleTexts FrameAngleTexts(SkyFrame from, SkyFrame to, const DecimalSeparator& separator)
{
    const RotationAngles a = frameAngles(from, to);
    return {exactText(a.latitude, separator), exactText(a.longitude, separator), exactText(a.scroll, separator)};
}

std::optional<SkyFrame> TextureFrame(const std::string& textureName)
{
    const render::TextureSource texture = render::TextureSource::open(textureName);
    if (texture.family() != render::PictureFamily::Raster)
        return std::nullopt;
    return texture.header().skyFrame;
}

SkyFrame TextureFrameFor(const std::string& textureName, std::optional<SkyFrame> asked)
{
    const std::optional<SkyFrame> named = TextureFrame(textureName);
    if (asked && named && *asked != *named)
        throw Exception(textureName + " is drawn in " + skyFrameName(*named) + " coordinates, not "
                        + skyFrameName(*asked));
    if (asked)
        return *asked;
    if (named)
        return *named;
    throw Exception(textureName + " names no sky frame: say which it is drawn in (from " + skyFrameNames() + ")");
}

std::string FramesOutputFileName(const std::string& textureFileName, SkyFrame from, SkyFrame to)
{
    // The angle-text rule with two parts: keep its trimming, drop its third "-".
    const std::string name = OutputFileName(textureFileName, {skyFrameName(from), skyFrameName(to), ""});
    return name.substr(0, name.size() - 5) + ".bmp";
}

} // namespace gyrelle
