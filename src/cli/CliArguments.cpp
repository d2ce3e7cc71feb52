/*
 * Turns the words after a command's name into that command's argument structure, or throws
 * UsageError with the text to show. Each command's parser hands scan a table of the options it
 * accepts (an empty one for frames), and scan sorts the words into options with their values and
 * positionals. The parser returns a default structure at once when help was asked for, and
 * otherwise picks its values out of the scanned line. Widths, pixel limits, filters and frames are
 * converted here; angles, positions and most other texts pass on unread.
 */
#include "cli/CliArguments.h"

#include <charconv>
#include <map>
#include <span>

namespace gyrelle::cli {

namespace {

struct OptionRule {
    const char* name;  // "--lat"
    const char* alias; // "-o", or nullptr
    // The exact number of words scan takes after the option; 0 makes it a plain flag, recorded
    // with an empty list of values.
    int valueCount;
};

// What scan found, before any command's own rules are applied. An option that was not given has no
// entry, so presence is tested with count or find, and a flag such as --nested counts by its entry
// alone.
struct ScannedLine {
    std::vector<std::string> positionals;
    std::map<std::string, std::vector<std::string>> options; // by rule name
    bool help = false;
};

// Matches the whole word only, so a shortened option name is not found. The result points into the
// caller's table, or is nullptr for an unknown word.
const OptionRule* findOption(std::span<const OptionRule> rules, const std::string& word)
{
    for (const OptionRule& rule : rules)
        if (word == rule.name || (rule.alias && word == rule.alias))
            return &rule;
    return nullptr;
}

// Values are taken as they come, so "--lon -10" reads -10 as the value.
// "--name=value" is accepted for options of one value; "--" ends the options.
ScannedLine scan(const std::vector<std::string>& args, std::span<const OptionRule> rules)
{
    ScannedLine line;
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& word = args[i];
        // A lone "-" and an empty word count as positionals. A negative number is a positional
        // only after "--"; elsewhere, unless an option takes it as a value, it is looked up as an
        // option and refused.
        if (optionsEnded || word.size() < 2 || word[0] != '-') {
            line.positionals.push_back(word);
            continue;
        }
        // Only the first "--" is dropped; once optionsEnded is set, the test above takes a second
        // one as a positional.
        if (word == "--") {
            optionsEnded = true;
            continue;
        }
        // The scan goes on after a help word, so a mistake later on the line still throws and wins
        // over the help text. A help word in a value's place, as in "--lat -h", never gets here
        // and is stored as the value.
        if (word == "-h" || word == "--help") {
            line.help = true;
            continue;
        }
        std::string name = word;
        std::optional<std::string> inlineValue;
        // Only words starting with "--" are split, and at the first "=" alone: "--output=a=b.png"
        // gives the value "a=b.png", while "-o=a.png" stays whole and is refused as an unknown
        // option.
        if (const size_t eq = word.find('='); word.rfind("--", 0) == 0 && eq != std::string::npos) {
            name = word.substr(0, eq);
            inlineValue = word.substr(eq + 1);
        }
        const OptionRule* rule = findOption(rules, name);
        if (!rule)
            throw UsageError("unknown option " + name);
        // Entries are keyed by the rule's name, not by the word typed, so "-o a.png --output
        // b.png" is caught as a repeat too.
        if (line.options.count(rule->name))
            throw UsageError(std::string("option ") + rule->name + " given twice");
        std::vector<std::string> values;
        if (inlineValue) {
            if (rule->valueCount != 1)
                throw UsageError(std::string("option ") + rule->name + " takes "
                                 + std::to_string(rule->valueCount) + " values, not one after \"=\"");
            values.push_back(*inlineValue);
        } else {
            // i is below args.size(), so the subtraction cannot wrap. With 5 words and the option
            // at index 2, 2 words are left: enough for one value, too few for --texture with its
            // 4.
            if (args.size() - i - 1 < size_t(rule->valueCount))
                throw UsageError(std::string("option ") + rule->name + " needs "
                                 + (rule->valueCount == 1 ? std::string("a value")
                                                          : std::to_string(rule->valueCount) + " values"));
            values.assign(args.begin() + i + 1, args.begin() + i + 1 + rule->valueCount);
            // Stops on the last value taken; the loop's own ++i then moves to the next word.
            i += size_t(rule->valueCount);
        }
        line.options[rule->name] = std::move(values);
    }
    return line;
}

// For options whose rule takes at least one value: a flag's entry is an empty list, on which
// front() is not allowed. The reference points into `line` and is valid only while that lives.
const std::string& required(const ScannedLine& line, const char* name)
{
    const auto it = line.options.find(name);
    if (it == line.options.end())
        throw UsageError(std::string("missing ") + name);
    return it->second.front();
}

// For commands that take options only. Words after "--" are positionals as well, so they are
// refused here too.
void noPositionals(const ScannedLine& line)
{
    if (!line.positionals.empty())
        throw UsageError("unexpected argument \"" + line.positionals.front() + "\"");
}

// Indexes the values without checking their number, so the option's rule must ask for 4; scan has
// then made sure that all four are there.
std::array<std::string, 4> fourValues(const ScannedLine& line, const char* name)
{
    const auto it = line.options.find(name);
    if (it == line.options.end())
        throw UsageError(std::string("missing ") + name + " X1 Y1 X2 Y2");
    return {it->second[0], it->second[1], it->second[2], it->second[3]};
}

// The three angles, or --from and --to in their place (--from optional
// where the texture may name its own frame).
struct FrameOptions {
    std::optional<SkyFrame> from;
    std::optional<SkyFrame> to;
};

// An empty result means that neither frame option was given, and the caller then asks for the
// three angles. Otherwise `to` is always set, and `from` may be empty only when fromRequired is
// false.
std::optional<FrameOptions> frameOptions(const ScannedLine& line, bool fromRequired)
{
    const bool from = line.options.count("--from") != 0, to = line.options.count("--to") != 0;
    if (!from && !to)
        return std::nullopt;
    // Tested before the checks for a missing partner, so "--from galactic --lat 10" is told about
    // the mixture and not about the missing --to. One angle is enough to be refused.
    for (const char* angle : {"--lat", "--lon", "--scroll"})
        if (line.options.count(angle))
            throw UsageError(std::string("give either --lat, --lon and --scroll or --from and --to, not ") + angle
                             + " with " + (from ? "--from" : "--to"));
    if (!to)
        throw UsageError("--from needs --to FRAME");
    if (!from && fromRequired)
        throw UsageError("--to needs --from FRAME");
    FrameOptions frames;
    if (from)
        frames.from = ParseSkyFrame(line.options.at("--from").front());
    frames.to = ParseSkyFrame(line.options.at("--to").front());
    return frames;
}

} // namespace

