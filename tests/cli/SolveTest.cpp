// "solve": the angles in closed form, as text and JSON, from the command line
// or a file, with centroids, and what it answers to bad input.
#include "CliFixture.h"

#include "calibration/Centroid.h"
#include "calibration/Rotation.h"
#include "cli/CliUsage.h"
#include "platform/Bitmap.h"
#include "platform/Picture.h"

#include <cmath>
#include <sstream>

namespace gyrelle::cli::testing {
namespace {

using Args = std::vector<std::string>;

// Two objects, each an x and y pair: object 1 is at 2964 1384 in the texture and 1085 1810 in the
// reference, object 2 at 669 1269 and 1926 554. Pairs match by their place in the lists.
const Args kWorkedExample = {"solve", "--width", "4096", "--texture", "2964", "1384", "669", "1269",
                             "--reference", "1085", "1810", "1926", "554"};

// Takes the list by value, so the shared example stays unchanged when a test adds options to it.
Args plus(Args args, const Args& more)
{
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// Splits at any run of white space. An empty line gives an empty list, so callers that index the
// result depend on the run having succeeded.
std::vector<std::string> words(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

// Binary mode matters here: the CRLF endings in the object files must reach the program as
// written.
void writeText(const std::string& name, const std::string& text)
{
    std::ofstream(name, std::ios::binary) << text;
}

// Gives these tests their suite name and serves as the base of the fixture with the star pictures.
class Solve : public CliTest {};

// The window's start objects, the reference read as "Project"'s nearest
// output (the corner grid): the angles round to the search's 27.1 122.9
// 347.1, and "map" with the printed texts carries both reference pixels onto
// their texture pixels.
TEST_F(Solve, WorkedExampleOnTheCornerGrid)
{
    const Args corner = plus(kWorkedExample, {"--reference-grid", "corner"});
    const CliResult r = RunCliWith(corner);
    EXPECT_EQ(r.status, 0) << r.err;
    // The first line holds latitude, longitude, scroll and the rms; after it comes one line per
    // object with its residual. Objects from the command line are named by their number, from 1.
    EXPECT_EQ(r.out, "27.092537 122.928014 347.080227 0.105185\n"
                     "1 0.105187\n"
                     "2 0.105182\n");
    EXPECT_EQ(r.err, "");

    // The printed texts are passed on untouched, so this also shows that six decimals are enough
    // for "map" to land on the right pixels.
    const std::vector<std::string> angles = words(r.out.substr(0, r.out.find('\n')));
    const CliResult mapped = RunCliWith({"map", "--width", "4096", "--lat", angles[0], "--lon", angles[1],
                                         "--scroll", angles[2]},
                                        "1085 1810\n1926 554\n");
    EXPECT_EQ(mapped.status, 0) << mapped.err;
    // Each line repeats the reference pixel and adds the texture pixel found for it, which must be
    // the pair typed for that object.
    EXPECT_EQ(mapped.out, "1085 1810 2964 1384\n1926 554 669 1269\n");

    // Same numbers and order as in the text form, with the fields named.
    const CliResult json = RunCliWith(plus(corner, {"--json"}));
    EXPECT_EQ(json.status, 0);
    EXPECT_EQ(json.out, "{\n"
                        "  \"latitude\": 27.092537,\n"
                        "  \"longitude\": 122.928014,\n"
                        "  \"scroll\": 347.080227,\n"
                        "  \"rms\": 0.105185,\n"
                        "  \"objects\": [\n"
                        "    {\"name\": \"1\", \"residual\": 0.105187},\n"
                        "    {\"name\": \"2\", \"residual\": 0.105182}\n"
                        "  ]\n"
                        "}\n");
}

// The same objects on the default grid, pixel k's centre at k + 1/2 on both
// images; a file gives the same answer under the objects' own names, and
// comments, blank lines, tabs and CRLF endings are no matter.
TEST_F(Solve, ObjectsFromAFile)
{
    EXPECT_EQ(RunCliWith(kWorkedExample).out, "27.129918 122.884539 347.183972 0.004809\n"
                                              "1 0.004808\n"
                                              "2 0.004809\n");
    // Names the default grid explicitly, and also covers an option whose value is attached with
    // "=".
    EXPECT_EQ(RunCliWith(plus(kWorkedExample, {"--reference-grid=centre"})).out, RunCliWith(kWorkedExample).out);

    // One file mixes tabs, runs of spaces, a leading indent, a comment after data and both line
    // endings. The third line holds just a carriage return, which must count as blank and not as a
    // field.
    writeText("stars.txt", "# name  texture   reference\r\n"
                           "Tarentula\t2964 1384   1085 1810  # the nebula\r\n"
                           "\r\n"
                           "   M31 669 1269 1926 554\n");
    const CliResult r = RunCliWith({"solve", "--width", "4096", "--objects", "stars.txt"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "27.129918 122.884539 347.183972 0.004809\n"
                     "Tarentula 0.004808\n"
                     "M31 0.004809\n");

    // A quote and a backslash are ordinary characters in an object's name but need escaping in a
    // JSON string: quote"and\slash must come out as quote\"and\\slash.
    writeText("odd.txt", "quote\"and\\slash 2964 1384 1085 1810\nM31 669 1269 1926 554\n");
    const CliResult json = RunCliWith({"solve", "--width", "4096", "--objects", "odd.txt", "--json"});
    EXPECT_NE(json.out.find("{\"name\": \"quote\\\"and\\\\slash\", \"residual\": 0.004808}"), std::string::npos)
        << json.out;
}

// Fractional positions are points: 2964.5 is the centre of pixel 2964, the
// very point "2964" stands for; 2964.0 is its left edge, another point.
TEST_F(Solve, WholeNumbersNamePixelsAndFractionsArePoints)
{
    // The example with 0.5 added to each number. The outputs must be equal to the last digit,
    // since both spellings stand for the same points.
    const CliResult centres = RunCliWith({"solve", "--width", "4096", "--texture", "2964.5", "1384.5", "669.5",
                                          "1269.5", "--reference", "1085.5", "1810.5", "1926.5", "554.5"});
    EXPECT_EQ(centres.out, RunCliWith(kWorkedExample).out);
    // Just the texture side is written with a decimal point. Its points move half a pixel to the
    // left and up while the reference stays at pixel centres, so the answer has to change.
    const CliResult edges = RunCliWith({"solve", "--width", "4096", "--texture", "2964.0", "1384.0", "669.0",
                                        "1269.0", "--reference", "1085", "1810", "1926", "554"});
    EXPECT_EQ(edges.status, 0);
    EXPECT_NE(edges.out, centres.out);
}

// The printed angles go into "project" as they stand.
TEST_F(Solve, ProjectTakesThePrintedAngles)
{
    // A single colour is enough: solve takes the texture's width from this file, and the test
    // looks at the name of the projection, not at its pixels.
    Bitmap::filled(64, 32, 24, rgb(1, 2, 3)).save("sky.bmp");
    const CliResult r = RunCliWith({"solve", "--texture-file", "sky.bmp", "--texture", "10", "5", "40", "20",
                                    "--reference", "30", "8", "60", "25"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> angles = words(r.out.substr(0, r.out.find('\n')));
    const CliResult projected =
        RunCliWith({"project", "sky.bmp", "--lat", angles[0], "--lon", angles[1], "--scroll", angles[2]});
    EXPECT_EQ(projected.status, 0) << projected.err;
    // Without -o the output name is built from the angles. It must contain the printed texts
    // exactly, so any rounding or reformatting on the way would show here.
    EXPECT_EQ(projected.out, "sky-" + angles[0] + "-" + angles[1] + "-" + angles[2] + ".bmp\n");
}

// A small sky with three blurred stars, each typed a pixel or so off: the
// centroids find the stars to a few hundredths of a pixel, and the angles
// follow.
class Refine : public Solve {
protected:
    static constexpr int32_t kWidth = 256;
    // The standard deviation of a star's brightness profile: at 1.1 pixels from the centre, the
    // light above the sky has dropped from 200 to about 121.
    static constexpr long double kSpread = 1.1L; // pixels

    // Grey sky of level 20 with Gaussian stars of peak 220 at the given points.
    static void writeSky(const std::string& name, const std::vector<PixelPoint>& stars, int32_t width = kWidth)
    {
        // Skies are twice as wide as high, as the program's own sizes are: 256 x 128, or 258 x
        // 129.
        Bitmap sky = Bitmap::filled(width, width / 2, 24, rgb(20, 20, 20));
        for (int32_t y = 0; y < sky.height(); ++y)
            for (int32_t x = 0; x < width; ++x) {
                long double level = 20;
                for (const PixelPoint& s : stars) {
                    // Distances are taken from the pixel's centre, and in x the short way round
                    // the sky. For column 0 and a star at 255.7 in a width of 256, 0.5 - 255.7 =
                    // -255.2 becomes 0.8, so the star's light goes on across the edge. Rows do not
                    // wrap.
                    const long double dx = remainderl(x + 0.5L - s.x, width), dy = y + 0.5L - s.y;
                    level += 200 * expl(-(dx * dx + dy * dy) / (2 * kSpread * kSpread));
                }
                // Light from close stars adds up and may pass 255. Without the cap the narrowing
                // to 8 bits would wrap: a level of 300 would turn into 44, a dark spot in the
                // middle of a star.
                const auto v = uint8_t(std::lround(double(std::min(level, 255.0L))));
                sky.setPixel(x, y, rgb(v, v, v));
            }
        sky.save(name);
    }
};

// The angles solve prints are the ones a filtered projection needs: made with
// them, the output shows every star where the reference has it, at a width
// that is a multiple of 4 and at one that is not.
TEST_F(Refine, FilteredOutputShowsEachStarWhereTheReferenceHasIt)
{
    // Runs the whole chain from positions to angles, to a projected picture and back to measured
    // star positions, once per width.
    for (const int32_t width : {256, 258}) {
        const SkySize size = skySize(width);
        const Rotation rotation = rotationOfAngles(size, {35, 100, 20});
        const std::vector<PixelPoint> texture = {{40.3L, 50.6L}, {200.7L, 70.2L}, {150.45L, 40.8L}, {95.2L, 80.3L}};
        Args args = {"solve", "--width", std::to_string(width), "--texture"};
        for (const PixelPoint& t : texture)
            for (const long double v : {t.x, t.y})
                args.push_back(std::to_string(double(v)));
        args.push_back("--reference");
        std::vector<PixelPoint> reference;
        for (const PixelPoint& t : texture) {
            // The rotation turns reference directions into texture directions, as "map" does, so
            // its inverse is needed to find where a texture star appears in the reference.
            reference.push_back(referencePointOf(size, apply(inverse(rotation), textureDirection(size, t))));
            for (const long double v : {reference.back().x, reference.back().y})
                args.push_back(std::to_string(double(v)));
        }
        const CliResult solved = RunCliWith(args);
        // Stops here on failure, because the lines below index the angles in the output.
        ASSERT_EQ(solved.status, 0) << solved.err;
        const std::vector<std::string> angles = words(solved.out.substr(0, solved.out.find('\n')));

        writeSky("sky.bmp", texture, width);
        const CliResult projected = RunCliWith({"project", "sky.bmp", "--lat", angles[0], "--lon", angles[1], "--scroll",
                                                angles[2], "--filter", "bicubic", "-o", "out.bmp"});
        ASSERT_EQ(projected.status, 0) << projected.err;
        Picture output;
        output.loadFromFile("out.bmp");
        for (const PixelPoint& r : reference) {
            // Measures the star in the picture, given the point where it is expected. Only a
            // settled result has a position worth comparing, hence the ASSERT.
            const CentroidResult star = BrightnessCentroid(output.bitmap(), r, {6});
            ASSERT_EQ(star.status, CentroidResult::Status::Settled) << width;
            // The difference in x is taken round the sky: at width 258, a star expected at 0.01
            // and found at 257.98 is 0.03 pixels off, not 257.97.
            EXPECT_NEAR(double(remainderl(star.point.x - r.x, width)), 0, 0.05) << width << ": " << double(r.x);
            EXPECT_NEAR(double(star.point.y - r.y), 0, 0.05) << width << ": " << double(r.y);
        }
    }
}

// Chooses the angles first, derives the reference positions from them and draws both skies. It
// then gives solve deliberately wrong pixels and checks that the true angles and star positions
// come back.
TEST_F(Refine, CentroidsFindTheStarsAndTheAnglesFollow)
{
    const SkySize size = skySize(kWidth);
    const RotationAngles truth = {35, 100, 20};
    const Rotation rotation = rotationOfAngles(size, truth);
    // The second star straddles the wrap column.
    const std::vector<PixelPoint> texture = {{40.3L, 50.6L}, {255.7L, 70.2L}, {150.45L, 60.8L}};
    // Computed from the true rotation and not rounded, so the positions fit it exactly and any
    // error in the answer comes from the measuring.
    std::vector<PixelPoint> reference;
    for (const PixelPoint& t : texture)
        reference.push_back(referencePointOf(size, apply(inverse(rotation), textureDirection(size, t))));
    writeSky("texture.bmp", texture);
    writeSky("reference.bmp", reference);

    // Typed as the pixel under the star, then one more to the right and below.
    Args args = {"solve", "--texture-file", "texture.bmp", "--reference-file", "reference.bmp", "--refine", "4",
                 "--texture"};
    for (const PixelPoint& t : texture)
        for (const long double v : {t.x, t.y})
            args.push_back(std::to_string(int(floorl(v) + 1) % kWidth));
    args.push_back("--reference");
    for (const PixelPoint& r : reference)
        for (const long double v : {r.x, r.y})
            args.push_back(std::to_string(int(floorl(v) + 1)));

    const CliResult r = RunCliWith(args);
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream out(r.out);
    std::string line;
    std::getline(out, line);
    const std::vector<std::string> first = words(line);
    ASSERT_EQ(first.size(), 4u);
    // One pixel of a sky 256 wide spans 360 / 256, about 1.4 degrees, so 0.1 allows an error of
    // some 0.07 pixels. Typing errors of about a pixel would not normally pass.
    EXPECT_NEAR(std::stod(first[0]), double(truth.latitude), 0.1);
    EXPECT_NEAR(std::stod(first[1]), double(truth.longitude), 0.1);
    EXPECT_NEAR(std::stod(first[2]), double(truth.scroll), 0.1);
    EXPECT_LT(std::stod(first[3]), 0.05);
    for (size_t i = 0; i < texture.size(); ++i) {
        std::getline(out, line);
        const std::vector<std::string> w = words(line); // NAME RESIDUAL TX TY RX RY
        // Refining adds four fields to each object's line, the measured positions in the texture
        // and in the reference. Without it a line has just the name and the residual.
        ASSERT_EQ(w.size(), 6u) << line;
        EXPECT_EQ(w[0], std::to_string(i + 1));
        // The star at 255.7 sits next to the wrap, so a value just past the edge on the other side
        // must count as near.
        EXPECT_NEAR(remainder(std::stod(w[2]) - double(texture[i].x), kWidth), 0, 0.05) << line;
        EXPECT_NEAR(std::stod(w[3]), double(texture[i].y), 0.05) << line;
        EXPECT_NEAR(std::stod(w[4]), double(reference[i].x), 0.05) << line;
        EXPECT_NEAR(std::stod(w[5]), double(reference[i].y), 0.05) << line;
    }

    // Without the centroids the same typed pixels leave a residual of
    // around a pixel.
    Args plain = args;
    // Removes items 3 to 6, the two options with their values; the end of the range is not
    // included. Both must go, since solve refuses --reference-file without --refine. The offsets
    // depend on the order in which `args` was built above.
    plain.erase(plain.begin() + 3, plain.begin() + 7); // --reference-file … --refine 4
    const CliResult unrefined = RunCliWith(plain);
    ASSERT_EQ(unrefined.status, 0) << unrefined.err;
    // Item 3 of the first line is the rms. It was below 0.05 with centroids, so the gap up to 0.3
    // shows that they made the difference.
    EXPECT_GT(std::stod(words(unrefined.out.substr(0, unrefined.out.find('\n')))[3]), 0.3);
}

// Help that was asked for goes to standard output with status 0. A command line of the wrong shape
// gives status 2, nothing on standard output, and the problem followed by the same usage text on
// the error output.
TEST_F(Solve, HelpAndWrongShapesGiveTheUsage)
{
    const CliResult help = RunCliWith({"solve", "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out, UsageText());

    struct UsageCase {
        Args args;
        const char* problem;
    };
    // The named files are not created by this test, yet the answer is about the options: the shape
    // of the command line is judged before a file is opened. Each row expects one problem even
    // where more could be named, so the order of the checks matters too. For --refine, 0 is just
    // outside the range, and 2e1 is refused although it would be 20, as exponents are not
    // accepted.
    const UsageCase cases[] = {
        {{"solve", "--texture", "1", "2", "3", "4", "--reference", "1", "2", "3", "4"},
         "give either --width W or --texture-file FILE"},
        {{"solve", "--width", "64"},
         "give the objects either as --texture X1 Y1 ... --reference X1 Y1 ... or as --objects FILE"},
        {{"solve", "--width", "64", "--objects", "a.txt", "--texture", "1", "2"},
         "give the objects either as --texture X1 Y1 ... --reference X1 Y1 ... or as --objects FILE"},
        {{"solve", "--width", "64", "--texture", "1", "2", "3", "4"}, "missing --reference X1 Y1 X2 Y2 ..."},
        {{"solve", "--width", "64", "--texture", "1", "2", "3", "--reference", "1", "2", "3", "4"},
         "--texture needs pairs of numbers X Y, not 3 numbers"},
        {{"solve", "--width", "64", "--texture", "1", "2", "3", "4", "--reference", "1", "2"},
         "--texture gives 2 positions and --reference 1: one of each per object"},
        {{"solve", "--width", "64", "--texture", "--reference", "1", "2"},
         "option --texture needs positions X1 Y1 X2 Y2 ..."},
        {{"solve", "--width", "64", "--texture", "1", "2", "3", "4", "--reference", "1", "2", "3", "4", "--refine",
          "3"},
         "--refine needs --texture-file and --reference-file"},
        {{"solve", "--texture-file", "a.bmp", "--texture", "1", "2", "3", "4", "--reference", "1", "2", "3", "4",
          "--refine", "0", "--reference-file", "b.bmp"},
         "--refine needs a radius in pixels above 0 and at most 50, not \"0\""},
        {{"solve", "--texture-file", "a.bmp", "--texture", "1", "2", "3", "4", "--reference", "1", "2", "3", "4",
          "--refine", "2e1", "--reference-file", "b.bmp"},
         "--refine needs a radius in pixels above 0 and at most 50, not \"2e1\""},
        {{"solve", "--texture-file", "a.bmp", "--texture", "1", "2", "3", "4", "--reference", "1", "2", "3", "4",
          "--refine", "500", "--reference-file", "b.bmp"},
         "--refine needs a radius in pixels above 0 and at most 50, not \"500\""},
        {{"solve", "--texture-file", "a.bmp", "--texture", "1", "2", "3", "4", "--reference", "1", "2", "3", "4",
          "--reference-file", "b.bmp"},
         "--reference-file is read only by --refine"},
        {{"solve", "--width", "64", "--texture", "1", "2", "--texture", "3", "4"}, "option --texture given twice"},
        {{"solve", "--width", "64", "--objects", "a.txt", "--json=yes"}, "option --json cannot be given with \"=\""},
        {{"solve", "--width", "64", "--objects", "a.txt", "--lat", "3"}, "unknown option --lat"},
        {{"solve", "--width", "64", "--objects", "a.txt", "--reference-grid", "center"},
         "--reference-grid needs centre or corner, not \"center\""},
        {{"solve", "--width", "64", "--objects", "a.txt", "extra"}, "unexpected argument \"extra\""},
    };
    for (const UsageCase& c : cases) {
        const CliResult r = RunCliWith(c.args);
        EXPECT_EQ(r.status, 2) << c.problem;
        EXPECT_EQ(r.out, "");
        // The whole error output is compared, so extra text before or after would fail as well.
        EXPECT_EQ(r.err, std::string("gyrelle-cli: ") + c.problem + "\n\n" + UsageText());
    }
}

// These command lines have the right shape but unusable content. They end with status 1 and a
// single line, without the usage text, which is what separates them from the cases above.
TEST_F(Solve, BadInputFailsNamingTheProblemAndTheObject)
{
    // The comment after the data must not count as fields or as another object.
    writeText("one.txt", "Vega 1 2 3 4 # a lone star\n");
    writeText("short.txt", "Vega 1 2 3 4\nDeneb 1 2 3\n");
    writeText("twice.txt", "Vega 1 2 3 4\n\nVega 5 6 7 8\n");
    writeText("bad.txt", "Vega 1 2 3 4\nDeneb 1 2 x 4\n");
    writeText("far.txt", "Vega 1 2 3 4\nDeneb 1 2 3 40\n");
    // An even sky has nothing brighter than its background, so there is no star for a centroid to
    // find.
    Bitmap::filled(64, 32, 24, rgb(20, 20, 20)).save("flat.bmp");
    // Half the width of the other picture, for the check that reference and texture have the same
    // size.
    Bitmap::filled(32, 16, 24, rgb(20, 20, 20)).save("half.bmp");
    // Builds a command line from the two position lists. The width of 64 makes the sky 64 x 32,
    // the size the messages quote.
    const auto listed = [](const Args& texture, const Args& reference, const std::string& width = "64") {
        Args a = {"solve", "--width", width, "--texture"};
        a.insert(a.end(), texture.begin(), texture.end());
        a.push_back("--reference");
        a.insert(a.end(), reference.begin(), reference.end());
        return a;
    };
    // `what` labels a failed check; `message` is the full error line without the program's name in
    // front.
    struct FailureCase {
        const char* what;
        Args args;
        const char* message;
    };
    // Valid positions run from 0 to 63 across, so 64 is already outside. A value of -1 is taken as
    // a number and not as an option. The opposite pair has centres 10.5 12.5 and 42.5 19.5: 32
    // columns apart is half a turn, and 12.5 + 19.5 = 32 mirrors them about the middle row. Two
    // equal or opposite directions leave the turn about their common axis open, so solve must
    // refuse them.
    const FailureCase cases[] = {
        {"one object", listed({"1", "2"}, {"3", "4"}), "solve needs two or more objects, not 1"},
        {"one object in a file", {"solve", "--width", "64", "--objects", "one.txt"},
         "solve needs two or more objects, not 1"},
        {"not a number", listed({"1", "2", "3", "4"}, {"1", "2", "3", "4y"}),
         "object 2: reference y \"4y\" is not a number"},
        {"not a number in a file", {"solve", "--width", "64", "--objects", "bad.txt"},
         "object Deneb (bad.txt line 2): reference x \"x\" is not a number"},
        {"nan", listed({"nan", "2", "3", "4"}, {"1", "2", "3", "4"}), "object 1: texture x \"nan\" is not a number"},
        {"outside the texture", listed({"1", "2", "64", "4"}, {"1", "2", "3", "4"}),
         "object 2: texture position 64 4 lies outside the 64 x 32 texture"},
        {"outside the reference", {"solve", "--width", "64", "--objects", "far.txt"},
         "object Deneb (far.txt line 2): reference position 3 40 lies outside the 64 x 32 reference"},
        {"negative position", listed({"1", "2", "3", "4"}, {"-1", "2", "3", "4"}),
         "object 1: reference position -1 2 lies outside the 64 x 32 reference"},
        {"same texture position", listed({"10", "12", "10", "12"}, {"1", "2", "30", "4"}),
         "objects 1 and 2 lie in the same direction in the texture: no unique rotation"},
        {"opposite reference positions", listed({"1", "2", "30", "4"}, {"10", "12", "42", "19"}),
         "objects 1 and 2 lie in opposite directions in the reference: no unique rotation"},
        {"width below 4", listed({"0", "0", "1", "0"}, {"0", "0", "1", "0"}, "3"),
         "solve needs a texture at least 4 pixels wide, not 3"},
        {"short line", {"solve", "--width", "64", "--objects", "short.txt"},
         "short.txt line 2: expected NAME TX TY RX RY, found 4 fields"},
        {"name twice", {"solve", "--width", "64", "--objects", "twice.txt"},
         "twice.txt line 3: the name Vega is already used on line 1"},
        {"missing file", {"solve", "--width", "64", "--objects", "none.txt"},
         "Impossible d'ouvrir le fichier none.txt"},
        {"no star to refine", {"solve", "--texture-file", "flat.bmp", "--reference-file", "flat.bmp", "--refine", "3",
                               "--texture", "10", "12", "30", "4", "--reference", "1", "2", "3", "4"},
         "object 1: no light above the background within 3 px of its texture position 10.500 12.500"},
        {"reference of another size", {"solve", "--texture-file", "flat.bmp", "--reference-file", "half.bmp",
                                       "--refine", "3", "--texture", "10", "12", "30", "4", "--reference", "1", "2",
                                       "3", "4"},
         "the reference image half.bmp is 32 pixels wide and the texture 64: its positions must be pixels of an "
         "output image of the texture's size"},
    };
    // Standard output must stay empty, so a caller that reads the angles from it never gets a
    // partial answer in these cases.
    for (const FailureCase& c : cases) {
        const CliResult r = RunCliWith(c.args);
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_EQ(r.out, "") << c.what;
        EXPECT_EQ(r.err, std::string("gyrelle-cli: ") + c.message + "\n") << c.what;
    }
}

} // namespace
} // namespace gyrelle::cli::testing
