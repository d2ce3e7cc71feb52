/*
 * Gathers the objects to solve for as texts, which are turned into points separately, one side at
 * a time. ReadObjects gives the same form whether they come from a file or the parsed command
 * line, with a label for messages, and ReadPosition uses that label to name the object whose text
 * is no number.
 */
#include "cli/SolveObjects.h"

#include "cli/CliCommands.h"
#include "commands/NumberText.h"
#include "platform/Exceptions.h"

#include <fstream>
#include <map>

namespace gyrelle::cli {

namespace {

// Indexed like TypedObject::texts.
const char* const kFieldNames[4] = {"texture x", "texture y", "reference x", "reference y"};

// A "#" ends the line even inside a word, and a run of blanks gives no empty field. "\r" counts as
// a blank, so lines ending in CR LF read the same.
std::vector<std::string> fieldsOf(const std::string& line)
{
    std::vector<std::string> fields;
    std::string field;
    for (const char c : line.substr(0, line.find('#'))) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f') {
            if (!field.empty())
                fields.push_back(std::move(field));
            field.clear();
        } else {
            field += c;
        }
    }
    if (!field.empty())
        fields.push_back(std::move(field));
    return fields;
}

std::vector<TypedObject> readFile(const std::string& fileName)
{
    std::ifstream file(fileName, std::ios::binary);
    if (!file)
        throw EFOpenError(fileName);
    std::vector<TypedObject> objects;
    std::map<std::string, int> lineOfName;
    std::string line;
    // Blank lines are counted too, so messages give the line's true number.
    for (int number = 1; std::getline(file, line); ++number) {
        const std::vector<std::string> fields = fieldsOf(line);
        if (fields.empty())
            continue;
        const std::string where = fileName + " line " + std::to_string(number);
        if (fields.size() != 5)
            throw Exception(where + ": expected NAME TX TY RX RY, found " + std::to_string(fields.size())
                            + (fields.size() == 1 ? " field" : " fields"));
        // emplace leaves an existing entry alone, so it->second is the line of first use.
        const auto [it, isNew] = lineOfName.emplace(fields[0], number);
        if (!isNew)
            throw Exception(where + ": the name " + fields[0] + " is already used on line "
                            + std::to_string(it->second));
        objects.push_back({fields[0], fields[0] + " (" + where + ")", {fields[1], fields[2], fields[3], fields[4]}});
    }
    // getline also stops on a read error, which bad() tells from the end of the file.
    if (file.bad())
        throw EReadError();
    return objects;
}

// Spaces alone or a sign alone are no integer: at least one digit must remain.
bool isIntegerText(std::string text)
{
    text.erase(0, text.find_first_not_of(' '));
    text.erase(text.find_last_not_of(' ') + 1);
    const size_t digits = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
    return text.size() > digits && text.find_first_not_of("0123456789", digits) == std::string::npos;
}

} // namespace

std::vector<TypedObject> ReadObjects(const SolveArguments& a)
{
    if (a.objectsFile)
        return readFile(*a.objectsFile);
    std::vector<TypedObject> objects;
    // Relies on both lists having the same even length, as ParseSolveArguments checks. i = 2 gives
    // object "2".
    for (size_t i = 0; i + 1 < a.texture.size(); i += 2) {
        const std::string name = std::to_string(i / 2 + 1);
        objects.push_back({name, name, {a.texture[i], a.texture[i + 1], a.reference[i], a.reference[i + 1]}});
    }
    return objects;
}

PixelPoint ReadPosition(const TypedObject& object, PositionSide side)
{
    const int field = side == PositionSide::Texture ? 0 : 2;
    const auto read = [&](int f) -> long double {
        const std::string& text = object.texts[size_t(f)];
        try {
            const long double value = StrToFloat(text, kCommandLineSeparator);
            return isIntegerText(text) ? value + 0.5L : value;
        } catch (const EConvertError&) {
            throw Exception("object " + object.label + ": " + kFieldNames[f] + " \"" + text + "\" is not a number");
        }
    };
    // x is read first, so it is the one named when both texts are bad.
    const long double x = read(field);
    return {x, read(field + 1)};
}

} // namespace gyrelle::cli
