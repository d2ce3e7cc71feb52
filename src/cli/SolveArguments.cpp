/*
 * Turns the words after "solve" into a SolveArguments in two stages. The loop first gathers each
 * option's texts into a map by name, refusing unknown, repeated or incomplete options. The rules
 * on which options go together are then checked on the finished map, so the order of options on
 * the command line does not matter. Of the numbers, only the width and the radius are read here;
 * positions stay as text. A broken rule throws UsageError.
 */
#include "cli/SolveArguments.h"

#include "cli/CliArguments.h"
#include "commands/SolveCommand.h"

#include <charconv>
#include <map>

namespace gyrelle::cli {

namespace {

bool isOption(const std::string& word) { return word == "-h" || word.rfind("--", 0) == 0; }

// Every option of "solve" and how many values it takes; -1 for a list that
// runs up to the next option (positions are never negative, so a word such as
// "-1" is a value, which the command then finds outside the image).
int valueCountOf(const std::string& name)
{
    static const std::map<std::string, int> counts = {
        {"--width", 1},  {"--texture-file", 1}, {"--reference-file", 1}, {"--objects", 1},
        {"--refine", 1}, {"--json", 0},         {"--texture", -1},       {"--reference", -1},
        {"--reference-grid", 1},
    };
    const auto it = counts.find(name);
    if (it == counts.end())
        throw UsageError("unknown option " + name);
    return it->second;
}

// from_chars alone would take "1e3" or the front of "5x", so the shape is tested first. A text of
// the wrong shape leaves radius at 0, which the range test refuses with the same message as "0" or
// a radius above the maximum.
long double parseRadius(const std::string& text)
{
    // Digits with at most one ".", at least one digit.
    const bool shaped = !text.empty() && text.find_first_not_of("0123456789.") == std::string::npos
                        && text.find_first_of("0123456789") != std::string::npos
                        && text.find('.') == text.rfind('.');
    double radius = 0;
    if (shaped)
        std::from_chars(text.data(), text.data() + text.size(), radius);
    if (!(radius > 0 && radius <= kMaxRefineRadius))
        throw UsageError("--refine needs a radius in pixels above 0 and at most "
                         + std::to_string(int(kMaxRefineRadius)) + ", not \"" + text + "\"");
    return radius;
}

ReferenceGrid parseGrid(const std::string& text)
{
    if (text == "centre")
        return ReferenceGrid::PixelCentre;
    if (text == "corner")
        return ReferenceGrid::PixelCorner;
    throw UsageError("--reference-grid needs centre or corner, not \"" + text + "\"");
}

// The option must be present, as at() throws otherwise. Three texts fail here; four are two
// positions.
std::vector<std::string> positionList(const std::map<std::string, std::vector<std::string>>& options,
                                      const char* name)
{
    const std::vector<std::string>& values = options.at(name);
    if (values.size() % 2 != 0)
        throw UsageError(std::string(name) + " needs pairs of numbers X Y, not " + std::to_string(values.size())
                         + " numbers");
    return values;
}

} // namespace

SolveArguments ParseSolveArguments(const std::vector<std::string>& args, bool& help)
{
    std::map<std::string, std::vector<std::string>> options;
    help = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& word = args[i];
        if (word == "-h" || word == "--help") {
            help = true;
            continue;
        }
        if (!isOption(word))
            throw UsageError("unexpected argument \"" + word + "\"");
        std::string name = word;
        std::optional<std::string> inlineValue;
        // Splits at the first "=", so a file name may hold more of them: "--objects=a=b" gives the
        // value "a=b".
        if (const size_t eq = word.find('='); eq != std::string::npos) {
            name = word.substr(0, eq);
            inlineValue = word.substr(eq + 1);
        }
        const int count = valueCountOf(name);
        // Must come before options[name] below, which creates the entry.
        if (options.count(name))
            throw UsageError("option " + name + " given twice");
        std::vector<std::string>& values = options[name];
        if (inlineValue) {
            if (count != 1)
                throw UsageError("option " + name + " cannot be given with \"=\"");
            values.push_back(*inlineValue);
        } else if (count == 1) {
            if (i + 1 >= args.size())
                throw UsageError("option " + name + " needs a value");
            // Taken whatever it looks like, so a file name may begin with "--".
            values.push_back(args[++i]);
        } else if (count < 0) {
            // Leaves i on the last word taken; the loop's ++i then lands on the next option.
            while (i + 1 < args.size() && !isOption(args[i + 1]))
                values.push_back(args[++i]);
            if (values.empty())
                throw UsageError("option " + name + " needs positions X1 Y1 X2 Y2 ...");
        }
    }
    // Help skips the rules on combinations, but the words have already passed the checks of the
    // loop.
    if (help)
        return {};

    SolveArguments a;
    const auto given = [&](const char* name) { return options.count(name) != 0; };
    const auto value = [&](const char* name) { return options.at(name).front(); };

    // Equal when both are given or neither is, and both cases are wrong.
    if (given("--width") == given("--texture-file"))
        throw UsageError("give either --width W or --texture-file FILE");
    if (given("--width"))
        a.width = ParseWidth(value("--width"));
    else
        a.textureFile = value("--texture-file");

    const bool listed = given("--texture") || given("--reference");
    // Either list alone counts as listed, so that the missing one is named below.
    if (listed == given("--objects"))
        throw UsageError("give the objects either as --texture X1 Y1 ... --reference X1 Y1 ... or as --objects FILE");
    if (given("--objects")) {
        a.objectsFile = value("--objects");
    } else {
        if (!given("--texture"))
            throw UsageError("missing --texture X1 Y1 X2 Y2 ...");
        if (!given("--reference"))
            throw UsageError("missing --reference X1 Y1 X2 Y2 ...");
        a.texture = positionList(options, "--texture");
        a.reference = positionList(options, "--reference");
        // ReadObjects indexes both lists with one counter and relies on equal sizes. The message
        // counts positions: 4 and 6 texts are 2 and 3.
        if (a.texture.size() != a.reference.size())
            throw UsageError("--texture gives " + std::to_string(a.texture.size() / 2) + " positions and --reference "
                             + std::to_string(a.reference.size() / 2) + ": one of each per object");
    }

    if (given("--refine")) {
        a.refineRadius = parseRadius(value("--refine"));
        // With --width there is no texture picture to refine on, so that pairing fails here too.
        if (!a.textureFile || !given("--reference-file"))
            throw UsageError("--refine needs --texture-file and --reference-file");
        a.referenceFile = value("--reference-file");
    } else if (given("--reference-file")) {
        throw UsageError("--reference-file is read only by --refine");
    }
    if (given("--reference-grid"))
        a.grid = parseGrid(value("--reference-grid"));
    a.json = given("--json");
    return a;
}

} // namespace gyrelle::cli
