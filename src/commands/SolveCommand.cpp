// "Solve". What it reads and checks, in order, and where each fault stops it:
//
//   1. the positions                    the front end reads them (ReadSolveObject,
//                                       ReadObjectsFile): a text that is no number
//   2. width, count, images             CheckSolveRequest: a texture under 4 pixels
//                                       wide, fewer than two objects, the first
//                                       position outside its image
//   3. refining, when asked             the reference's width, then per object its
//                                       texture position, then its reference position
//   4. the rotation                     objects in one direction, in line, or fitting
//                                       two rotations alike
//   5. the angles as texts, and the residuals of those texts read back
#include "commands/SolveCommand.h"

#include "calibration/Centroid.h"
#include "calibration/RotationSolve.h"
#include "commands/NumberText.h"
#include "platform/Exceptions.h"

#include <charconv>
#include <fstream>
#include <istream>
#include <map>

namespace gyrelle {

namespace {

// In the order of SolveObject::texts, since ReadSolveObject indexes both with the same number.
const char* const kFieldNames[4] = {"texture x", "texture y", "reference x", "reference y"};

// The separator in place of the "." that to_chars writes.
std::string withSeparator(std::string text, const DecimalSeparator& separator)
{
    const size_t point = text.find('.');
    if (point != std::string::npos)
        text.replace(point, 1, separator.text());
    return text;
}

// The shortest digits that read back as the same double, for numbers inside messages: a radius of
// 50 appears as "50", not "50.000".
std::string shortest(long double value, const DecimalSeparator& separator)
{
    char digits[64];
    const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, double(value));
    return withSeparator(std::string(digits, end), separator);
}

// Longitude and scroll are turns: one that rounds up to a full turn is 0.
std::string turnText(long double degrees, const DecimalSeparator& separator)
{
    // Formatted with the default separator first, so the full turn is compared in one fixed
    // spelling and the caller's separator goes in afterwards. 359.9999997 rounds to "360.000000"
    // and becomes "0.000000", which keeps 360 out of the answer.
    const std::string text = FixedText(degrees, 6, DecimalSeparator());
    return withSeparator(text == "360.000000" ? "0.000000" : text, separator);
}

std::string pointText(PixelPoint p, const DecimalSeparator& separator)
{
    return PositionText(p.x, separator) + " " + PositionText(p.y, separator);
}

std::string sizeText(const SkySize& size)
{
    return std::to_string(size.width) + " x " + std::to_string(size.height);
}

// Splits a line at runs of blanks, dropping everything from the first "#" on. A "#" inside a word
// cuts it too: "M31#2 10" leaves the single field "M31". The carriage return counts as a blank, so
// a file with CRLF line ends does not leave one stuck to its last field.
std::vector<std::string> fieldsOf(const std::string& line)
{
    std::vector<std::string> fields;
    std::string field;
    for (const char c : line.substr(0, line.find('#'))) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f') {
            if (!field.empty())
                fields.push_back(std::move(field));
            // A moved-from string has unspecified contents, so it must be cleared before the next
            // field is gathered.
            field.clear();
        } else {
            field += c;
        }
    }
    // A field that runs to the end of the line has no blank after it to store it.
    if (!field.empty())
        fields.push_back(std::move(field));
    return fields;
}

// Decides whether a position names a pixel or a point: outer spaces are ignored, then one optional
// sign and at least one digit must make up the whole text. "+12" is an integer; "12.0", "1e3" and
// a lone "+" are not.
bool isIntegerText(std::string text)
{
    text.erase(0, text.find_first_not_of(' '));
    text.erase(text.find_last_not_of(' ') + 1);
    const size_t digits = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
    return text.size() > digits && text.find_first_not_of("0123456789", digits) == std::string::npos;
}

// The problem carries indices, not names, so `objects` must be the list, in the same order, whose
// positions raised it.
std::string problemMessage(const SolveProblem& p, const std::vector<SolveObject>& objects, const SkySize& size)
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
        // Leaves the switch for the general sentence at the end.
        break;
    }
    return "the positions fit more than one rotation equally well: no unique rotation";
}

// Moves a position to the brightness centroid around it, or fails with
// `where` before the reason and `around` naming the position.
PixelPoint centroidOrFail(const Bitmap& image, PixelPoint start, long double radius, const std::string& where,
                          const std::string& around, const DecimalSeparator& separator)
{
    // Each status but Settled ends in an exception, so a caller that gets a point back can use it
    // without a further test.
    const CentroidResult r = BrightnessCentroid(image, start, {radius});
    switch (r.status) {
    case CentroidResult::Status::Settled:
        return r.point;
    case CentroidResult::Status::NoLight:
        throw Exception(where + "no light above the background within " + shortest(radius, separator) + " px of "
                        + around);
    case CentroidResult::Status::Unsettled:
        throw Exception(where + "the brightness centroid near " + around + " does not settle");
    case CentroidResult::Status::Wandered:
        break;
    }
    throw Exception(where + "the brightness centroid drifts more than " + shortest(2 * radius, separator) + " px from "
                    + around + " (a brighter object nearby?)");
}

