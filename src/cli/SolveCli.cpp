// "solve": the rotation that carries two or more objects from their reference
// positions onto their texture positions, in closed form, to a small fraction
// of a pixel at any texture size.
#include "calibration/Centroid.h"
#include "calibration/RotationSolve.h"
#include "cli/CliCommands.h"
#include "render/ImageFile.h"
#include "cli/SolveObjects.h"
#include "platform/Exceptions.h"
#include "commands/NumberText.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <ostream>

namespace gyrelle::cli {

namespace {

std::string fixed(long double value, int decimals)
{
    char digits[400];
    const auto [end, ec] =
        std::to_chars(digits, digits + sizeof digits, double(value), std::chars_format::fixed, decimals);
    std::string text(digits, end);
    // A value that rounds to zero is written without its sign.
    if (text.front() == '-' && text.find_first_not_of("-0.") == std::string::npos)
        text.erase(0, 1);
    return text;
}

std::string shortest(long double value)
{
    char digits[64];
    const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, double(value));
    return std::string(digits, end);
}

// Longitude and scroll are turns: one that rounds up to a full turn is 0.
std::string turnText(long double degrees)
{
    const std::string text = fixed(degrees, 6);
    return text == "360.000000" ? "0.000000" : text;
}

std::string positionText(PixelPoint p) { return fixed(p.x, 3) + " " + fixed(p.y, 3); }

std::string sizeText(const SkySize& size)
{
    return std::to_string(size.width) + " x " + std::to_string(size.height);
}

std::string problemMessage(const SolveProblem& p, const std::vector<TypedObject>& objects, const SkySize& size)
{
    using Kind = SolveProblem::Kind;
    const auto object = [&](std::size_t i) { return objects[i].label; };
    const std::string side = p.inTexture ? "texture" : "reference";
    switch (p.kind) {
    case Kind::TooNarrowSky:
        return "solve needs a texture at least 4 pixels wide, not " + std::to_string(size.width);
    case Kind::TooFewObjects:
        return "solve needs two or more objects, not " + std::to_string(objects.size());
    case Kind::TextureOutside: {
        const auto& t = objects[p.first].texts;
        return "object " + object(p.first) + ": texture position " + t[0] + " " + t[1] + " lies outside the "
               + sizeText(size) + " texture";
    }
    case Kind::ReferenceOutside: {
        const auto& t = objects[p.first].texts;
        return "object " + object(p.first) + ": reference position " + t[2] + " " + t[3] + " lies outside the "
               + sizeText(size) + " reference";
    }
    case Kind::SameDirection:
    case Kind::OppositeDirection:
        return "objects " + object(p.first) + " and " + object(p.second) + " lie in "
               + (p.kind == Kind::SameDirection ? "the same direction" : "opposite directions") + " in the " + side
               + ": no unique rotation";
    case Kind::AllInLine:
        return "all " + std::to_string(objects.size()) + " objects lie on one line through the centre of the sphere in the "
               + side + ": no unique rotation";
    case Kind::NoUniqueRotation:
        break;
    }
    return "the positions fit more than one rotation equally well: no unique rotation";
}

// Moves a position to the brightness centroid around it, or fails naming the
// object and the image.
PixelPoint refine(const Bitmap& image, PixelPoint typed, long double radius, const TypedObject& object,
                  const char* side)
{
    const CentroidResult r = BrightnessCentroid(image, typed, {radius});
    const std::string where = "object " + object.label + ": ";
    const std::string around = "its " + std::string(side) + " position " + positionText(typed);
    switch (r.status) {
    case CentroidResult::Status::Settled:
        return r.point;
    case CentroidResult::Status::NoLight:
        throw Exception(where + "no light above the background within " + shortest(radius) + " px of " + around);
    case CentroidResult::Status::Unsettled:
        throw Exception(where + "the brightness centroid near " + around + " does not settle");
    case CentroidResult::Status::Wandered:
        break;
    }
    throw Exception(where + "the brightness centroid drifts more than " + shortest(2 * radius) + " px from " + around
                    + " (a brighter object nearby?)");
}

std::string jsonString(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            static const char hex[] = "0123456789abcdef";
            out += "\\u00";
            out += hex[(c >> 4) & 0xF];
            out += hex[c & 0xF];
        } else {
            out += c;
        }
    }
    return out + "\"";
}

} // namespace

