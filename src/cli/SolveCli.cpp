// "solve": the objects from the command line or a file, the pictures loaded
// when refining, and the command's answer printed as text or JSON.
#include "cli/CliCommands.h"
#include "commands/SolveCommand.h"
#include "platform/Exceptions.h"
#include "platform/Utf8.h"
#include "render/ImageFile.h"

#include <optional>
#include <ostream>

namespace gyrelle::cli {

namespace {

// The objects of the command line (named 1, 2, …) or of the file.
std::vector<SolveObject> readObjects(const SolveArguments& a)
{
    if (a.objectsFile)
        return ReadObjectsFile(*a.objectsFile, kCommandLineSeparator);
    std::vector<SolveObject> objects;
    for (size_t i = 0; i + 1 < a.texture.size(); i += 2) {
        const std::string name = std::to_string(i / 2 + 1);
        objects.push_back(ReadSolveObject(name, name, {a.texture[i], a.texture[i + 1], a.reference[i], a.reference[i + 1]},
                                          kCommandLineSeparator));
    }
    return objects;
}

std::string fixed(long double value, int decimals) { return FixedText(value, decimals, kCommandLineSeparator); }

std::string positionText(PixelPoint p) { return fixed(p.x, 3) + " " + fixed(p.y, 3); }

// The length of the well-formed UTF-8 sequence at text[at], or 0: JSON is
// Unicode text, and a name from a file may be any bytes.
size_t wellFormedLength(const std::string& text, size_t at)
{
    const size_t length = utf8::codePointLength(text, at);
    if (length == 1)
        return static_cast<unsigned char>(text[at]) < 0x80 ? 1 : 0;
    const char32_t code = utf8::decode(text, at, length);
    const bool shortest = (length == 2 && code >= 0x80) || (length == 3 && code >= 0x800)
                          || (length == 4 && code >= 0x10000);
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    return shortest && !surrogate && code <= 0x10FFFF ? length : 0;
}

// A byte that is not part of well-formed UTF-8 becomes U+FFFD, as a reader
// that decodes the name would show it.
std::string jsonString(const std::string& text)
{
    std::string out = "\"";
    for (size_t at = 0; at < text.size();) {
        const size_t length = wellFormedLength(text, at);
        const char c = text[at];
        if (length == 0) {
            out += "\\ufffd";
            ++at;
            continue;
        }
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            static const char hex[] = "0123456789abcdef";
            out += "\\u00";
            out += hex[(c >> 4) & 0xF];
            out += hex[c & 0xF];
        } else {
            out.append(text, at, length);
        }
        at += length;
    }
    return out + "\"";
}

void printJson(const SolveAnswer& answer, bool refined, std::ostream& out)
{
    out << "{\n  \"latitude\": " << answer.latitude << ",\n  \"longitude\": " << answer.longitude
        << ",\n  \"scroll\": " << answer.scroll << ",\n  \"rms\": " << answer.rms << ",\n  \"objects\": [";
    for (size_t i = 0; i < answer.objects.size(); ++i) {
        const SolveObject& o = answer.objects[i];
        out << (i ? ",\n" : "\n") << "    {\"name\": " << jsonString(o.name)
            << ", \"residual\": " << fixed(answer.residuals[i], 6);
        if (refined)
            out << ", \"texture\": [" << fixed(o.texture.x, 3) << ", " << fixed(o.texture.y, 3)
                << "], \"reference\": [" << fixed(o.reference.x, 3) << ", " << fixed(o.reference.y, 3) << "]";
        out << "}";
    }
    out << "\n  ]\n}\n";
}

void printText(const SolveAnswer& answer, bool refined, std::ostream& out)
{
    out << answer.latitude << ' ' << answer.longitude << ' ' << answer.scroll << ' ' << answer.rms << '\n';
    for (size_t i = 0; i < answer.objects.size(); ++i) {
        const SolveObject& o = answer.objects[i];
        out << o.name << ' ' << fixed(answer.residuals[i], 6);
        if (refined)
            out << ' ' << positionText(o.texture) << ' ' << positionText(o.reference);
        out << '\n';
    }
}

} // namespace

void RunSolve(const SolveArguments& a, CliStreams& io)
{
    std::optional<Picture> texture;
    if (a.textureFile)
        texture = render::LoadImageFile(*a.textureFile);

    SolveRequest request;
    request.width = texture ? texture->width() : *a.width;
    request.objects = readObjects(a);
    request.refineRadius = a.refineRadius;
    request.grid = a.grid;
    request.separator = kCommandLineSeparator;

    // The reference is read only once the positions have passed their checks.
    std::optional<Picture> reference;
    if (a.refineRadius) {
        CheckSolveRequest(request);
        reference = render::LoadImageFile(*a.referenceFile);
        request.texture = &*texture;
        request.reference = &*reference;
        request.referenceName = *a.referenceFile;
    }

    const SolveAnswer answer = SolveAngles(request);
    if (a.json)
        printJson(answer, a.refineRadius.has_value(), io.out);
    else
        printText(answer, a.refineRadius.has_value(), io.out);
}

} // namespace gyrelle::cli