// Supplies the two pieces that centroidOrFail builds its messages around, as in "object 2: no
// light above the background within 8 px of its texture position 10.000 20.000".
PixelPoint refineObject(const Bitmap& image, PixelPoint typed, long double radius, const SolveObject& object,
                        const char* side, const DecimalSeparator& separator)
{
    return centroidOrFail(image, typed, radius, "object " + object.label + ": ",
                          "its " + std::string(side) + " position " + pointText(typed, separator), separator);
}

// One line without its newline, into `line`; false at the end of the file.
// Stops once the line is longer than kMaxObjectsLine (the caller refuses it):
// a file such as /dev/zero has no newline at all.
bool readBoundedLine(std::istream& in, std::string& line)
{
    // Cleared here because the caller reuses one string for all lines.
    line.clear();
    for (char c; in.get(c);) {
        if (c == '\n')
            return true;
        line += c;
        // An overlong line comes back as true with one byte more than the limit; its length is how
        // the caller recognises it.
        if (line.size() > kMaxObjectsLine)
            return true;
    }
    // A last line without a newline still counts, while a file that ends in a newline yields no
    // extra empty line. Empty lines further up return true above.
    return !line.empty();
}

// Keeps the objects' order, so that the indices in a SolveError and the order of the residuals
// match the object list.
std::vector<ObjectPositions> positionsOf(const std::vector<SolveObject>& objects)
{
    std::vector<ObjectPositions> positions;
    positions.reserve(objects.size());
    for (const SolveObject& o : objects)
        positions.push_back({o.texture, o.reference});
    return positions;
}

} // namespace

long double PositionValue(const std::string& text, const DecimalSeparator& separator)
{
    // The text is converted before its form is looked at, so a text that is no number throws here.
    // Half a pixel is added for negative integers too: "-3" gives -2.5, the centre of the pixel
    // covering [-3, -2).
    const long double value = StrToFloat(text, separator);
    return isIntegerText(text) ? value + 0.5L : value;
}

SolveObject ReadSolveObject(std::string name, std::string label, const std::array<std::string, 4>& texts,
                            const DecimalSeparator& separator)
{
    SolveObject object{std::move(name), std::move(label), {}, {}, texts};
    long double values[4];
    for (size_t f = 0; f < 4; ++f) {
        try {
            values[f] = PositionValue(texts[f], separator);
        } catch (const EConvertError&) {
            // The label is taken from the object because the parameter has been moved from by now.
            throw Exception("object " + object.label + ": " + kFieldNames[f] + " \"" + texts[f] + "\" is not a number");
        }
    }
    object.texture = {values[0], values[1]};
    object.reference = {values[2], values[3]};
    return object;
}

std::vector<SolveObject> ReadObjectsFile(const std::string& fileName, const DecimalSeparator& separator)
{
    std::ifstream file(fileName, std::ios::binary);
    if (!file)
        throw EFOpenError(fileName);
    // Holds a line's texts unconverted, so that faults in the layout of the whole file are found
    // before the first bad number.
    struct Line {
        std::string name, label;
        std::array<std::string, 4> texts;
    };
    std::vector<Line> lines;
    std::map<std::string, int> lineOfName;
    std::string line;
    // Blank and comment lines advance the number as well, so messages give the line as an editor
    // counts it.
    for (int number = 1; readBoundedLine(file, line); ++number) {
        if (line.size() > kMaxObjectsLine)
            throw Exception(fileName + " line " + std::to_string(number) + " is longer than "
                            + std::to_string(kMaxObjectsLine) + " bytes");
        const std::vector<std::string> fields = fieldsOf(line);
        if (fields.empty())
            continue;
        const std::string where = fileName + " line " + std::to_string(number);
        if (fields.size() != 5)
            throw Exception(where + ": expected NAME TX TY RX RY, found " + std::to_string(fields.size())
                            + (fields.size() == 1 ? " field" : " fields"));
        // emplace leaves an existing entry alone, so for a repeated name the iterator points at
        // the line that used it first.
        const auto [it, isNew] = lineOfName.emplace(fields[0], number);
        if (!isNew)
            throw Exception(where + ": the name " + fields[0] + " is already used on line "
                            + std::to_string(it->second));
        lines.push_back({fields[0], fields[0] + " (" + where + ")", {fields[1], fields[2], fields[3], fields[4]}});
    }
    // The loop ends alike at the end of the file and on a read fault. Telling them apart here
    // keeps a partly read list from being solved as if it were complete.
    if (file.bad())
        throw EReadError();
    std::vector<SolveObject> objects;
    objects.reserve(lines.size());
    for (Line& l : lines)
        objects.push_back(ReadSolveObject(std::move(l.name), std::move(l.label), l.texts, separator));
    return objects;
}

