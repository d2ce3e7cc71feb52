/*
 * Checks how a decimal separator is built from a text and how one is taken from the locale
 * variables of the environment. The locale tests run in a fixture that saves four variables,
 * clears LC_ALL and LANG so that LC_NUMERIC decides, and puts all four back afterwards. The French
 * test compiles its own locale into a temporary folder, points LOCPATH at it, and is skipped where
 * that fails. It then checks that number texts follow the comma while the process itself stays in
 * the C locale.
 */
#include "commands/DecimalSeparator.h"
#include "commands/NumberText.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>

using namespace gyrelle;

namespace {

// The locale variables as a test found them, put back when it ends.
class LocaleEnvironment : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (auto& v : saved_) {
            // The value is copied into a string because the pointer from getenv may stop being
            // valid once setenv or unsetenv runs. An unset variable leaves the optional empty,
            // which TearDown tells apart from one set to an empty text.
            if (const char* value = std::getenv(v.name)) v.value = value;
        }
        unsetenv("LC_ALL");
        unsetenv("LANG");
    }

    void TearDown() override
    {
        for (const auto& v : saved_) {
            if (v.value) setenv(v.name, v.value->c_str(), 1);
            else unsetenv(v.name);
        }
        if (!temp_.empty()) std::filesystem::remove_all(temp_);
    }

    // A French locale compiled into a private LOCPATH, or nothing when this
    // machine cannot compile locales.
    std::optional<std::string> frenchLocalePath()
    {
        char pattern[] = "/tmp/gyrelle-locale-XXXXXX";
        // mkdtemp writes the final name over the X characters, so the pattern has to be a writable
        // array.
        if (!mkdtemp(pattern)) return std::nullopt;
        // Stored before the build is tried, so TearDown removes the folder even when localedef
        // fails.
        temp_ = pattern;
        const std::string command = "localedef -i fr_FR -f UTF-8 " + temp_.string() +
                                    "/fr_FR.UTF-8 >/dev/null 2>&1";
        std::system(command.c_str()); // warnings give a non-zero status; the file decides
        if (!std::filesystem::exists(temp_ / "fr_FR.UTF-8" / "LC_NUMERIC")) return std::nullopt;
        return temp_.string();
    }

private:
    struct Saved {
        const char* name;
        std::optional<std::string> value;
    };
    Saved saved_[4] = {{"LC_ALL", {}}, {"LC_NUMERIC", {}}, {"LANG", {}}, {"LOCPATH", {}}};
    std::filesystem::path temp_;
};

std::string printedOneAndAHalf()
{
    // snprintf takes its decimal point from the process locale, so this would give "1,5" had
    // reading the separator switched that locale.
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%.1f", 1.5);
    return buffer;
}

} // namespace

TEST(DecimalSeparatorTest, HoldsTheFirstCodePointOrAFullStop)
{
    EXPECT_EQ(DecimalSeparator().text(), ".");
    EXPECT_EQ(DecimalSeparator(",;").text(), ",");
    EXPECT_EQ(DecimalSeparator("\u066B\u066B").text(), "\u066B");
    EXPECT_EQ(DecimalSeparator("").text(), ".");
}

using ReadDecimalSeparatorTest = LocaleEnvironment;

TEST_F(ReadDecimalSeparatorTest, TheCLocaleGivesAFullStop)
{
    setenv("LC_NUMERIC", "C", 1);
    EXPECT_EQ(LocaleDecimalSeparator().text(), ".");
}

TEST_F(ReadDecimalSeparatorTest, ALocaleThatCannotBeLoadedGivesAFullStop)
{
    setenv("LC_NUMERIC", "xx_NOWHERE.UTF-8", 1);
    EXPECT_EQ(LocaleDecimalSeparator().text(), ".");
}

TEST_F(ReadDecimalSeparatorTest, AFrenchLocaleGivesACommaAndLeavesTheProcessLocaleAlone)
{
    const auto path = frenchLocalePath();
    if (!path) GTEST_SKIP() << "localedef cannot build fr_FR.UTF-8 here";
    setenv("LOCPATH", path->c_str(), 1);
    setenv("LC_NUMERIC", "fr_FR.UTF-8", 1);

    const DecimalSeparator separator = LocaleDecimalSeparator();
    EXPECT_EQ(separator.text(), ",");
    EXPECT_EQ(StrToFloat(" 27,1", separator), 27.1L);
    EXPECT_EQ(FloatToStr(3471.0L / 10, separator), "347,1");
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    EXPECT_EQ(printedOneAndAHalf(), "1.5");

    // LC_ALL outranks LC_NUMERIC, as it does for every other program.
    setenv("LC_ALL", "C", 1);
    EXPECT_EQ(LocaleDecimalSeparator().text(), ".");
}