SkyFrame ParseSkyFrame(const std::string& name)
{
    if (const std::optional<SkyFrame> frame = skyFrameNamed(name))
        return *frame;
    throw UsageError("unknown frame \"" + name + "\" (frames: " + skyFrameNames() + ")");
}

int32_t ParseWidth(const std::string& text)
{
    int32_t value = 0;
    const char* end = text.data() + text.size();
    // from_chars alone would accept a minus sign for a signed type, so "-5" has to be stopped
    // here. Signs, blanks and decimal points all fail this test, and so does an empty text.
    const bool digitsOnly = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
    // Reports overflow through ec: "2147483647" is read, "2147483648" is out of range and ends in
    // the same usage error as a text that is no number.
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (!digitsOnly || ec != std::errc() || ptr != end)
        throw UsageError("--width needs a whole number of pixels from 0 to 2147483647, not \"" + text + "\"");
    return value;
}

FilterKind ParseFilter(const std::string& name)
{
    if (const std::optional<FilterKind> kind = FilterNamed(name))
        return *kind;
    // The list of names is put together only on failure, from FilterNames, so the message follows
    // that list without a second copy here.
    std::string names;
    for (const std::string_view known : FilterNames())
        names += (names.empty() ? "" : ", ") + std::string(known);
    throw UsageError("unknown filter \"" + name + "\" (filters: " + names + ")");
}

