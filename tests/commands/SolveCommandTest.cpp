// "Solve" as a front end calls it: texts read and written with that front
// end's separator, and a picked point moved onto its star.
#include "commands/SolveCommand.h"
#include "platform/Exceptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace gyrelle::test {
namespace {

const DecimalSeparator kComma(",");

// The window's start objects, typed as whole pixels with the given texts.
SolveRequest startObjects(const DecimalSeparator& separator, const std::array<std::string, 4>& second)
{
    SolveRequest r;
    r.width = 4096;
    r.separator = separator;
    r.objects = {ReadSolveObject("1", "1", {"2964", "1384", "1085", "1810"}, separator),
                 ReadSolveObject("2", "2", second, separator)};
    return r;
}

// Under a decimal comma the angles are written with it and read back to the
// same values, so the residuals do not move; "1926,5" is the point "1926"
// stands for.
TEST(SolveCommand, TheFrontEndsSeparatorWritesAndReadsEveryText)
{
    const SolveAnswer point = SolveAngles(startObjects(DecimalSeparator(), {"669", "1269", "1926", "554"}));
    const SolveAnswer comma = SolveAngles(startObjects(kComma, {"669", "1269", "1926,5", "554"}));

    const auto commaOf = [](std::string text) {
        std::replace(text.begin(), text.end(), '.', ',');
        return text;
    };
    EXPECT_EQ(point.latitude, "27.129918");
    EXPECT_EQ(comma.latitude, "27,129918");
    EXPECT_EQ(comma.longitude, commaOf(point.longitude));
    EXPECT_EQ(comma.scroll, commaOf(point.scroll));
    EXPECT_EQ(comma.rms, commaOf(point.rms));
    EXPECT_EQ(comma.angles.latitude, point.angles.latitude);
    EXPECT_EQ(comma.residuals, point.residuals);

    try {
        startObjects(kComma, {"669", "1269", "1926.5", "554"});
        ADD_FAILURE() << "a point in a comma text was read";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), "object 2: reference x \"1926.5\" is not a number");
    }
}

constexpr long double kSpread = 1.1L; // pixels

// A grey 128 × 64 sky, a little brighter to the right, with Gaussian stars.
Bitmap skyWithStars(const std::vector<PixelPoint>& stars)
{
    Bitmap sky = Bitmap::filled(128, 64, 24, kBlack);
    for (int32_t y = 0; y < sky.height(); ++y)
        for (int32_t x = 0; x < sky.width(); ++x) {
            long double level = 20 + 0.2L * x;
            for (const PixelPoint& s : stars) {
                const long double dx = x + 0.5L - s.x, dy = y + 0.5L - s.y;
                level += 200 * expl(-(dx * dx + dy * dy) / (2 * kSpread * kSpread));
            }
            const auto v = uint8_t(std::lround(double(std::min(level, 255.0L))));
            sky.setPixel(x, y, rgb(v, v, v));
        }
    return sky;
}

// Clicked 3 px off in any direction, the pick lands on the star's centre.
TEST(SolveCommand, APickedPointMovesOntoItsStar)
{
    const PixelPoint star = {40.3L, 20.7L};
    const Bitmap sky = skyWithStars({star, {90.6L, 45.2L}});
    for (const PixelPoint offset : {PixelPoint{3, 0}, PixelPoint{0, -3}, PixelPoint{-2.1L, 2.1L}}) {
        const PixelPoint clicked = {star.x + offset.x, star.y + offset.y};
        const PixelPoint picked = RefinePick(sky, clicked, 5, kComma);
        EXPECT_NEAR(double(picked.x), double(star.x), 0.05) << double(offset.x) << " " << double(offset.y);
        EXPECT_NEAR(double(picked.y), double(star.y), 0.05) << double(offset.x) << " " << double(offset.y);
    }

    struct Failure {
        PixelPoint clicked;
        long double radius;
        const char* message;
    };
    const Failure failures[] = {
        {{10.5L, 50.5L}, 5, "no light above the background within 5 px of 10,500 50,500"},
        {{40.5L, 20.5L}, 0, "the centroid radius must be above 0 and at most 50 px, not 0"},
        {{40.5L, 20.5L}, 50.5L, "the centroid radius must be above 0 and at most 50 px, not 50,5"},
    };
    const Bitmap flat = Bitmap::filled(128, 64, 24, rgb(20, 20, 20));
    for (const Failure& f : failures) {
        try {
            RefinePick(flat, f.clicked, f.radius, kComma);
            ADD_FAILURE() << f.message;
        } catch (const Exception& e) {
            EXPECT_EQ(e.message(), f.message);
        }
    }
}

// Refining through the whole command: the refined positions come back as
// points and as texts in the front end's notation.
TEST(SolveCommand, RefinedPositionsComeBackAsPointsAndTexts)
{
    Picture texture, reference;
    texture.setBitmap(skyWithStars({{40.3L, 20.7L}, {90.6L, 45.2L}}));
    reference.setBitmap(skyWithStars({{20.8L, 30.1L}, {70.2L, 10.9L}}));
    SolveRequest r;
    r.width = 128;
    r.separator = kComma;
    r.objects = {ReadSolveObject("a", "a", {"42", "21", "21", "31"}, kComma),
                 ReadSolveObject("b", "b", {"89", "46", "70", "10"}, kComma)};
    r.refineRadius = 4;
    r.texture = &texture;
    r.reference = &reference;
    r.referenceName = "reference.bmp";
    const SolveAnswer answer = SolveAngles(r);
    ASSERT_EQ(answer.objects.size(), 2u);
    const SolveObject& a = answer.objects[0];
    EXPECT_NEAR(double(a.texture.x), 40.3, 0.05);
    EXPECT_NEAR(double(a.reference.y), 30.1, 0.05);
    EXPECT_EQ(a.texts[0], PositionText(a.texture.x, kComma));
    EXPECT_NE(a.texts[0].find(','), std::string::npos) << a.texts[0];
    EXPECT_EQ(a.texts[3], PositionText(a.reference.y, kComma));
    EXPECT_EQ(answer.objects[1].texts[2].substr(0, 3), "70,") << answer.objects[1].texts[2];
}

} // namespace
} // namespace gyrelle::test
