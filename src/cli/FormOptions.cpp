/*
 * Turns the raw option texts for cube and dome output, and for a cube map as texture, into checked
 * values in a RequestedForm. RequestedOutputForm first rejects options that clash, then parses the
 * texts of each form in turn; side and degrees read the numbers, and the layout and preset lookups
 * resolve the names. The first clash or bad value throws a UsageError, so a caller gets a complete
 * form or none.
 */
#include "cli/FormOptions.h"

#include <charconv>
#include <cmath>

namespace gyrelle::cli {

namespace {

// A side in pixels: decimal digits, 1 … 2147483647.
int32_t side(const char* option, const std::string& text)
{
    // Tested first so that "-5" gets its own message; "-" alone or "-5x" falls through to the
    // general one.
    const bool negative = text.size() > 1 && text[0] == '-'
                          && text.find_first_not_of("0123456789", 1) == std::string::npos;
    if (negative)
        throw UsageError(std::string(option) + " " + text + ": a size must be at least 1 pixel, not negative");
    // from_chars reads the 12 of "12x" and reports success, so the digits are checked apart:
    // "99999999999" is too large, while "99999999999x" is no whole number at all.
    const bool digitsOnly = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
    int32_t value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (digitsOnly && ec == std::errc::result_out_of_range)
        throw UsageError(std::string(option) + " " + text + ": too large, at most 2147483647 pixels a side");
    if (!digitsOnly || ec != std::errc() || ptr != text.data() + text.size())
        throw UsageError(std::string(option) + " needs a whole number of pixels, such as 2048, not \"" + text + "\"");
    if (value == 0)
        throw UsageError(std::string(option) + " 0: a size must be at least 1 pixel, not 0");
    return value;
}

double degrees(const char* option, const std::string& text)
{
    double value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars also reads "inf" and "nan", which isfinite turns away; text left over, as in
    // "30deg", fails the ptr test.
    if (text.empty() || ec != std::errc() || ptr != text.data() + text.size() || !std::isfinite(value))
        throw UsageError(std::string(option) + " needs a number of degrees, such as 30, not \"" + text + "\"");
    return value;
}

} // namespace

RequestedForm RequestedOutputForm(const ProjectArguments& a)
{
    RequestedForm form;
    const bool cube = a.cube || a.cubeLayout || a.cubePreset || a.cubeUp;
    const bool domeOption = a.fov || a.tilt || a.azimuth;
    if (domeOption && !a.dome)
        throw UsageError(std::string(a.fov ? "--fov" : a.tilt ? "--tilt" : "--azimuth") + " needs --dome D");
    if (cube && a.dome)
        throw UsageError("give either a cube map (--cube) or a dome frame (--dome), not both");
    if ((cube || a.dome) && (a.size || a.width))
        throw UsageError(std::string(cube ? "a cube map" : "a dome frame")
                         + " has sizes of its own (--cube N, --dome D), not --size or --width");
    if (cube) {
        render::CubeOutput c;
        // Without --cube, or with "auto", the size keeps CubeOutput's default.
        if (a.cube && *a.cube != "auto")
            c.size = side("--cube", *a.cube);
        if (a.cubeLayout) {
            const std::optional<CubeLayout> layout = CubeLayoutNamed(*a.cubeLayout);
            if (!layout)
                throw UsageError("unknown cube layout \"" + *a.cubeLayout + "\" (layouts: " + CubeLayoutNameList() + ")");
            c.layout = *layout;
        }
        if (a.cubePreset) {
            const std::optional<CubePreset> preset = CubePresetNamed(*a.cubePreset);
            if (!preset)
                throw UsageError("unknown cube preset \"" + *a.cubePreset + "\" (presets: " + CubePresetNameList() + ")");
            c.preset = *preset;
        }
        if (a.cubeUp) {
            if (*a.cubeUp == "z")
                c.up = CubeUp::Z;
            else if (*a.cubeUp == "y")
                c.up = CubeUp::Y;
            else
                throw UsageError("--cube-up takes y or z, not \"" + *a.cubeUp + "\"");
        }
        form.cube = c;
    }
    if (a.dome) {
        render::DomeOutput d;
        d.view.size = side("--dome", *a.dome);
        if (a.fov) {
            d.view.fov = degrees("--fov", *a.fov);
            // The upper end is included: 360 passes, 0 and 360.5 do not.
            if (!(d.view.fov > 0 && d.view.fov <= 360))
                throw UsageError("--fov " + *a.fov + ": a field of view is more than 0 and at most 360 degrees");
        }
        // Unlike the field of view, these two have no range: negative numbers and full turns pass,
        // as long as they are finite.
        if (a.tilt) d.view.tilt = degrees("--tilt", *a.tilt);
        if (a.azimuth) d.view.azimuth = degrees("--azimuth", *a.azimuth);
        form.dome = d;
    }
    // Independent of the output form chosen above: it can stand with a cube, a dome or neither.
    if (a.textureCube) {
        const std::string& text = *a.textureCube;
        // Without a colon both are npos, and substr(0, npos) takes the whole text as the layout.
        // For "L:P:y" first is 1 and second is 3.
        const size_t first = text.find(':'), second = first == std::string::npos ? first : text.find(':', first + 1);
        const std::string layoutName = text.substr(0, first);
        render::CubeTextureInput t;
        const std::optional<CubeLayout> layout = CubeLayoutNamed(layoutName);
        if (!layout)
            throw UsageError("unknown cube layout \"" + layoutName + "\" in --texture-cube (layouts: " + CubeLayoutNameList() + ")");
        t.layout = *layout;
        if (first != std::string::npos) {
            // For "L:P:y" the count is 3 - 1 - 1 = 1, which gives "P"; without a second colon the
            // preset is all the rest.
            const std::string presetName = text.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
            const std::optional<CubePreset> preset = CubePresetNamed(presetName);
            if (!preset)
                throw UsageError("unknown cube preset \"" + presetName + "\" in --texture-cube (presets: " + CubePresetNameList() + ")");
            t.preset = *preset;
        }
        // Whatever follows the second colon must be exactly y or z, so a third colon is refused
        // here.
        if (second != std::string::npos) {
            const std::string up = text.substr(second + 1);
            if (up != "y" && up != "z")
                throw UsageError("--texture-cube " + text + ": the up axis is y or z, not \"" + up + "\"");
            t.up = up == "y" ? CubeUp::Y : CubeUp::Z;
        }
        form.textureCube = t;
    }
    return form;
}

} // namespace gyrelle::cli