// Reads as ParseWidth does but into 64 bits: 18446744073709551615 is the largest value taken, one
// more is refused. 0 passes through as it is and stands for no limit.
uint64_t ParseMaxPixels(const std::string& text)
{
    uint64_t value = 0;
    const char* end = text.data() + text.size();
    const bool digitsOnly = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (!digitsOnly || ec != std::errc() || ptr != end)
        throw UsageError("--max-pixels needs a whole number of pixels (0 for no limit), not \"" + text + "\"");
    return value;
}

ProjectArguments ParseProjectArguments(const std::vector<std::string>& args, bool& help)
{
    // The last number of each entry tells scan how many words to consume; --nested is the only
    // flag here. A new option needs its entry in this table as well as a line below that stores
    // its value, since scan refuses names it does not find.
    static constexpr OptionRule rules[] = {
        {"--lat", nullptr, 1},    {"--lon", nullptr, 1},          {"--scroll", nullptr, 1},
        {"--output", "-o", 1},    {"--compression", nullptr, 1},  {"--max-pixels", nullptr, 1},
        {"--filter", nullptr, 1}, {"--size", nullptr, 1},         {"--width", nullptr, 1},
        {"--memory", nullptr, 1}, {"--temp-dir", nullptr, 1},
        {"--from", nullptr, 1},   {"--to", nullptr, 1},

        {"--cube", nullptr, 1},   {"--cube-layout", nullptr, 1},  {"--cube-preset", nullptr, 1},
        {"--cube-up", nullptr, 1}, {"--dome", nullptr, 1},        {"--fov", nullptr, 1},
        {"--tilt", nullptr, 1},   {"--azimuth", nullptr, 1},      {"--texture-cube", nullptr, 1},

        {"--healpix", nullptr, 1}, {"--nested", nullptr, 0}};
    const ScannedLine line = scan(args, rules);
    help = line.help;
    // Comes before every check of what is missing, so that "project --help" works without a
    // texture. The caller must look at `help` before using the result.
    if (help)
        return {};
    if (line.positionals.empty())
        throw UsageError("missing TEXTURE");
    if (line.positionals.size() > 1)
        throw UsageError("unexpected argument \"" + line.positionals[1] + "\"");
    ProjectArguments a;
    a.texture = line.positionals.front();
    // false lets --to stand alone: fromFrame then stays empty, for the texture's own frame. With
    // no frame option at all, each of the three angles is required.
    if (const std::optional<FrameOptions> frames = frameOptions(line, false)) {
        a.fromFrame = frames->from;
        a.toFrame = frames->to;
    } else {
        a.latitude = required(line, "--lat");
        a.longitude = required(line, "--lon");
        a.scroll = required(line, "--scroll");
    }
    // From here on, an option that was not given leaves the default of ProjectArguments in place,
    // such as the nearest filter or the 2^30 pixel limit.
    if (const auto it = line.options.find("--output"); it != line.options.end())
        a.output = it->second.front();
    if (const auto it = line.options.find("--compression"); it != line.options.end())
        a.compression = it->second.front();
    if (const auto it = line.options.find("--max-pixels"); it != line.options.end())
        a.maxPixels = ParseMaxPixels(it->second.front());
    if (const auto it = line.options.find("--filter"); it != line.options.end())
        a.filter = ParseFilter(it->second.front());
    if (const auto it = line.options.find("--memory"); it != line.options.end())
        a.memory = it->second.front();
    if (const auto it = line.options.find("--temp-dir"); it != line.options.end())
        a.tempDir = it->second.front();
    // Both set the output size, so only one may be given. The texts are stored unread; unlike the
    // width of the other commands, this one does not go through ParseWidth.
    const auto size = line.options.find("--size"), width = line.options.find("--width");
    if (size != line.options.end() && width != line.options.end())
        throw UsageError("give either --size WxH or --width W, not both");
    if (size != line.options.end())
        a.size = size->second.front();
    if (width != line.options.end())
        a.width = width->second.front();
    // Copies one option's text as typed, or leaves the target empty, so that later code can tell
    // "not given" from any given value.
    auto typed = [&](const char* name, std::optional<std::string>& to) {
        if (const auto it = line.options.find(name); it != line.options.end())
            to = it->second.front();
    };
    typed("--cube", a.cube);
    typed("--cube-layout", a.cubeLayout);
    typed("--cube-preset", a.cubePreset);
    typed("--cube-up", a.cubeUp);
    typed("--dome", a.dome);
    typed("--fov", a.fov);
    typed("--tilt", a.tilt);
    typed("--azimuth", a.azimuth);
    typed("--texture-cube", a.textureCube);
    // Runs last because it checks against the size and width already stored in `a`. The pointer
    // leads into `line`, which outlives the call; nullptr says that --healpix was not given.
    ParseHealpixOptions(line.options.count("--healpix") ? &line.options.at("--healpix").front() : nullptr,
                        line.options.count("--nested") != 0, a);
    return a;
}