void RunSolve(const SolveArguments& a, CliStreams& io)
{
    std::optional<Picture> texture;
    if (a.textureFile)
        texture = render::LoadImageFile(*a.textureFile);
    const SkySize size = skySize(texture ? texture->width() : *a.width);

    std::vector<TypedObject> typed = ReadObjects(a);
    std::vector<ObjectPositions> positions;
    for (const TypedObject& o : typed)
        positions.push_back({ReadPosition(o, PositionSide::Texture), ReadPosition(o, PositionSide::Reference)});

    try {
        CheckObjectPositions(size, positions);
        if (a.refineRadius) {
            const Picture reference = render::LoadImageFile(*a.referenceFile);
            if (reference.width() != size.width)
                throw Exception("the reference image " + *a.referenceFile + " is " + std::to_string(reference.width())
                                + " pixels wide and the texture " + std::to_string(size.width)
                                + ": its positions must be pixels of an output image of the texture's size");
            for (size_t i = 0; i < typed.size(); ++i) {
                ObjectPositions& p = positions[i];
                p.texture = refine(texture->bitmap(), p.texture, *a.refineRadius, typed[i], "texture");
                p.reference = refine(reference.bitmap(), p.reference, *a.refineRadius, typed[i], "reference");
                const std::string t = positionText(p.texture), r = positionText(p.reference);
                typed[i].texts = {t.substr(0, t.find(' ')), t.substr(t.find(' ') + 1), r.substr(0, r.find(' ')),
                                  r.substr(r.find(' ') + 1)};
            }
        }
        const Rotation solved = SolveRotation(size, positions);

        // The residuals are those of the angles as printed, which are the
        // angles "project" and "map" will be given.
        const RotationAngles angles = anglesOfRotation(size, solved);
        const std::string latitude = fixed(angles.latitude, 6);
        const std::string longitude = turnText(angles.longitude);
        const std::string scroll = turnText(angles.scroll);
        const Rotation printed =
            rotationOfAngles(size, {StrToFloat(latitude, kCommandLineSeparator), StrToFloat(longitude, kCommandLineSeparator), StrToFloat(scroll, kCommandLineSeparator)});
        const std::vector<long double> residuals = ObjectResiduals(size, printed, positions);
        const std::string rms = fixed(RootMeanSquare(residuals), 6);

        if (a.json) {
            io.out << "{\n  \"latitude\": " << latitude << ",\n  \"longitude\": " << longitude
                   << ",\n  \"scroll\": " << scroll << ",\n  \"rms\": " << rms << ",\n  \"objects\": [";
            for (size_t i = 0; i < typed.size(); ++i) {
                io.out << (i ? ",\n" : "\n") << "    {\"name\": " << jsonString(typed[i].name)
                       << ", \"residual\": " << fixed(residuals[i], 6);
                if (a.refineRadius)
                    io.out << ", \"texture\": [" << fixed(positions[i].texture.x, 3) << ", "
                           << fixed(positions[i].texture.y, 3) << "], \"reference\": ["
                           << fixed(positions[i].reference.x, 3) << ", " << fixed(positions[i].reference.y, 3) << "]";
                io.out << "}";
            }
            io.out << "\n  ]\n}\n";
            return;
        }
        io.out << latitude << ' ' << longitude << ' ' << scroll << ' ' << rms << '\n';
        for (size_t i = 0; i < typed.size(); ++i) {
            io.out << typed[i].name << ' ' << fixed(residuals[i], 6);
            if (a.refineRadius)
                io.out << ' ' << positionText(positions[i].texture) << ' ' << positionText(positions[i].reference);
            io.out << '\n';
        }
    } catch (const SolveError& e) {
        throw Exception(problemMessage(e.problem(), typed, size));
    }
}

} // namespace gyrelle::cli
