/*
 * Pins two text helpers with tables of inputs and expected results. ErrorBoxText adds a full stop
 * depending on the code of the last character, and ApplicationTitle derives a title from the last
 * component of a path. Several inputs are accented UTF-8 text, so endings and case changes are
 * checked beyond ASCII.
 */
#include "platform/ErrorBoxText.h"

#include <gtest/gtest.h>

using namespace gyrelle;

TEST(ErrorBoxTextTest, AppendsAFullStopAfterCharactersAboveIt)
{
    const struct {
        const char* message;
        const char* shown;
    } cases[] = {
        {"abc", "abc."},
        {"Division par zéro en virgule flottante", "Division par zéro en virgule flottante."},
        {"Extension de fichier graphique inconnue (.xyz)", "Extension de fichier graphique inconnue (.xyz)"},
        {"", ""},
        {"x)", "x)"},
        {"fin.", "fin."},
        {"a,", "a,"},
        {"a-", "a-"},
        {"a ", "a "},
        {"a!", "a!"},
        {"a/", "a/."}, // "/" is the first code above "."
        {"1", "1."},
        {"é", "é."},
        {"fichier \u00ABx\u00BB", "fichier \u00ABx\u00BB."},
    };
    for (const auto& c : cases) EXPECT_EQ(ErrorBoxText(c.message), c.shown) << '"' << c.message << '"';
}

TEST(ApplicationTitleTest, TakesTheFileNameCutAtItsFirstDotWithTheRestInLowerCase)
{
    const struct {
        const char* path;
        const char* title;
    } cases[] = {
        {"/usr/bin/gyrelle", "gyrelle"}, // the first character keeps its case
        {"/usr/bin/Gyrelle", "Gyrelle"},
        {"/a/GYRELLE.bin.x", "Gyrelle"},
        {"my.prog", "my"},
        {"MY.PROG", "My"},
        {"/opt/v1.2/Prog", "Prog"}, // a dot in a folder cuts nothing
        {"/opt/ÉTOILE.exe", "Étoile"},
        {"/opt/CIELÉ", "Cielé"},
        {"/opt/éTOILE", "étoile"},
        {"/opt/.hidden", ""},
        {"/opt/", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ApplicationTitle(c.path), c.title) << '"' << c.path << '"';
}

TEST(ApplicationTitleTest, KeepsTheBytesOfAMalformedName)
{
    // 0xC0 cannot begin a valid UTF-8 sequence. It has to pass through unchanged, and the Z behind
    // it must still become z, so one bad byte does not end the lower-casing.
    EXPECT_EQ(ApplicationTitle("/x/A\xC0Z"), "A\xC0z");
}