ComputeArguments ParseComputeArguments(const std::vector<std::string>& args, bool& help)
{
    static constexpr OptionRule rules[] = {
        {"--width", nullptr, 1}, {"--texture-file", nullptr, 1}, {"--texture", nullptr, 4}, {"--reference", nullptr, 4}};
    const ScannedLine line = scan(args, rules);
    help = line.help;
    if (help)
        return {};
    noPositionals(line);
    ComputeArguments a;
    const bool width = line.options.count("--width") != 0;
    const bool file = line.options.count("--texture-file") != 0;
    // Equal flags mean both or neither, so this one test makes sure that exactly one source of the
    // width is given.
    if (width == file)
        throw UsageError("give either --width W or --texture-file FILE");
    if (width)
        a.width = ParseWidth(required(line, "--width"));
    else
        a.textureFile = required(line, "--texture-file");
    a.texture = fourValues(line, "--texture");
    a.reference = fourValues(line, "--reference");
    return a;
}

MapArguments ParseMapArguments(const std::vector<std::string>& args, bool& help)
{
    static constexpr OptionRule rules[] = {
        {"--width", nullptr, 1}, {"--lat", nullptr, 1}, {"--lon", nullptr, 1}, {"--scroll", nullptr, 1},
        {"--from", nullptr, 1},  {"--to", nullptr, 1}};
    const ScannedLine line = scan(args, rules);
    help = line.help;
    if (help)
        return {};
    noPositionals(line);
    MapArguments a;
    a.width = ParseWidth(required(line, "--width"));
    // true because this command takes no texture that could name its own frame: --from and --to
    // come together or not at all.
    if (const std::optional<FrameOptions> frames = frameOptions(line, true)) {
        a.fromFrame = frames->from;
        a.toFrame = frames->to;
    } else {
        a.latitude = required(line, "--lat");
        a.longitude = required(line, "--lon");
        a.scroll = required(line, "--scroll");
    }
    return a;
}

FramesArguments ParseFramesArguments(const std::vector<std::string>& args, bool& help)
{
    // With an empty table every option except the help words and "--" is unknown, and only
    // positionals are left.
    const ScannedLine line = scan(args, {});
    help = line.help;
    if (help)
        return {};
    // Counting first makes the indexes 0 and 1 below valid, and lets the message say whether both
    // frames or only the second is missing.
    if (line.positionals.size() < 2)
        throw UsageError(line.positionals.empty() ? "missing FROM and TO frames" : "missing TO frame");
    if (line.positionals.size() > 2)
        throw UsageError("unexpected argument \"" + line.positionals[2] + "\"");
    return {ParseSkyFrame(line.positionals[0]), ParseSkyFrame(line.positionals[1])};
}

PatternArguments ParsePatternArguments(const std::vector<std::string>& args, bool& help)
{
    static constexpr OptionRule rules[] = {{"--width", nullptr, 1}, {"--output", "-o", 1}};
    const ScannedLine line = scan(args, rules);
    help = line.help;
    if (help)
        return {};
    noPositionals(line);
    PatternArguments a;
    if (const auto it = line.options.find("--width"); it != line.options.end()) {
        a.width = ParseWidth(it->second.front());
        // ParseWidth accepts 0 and 1, but W/2 is a whole-number division: a width of 1 would leave
        // no rows, 2 gives a picture of 2 x 1. The default width does not pass through this test.
        if (a.width < 2)
            throw UsageError("--width " + it->second.front() + ": the pattern needs at least 2 pixels (W x W/2)");
    }
    if (const auto it = line.options.find("--output"); it != line.options.end())
        a.output = it->second.front();
    return a;
}

} // namespace gyrelle::cli
