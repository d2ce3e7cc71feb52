// "map": single output pixels through the mapping "Project" uses, read as
// lines "x y" from standard input. Built for long streams: the mapping is set
// up once, input is read and output written in large blocks, and a failing
// pixel costs only its own line.
#include "cli/CliCommands.h"
#include "cli/CliUsage.h"
#include "platform/Exceptions.h"
#include "commands/FrameAngles.h"
#include "commands/NumberText.h"
#include "commands/ProjectCommand.h"
#include "projection/MapToSource.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <istream>
#include <ostream>
#include <string_view>
#include <vector>

namespace gyrelle::cli {

namespace {

constexpr size_t kBlock = 1 << 16;
// The longest input line taken: a pixel is two numbers, and an input without
// newlines (/dev/zero) must not grow one line without end.
constexpr size_t kMaxLine = 64 << 10;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Plain decimal integers are read directly; anything else (a sign with a
// hexadecimal prefix, "$1F", a bad text) goes through StrToInt, which gives
// the same values and the window's message for a text that is no integer.
int32_t readInteger(std::string_view token)
{
    int32_t value = 0;
    const char* first = token.data();
    const char* last = token.data() + token.size();
    if (first != last && *first == '+')
        ++first;
    if (first != last && (*first == '-' || (*first >= '0' && *first <= '9'))) {
        const auto [ptr, ec] = std::from_chars(first, last, value);
        if (ec == std::errc() && ptr == last && (first == token.data() || *first != '-'))
            return value;
    }
    return StrToInt(std::string(token));
}

void appendInteger(std::string& out, int64_t value)
{
    char digits[24];
    const auto [ptr, ec] = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, ptr);
}

// The column and row terms of pixels inside the image, each formed on first
// use: a long stream of pixels keeps coming back to the same columns and rows,
// and the terms are bit for bit what the mapping would form again.
class TermCache {
public:
    explicit TermCache(const MappingSetup& setup) : setup_(setup)
    {
        const size_t limit = size_t(1) << 20;
        columns_.resize(std::min(size_t(setup.geometry.width), limit));
        rows_.resize(std::min(size_t(setup.geometry.height), limit));
    }

    SourcePixel map(int32_t x, int32_t y)
    {
        return mapWithTerms(setup_, column(x), row(y));
    }

private:
    ColumnTerms column(int32_t x)
    {
        if (x < 0 || size_t(x) >= columns_.size())
            return columnTerms(setup_.geometry.step, setup_.sigma, x);
        std::optional<ColumnTerms>& slot = columns_[size_t(x)];
        if (!slot)
            slot = columnTerms(setup_.geometry.step, setup_.sigma, x);
        return *slot;
    }

    RowTerms row(int32_t y)
    {
        if (y < 0 || size_t(y) >= rows_.size())
            return rowTerms(setup_.geometry.quarter, y);
        std::optional<RowTerms>& slot = rows_[size_t(y)];
        if (!slot)
            slot = rowTerms(setup_.geometry.quarter, y);
        return *slot;
    }

    const MappingSetup& setup_;
    std::vector<std::optional<ColumnTerms>> columns_;
    std::vector<std::optional<RowTerms>> rows_;
};

class PixelLines {
public:
    PixelLines(const MappingSetup& setup, std::ostream& out) : terms_(setup), stream_(out)
    {
        out_.reserve(2 * kBlock);
    }

    void line(std::string_view text)
    {
        std::string_view tokens[3];
        size_t count = 0;
        size_t at = 0;
        while (at < text.size()) {
            while (at < text.size() && isBlank(text[at]))
                ++at;
            const size_t start = at;
            while (at < text.size() && !isBlank(text[at]))
                ++at;
            if (start < at) {
                if (count == 3)
                    break;
                tokens[count++] = text.substr(start, at - start);
            }
        }
        if (count == 0)
            return;
        ++lines_;
        if (count != 2) {
            error(text, "expected two whole numbers \"x y\"");
            return;
        }
        try {
            const int32_t x = readInteger(tokens[0]);
            const int32_t y = readInteger(tokens[1]);
            const SourcePixel source = terms_.map(x, y);
            appendInteger(out_, x);
            out_ += ' ';
            appendInteger(out_, y);
            out_ += ' ';
            appendInteger(out_, source.column);
            out_ += ' ';
            appendInteger(out_, source.row);
            out_ += '\n';
        } catch (const Exception& e) {
            error(text, e.message());
        }
        if (out_.size() >= kBlock)
            flush();
    }

    // Lines that were not blank, and how many of them failed.
    uint64_t lines() const { return lines_; }
    uint64_t failed() const { return failed_; }

    void flush()
    {
        stream_.write(out_.data(), std::streamsize(out_.size()));
        out_.clear();
    }

private:
    void error(std::string_view text, const std::string& message)
    {
        ++failed_;
        // The line as given, without its surrounding blanks.
        size_t first = 0, last = text.size();
        while (first < last && isBlank(text[first]))
            ++first;
        while (last > first && isBlank(text[last - 1]))
            --last;
        out_.append(text.substr(first, last - first));
        out_ += " error: ";
        out_ += message;
        out_ += '\n';
    }

    TermCache terms_;
    std::ostream& stream_;
    std::string out_;
    uint64_t lines_ = 0;
    uint64_t failed_ = 0;
};

} // namespace

int RunMap(const MapArguments& a, CliStreams& io)
{
    // Fails here, before any input is read, for a bad angle text or W = 0.
    const AngleTexts angles = a.toFrame ? FrameAngleTexts(*a.fromFrame, *a.toFrame, kCommandLineSeparator)
                                        : AngleTexts{a.latitude, a.longitude, a.scroll};
    const MappingSetup setup = ParseMappingSetup(angles, kCommandLineSeparator, a.width);

    PixelLines lines(setup, io.out);
    std::vector<char> block(kBlock);
    std::string partial;
    uint64_t number = 1; // of the line being read
    // Lines already mapped stay printed; the one too long ends the command.
    const auto bounded = [&](size_t length) {
        if (length <= kMaxLine)
            return;
        lines.flush();
        throw Exception("standard input line " + std::to_string(number) + " is longer than "
                        + std::to_string(kMaxLine) + " bytes");
    };
    while (io.in) {
        io.in.read(block.data(), std::streamsize(block.size()));
        const size_t got = size_t(io.in.gcount());
        if (got == 0)
            break;
        std::string_view rest(block.data(), got);
        for (size_t newline; (newline = rest.find('\n')) != std::string_view::npos;
             rest.remove_prefix(newline + 1), ++number) {
            bounded(partial.size() + newline);
            if (partial.empty()) {
                lines.line(rest.substr(0, newline));
            } else {
                partial.append(rest.substr(0, newline));
                lines.line(partial);
                partial.clear();
            }
        }
        bounded(partial.size() + rest.size());
        partial.append(rest);
    }
    if (!partial.empty())
        lines.line(partial);
    lines.flush();
    io.out.flush();
    if (lines.lines() != 0 && lines.failed() == lines.lines()) {
        io.err << kProgramName << ": no line could be mapped\n";
        io.err.flush();
        return kFailure;
    }
    return kSuccess;
}

} // namespace gyrelle::cli
