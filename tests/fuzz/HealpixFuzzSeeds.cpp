// Writes a seed corpus for the HEALPix reader into the folder given: maps as
// this program writes them, and the forms other tools write (rows of many
// values, doubles, scaled integers with a null, a partial map's pixel list).
#include "imagefiles/HealpixFixtures.h"

#include <cstdio>
#include <string>
#include <vector>

using namespace gyrelle::imagefiles;
using namespace gyrelle::imagefiles::testing;

namespace {

void save(const std::string& name, const std::vector<uint8_t>& bytes)
{
    if (std::FILE* f = std::fopen(name.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}

std::vector<double> ramp(size_t n)
{
    std::vector<double> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = double(i) * 0.5 - 3;
    return v;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s healpix-corpus-folder\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    std::vector<float> grey(48), colour(36);
    for (size_t i = 0; i < grey.size(); ++i) grey[i] = float(i) - 7;
    for (size_t i = 0; i < colour.size(); ++i) colour[i] = float(i) * 0.25f;
    grey[4] = kHealpixUnseen;
    save(dir + "/ring-grey.fits", WrittenMap({2, false, 1, "G"}, grey));
    save(dir + "/nested-rgb.fits", WrittenMap({1, true, 3, ""}, colour));
    const std::vector<std::pair<std::string, std::string>> ring{{"PIXTYPE", "HEALPIX"}, {"ORDERING", "RING"}};
    save(dir + "/rows-of-16-doubles.fits", TableBytes({ring, {{"NSIDE", 2}}, {}, {{"T", "16D", ramp(48)}}, 3}));
    TableFile scaled{ring, {{"NSIDE", 1}, {"TNULL1", -5}}, {{"TSCAL1", 2.0}, {"TZERO1", 1.0}}, {{"N", "J", ramp(12)}}, 12};
    save(dir + "/scaled-integers.fits", TableBytes(scaled));
    save(dir + "/partial.fits", TableBytes({{{"PIXTYPE", "HEALPIX"}, {"ORDERING", "NESTED"}, {"INDXSCHM", "EXPLICIT"}},
                                            {{"NSIDE", 4}},
                                            {},
                                            {{"PIXEL", "J", {1, 5, 190}}, {"SIGNAL", "E", {1, 2, 3}}},
                                            3}));
    return 0;
}