std::string FixedText(long double value, int decimals, const DecimalSeparator& separator)
{
    // Room for the largest double, which has 309 digits before the point, with its sign, the point
    // and the few decimals used here.
    char digits[400];
    const auto [end, ec] =
        std::to_chars(digits, digits + sizeof digits, double(value), std::chars_format::fixed, decimals);
    std::string text(digits, end);
    // Drops the sign when no digit other than zero is left: -0.0000001 with six decimals is
    // written "0.000000", while "-0.000001" keeps its sign.
    if (text.front() == '-' && text.find_first_not_of("-0.") == std::string::npos)
        text.erase(0, 1);
    return withSeparator(std::move(text), separator);
}

void CheckSolveRequest(const SolveRequest& request)
{
    const SkySize size = skySize(request.width, request.grid);
    try {
        // The checker knows positions alone; its error is turned into a sentence with the object's
        // label and texts here.
        CheckObjectPositions(size, positionsOf(request.objects));
    } catch (const SolveError& e) {
        throw Exception(problemMessage(e.problem(), request.objects, size));
    }
}

SolveAnswer SolveAngles(const SolveRequest& request)
{
    // Comes before the pictures are touched, so a bad position is reported ahead of any fault
    // found in refining.
    CheckSolveRequest(request);
    const SkySize size = skySize(request.width, request.grid);
    const DecimalSeparator& separator = request.separator;

    SolveAnswer answer;
    answer.objects = request.objects;
    // A radius obliges the caller to set both picture pointers, which are dereferenced without a
    // test. Without one they may stay null.
    if (request.refineRadius) {
        const long double radius = *request.refineRadius;
        const Picture& texture = *request.texture;
        const Picture& reference = *request.reference;
        if (reference.width() != size.width)
            throw Exception("the reference image " + request.referenceName + " is " + std::to_string(reference.width())
                            + " pixels wide and the texture " + std::to_string(size.width)
                            + ": its positions must be pixels of an output image of the texture's size");
        // Works on the answer's copy and leaves the request as it was. For each object the texture
        // position is refined before the reference position, so the first failure in that order is
        // the one reported.
        for (SolveObject& o : answer.objects) {
            o.texture = refineObject(texture.bitmap(), o.texture, radius, o, "texture", separator);
            o.reference = refineObject(reference.bitmap(), o.reference, radius, o, "reference", separator);
            // The texts must follow the moved points, since later messages and the returned
            // objects show them.
            o.texts = {PositionText(o.texture.x, separator), PositionText(o.texture.y, separator),
                       PositionText(o.reference.x, separator), PositionText(o.reference.y, separator)};
        }
    }

    // Taken after refining, from the points themselves and not their three-decimal texts, so that
    // rounding does not enter the solution.
    const std::vector<ObjectPositions> positions = positionsOf(answer.objects);
    try {
        const Rotation solved = SolveRotation(size, positions);
        const RotationAngles angles = anglesOfRotation(size, solved);
        // Latitude is no turn, so it does not go through turnText. All three texts are written
        // with the separator they are read back with below.
        answer.latitude = FixedText(angles.latitude, 6, separator);
        answer.longitude = turnText(angles.longitude, separator);
        answer.scroll = turnText(angles.scroll, separator);
    } catch (const SolveError& e) {
        throw Exception(problemMessage(e.problem(), answer.objects, size));
    }

    // The residuals are those of the angles as written, which are the angles
    // "Project" will be given.
    answer.angles = {StrToFloat(answer.latitude, separator), StrToFloat(answer.longitude, separator),
                     StrToFloat(answer.scroll, separator)};
    // Uses the rotation rebuilt from the rounded angles, not `solved`: a latitude of 12.3456789 is
    // written as 12.345679, and the residuals include that difference.
    answer.residuals = ObjectResiduals(size, rotationOfAngles(size, answer.angles), positions);
    answer.rms = FixedText(RootMeanSquare(answer.residuals), 6, separator);
    return answer;
}

PixelPoint RefinePick(const Bitmap& image, PixelPoint clicked, long double radius, const DecimalSeparator& separator)
{
    // Written as a negated range so that a NaN, which fails both comparisons, is refused as well.
    // 0 is refused and kMaxRefineRadius itself accepted.
    if (!(radius > 0 && radius <= kMaxRefineRadius))
        throw Exception("the centroid radius must be above 0 and at most " + shortest(kMaxRefineRadius, separator)
                        + " px, not " + shortest(radius, separator));
    // A lone pick has no object to name, so the prefix is empty and the message describes the
    // position by its coordinates.
    return centroidOrFail(image, clicked, radius, "", pointText(clicked, separator), separator);
}

} // namespace gyrelle
