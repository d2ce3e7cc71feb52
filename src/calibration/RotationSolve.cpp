#include "calibration/RotationSolve.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace gyrelle {

namespace {

using Matrix4 = std::array<std::array<long double, 4>, 4>;

// Two directions closer than this to one line through the centre (the sine of
// their angle) count as one direction: far below a pixel of any width that
// fits in 32 bits (2 pi / 2^31 is about 3e-9).
constexpr long double kInLine = 1e-12L;

// An eigenvalue gap this small beside the largest eigenvalue leaves the
// rotation undetermined at the precision of the sums.
constexpr long double kGap = 1e-14L;

bool inside(const SkySize& size, PixelPoint p)
{
    return p.x >= 0 && p.x < size.width && p.y >= 0 && p.y < size.height;
}

// The eigenvalues (diagonal of a on return) and eigenvectors (columns of v) of
// a symmetric matrix by cyclic Jacobi rotations: slower than needed for 4 × 4
// only by microseconds, and accurate to the last bits even for close
// eigenvalues.
void symmetricEigen(Matrix4& a, Matrix4& v)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            v[i][j] = i == j ? 1 : 0;
    for (int sweep = 0; sweep < 64; ++sweep) {
        long double off = 0, all = 0;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) {
                all += a[i][j] * a[i][j];
                if (i != j)
                    off += a[i][j] * a[i][j];
            }
        if (off <= all * 1e-40L)
            return;
        for (int p = 0; p < 3; ++p)
            for (int q = p + 1; q < 4; ++q) {
                if (a[p][q] == 0)
                    continue;
                const long double theta = (a[q][q] - a[p][p]) / (2 * a[p][q]);
                const long double t = (theta >= 0 ? 1 : -1) / (fabsl(theta) + sqrtl(theta * theta + 1));
                const long double c = 1 / sqrtl(t * t + 1);
                const long double s = t * c;
                for (int k = 0; k < 4; ++k) { // columns p and q
                    const long double akp = a[k][p], akq = a[k][q];
                    a[k][p] = c * akp - s * akq;
                    a[k][q] = s * akp + c * akq;
                }
                for (int k = 0; k < 4; ++k) { // rows p and q
                    const long double apk = a[p][k], aqk = a[q][k];
                    a[p][k] = c * apk - s * aqk;
                    a[q][k] = s * apk + c * aqk;
                }
                for (int k = 0; k < 4; ++k) {
                    const long double vkp = v[k][p], vkq = v[k][q];
                    v[k][p] = c * vkp - s * vkq;
                    v[k][q] = s * vkp + c * vkq;
                }
            }
    }
}

Rotation rotationOfQuaternion(long double w, long double x, long double y, long double z)
{
    const long double n = sqrtl(w * w + x * x + y * y + z * z);
    w /= n, x /= n, y /= n, z /= n;
    return {{{w * w + x * x - y * y - z * z, 2 * (x * y - w * z), 2 * (x * z + w * y)},
             {2 * (y * x + w * z), w * w - x * x + y * y - z * z, 2 * (y * z - w * x)},
             {2 * (z * x - w * y), 2 * (z * y + w * x), w * w - x * x - y * y + z * z}}};
}

// Fails when all directions of one side lie on one line through the centre:
// then any turn about that line fits as well as any other.
void checkNotInLine(const std::vector<Direction>& directions, bool inTexture)
{
    std::size_t widest = 1;
    long double widestSine = -1;
    for (std::size_t i = 1; i < directions.size(); ++i) {
        const long double sine = crossLength(directions[0], directions[i]);
        if (sine > widestSine) {
            widestSine = sine;
            widest = i;
        }
    }
    if (widestSine >= kInLine)
        return;
    if (directions.size() > 2)
        throw SolveError({SolveProblem::Kind::AllInLine, 0, 0, inTexture});
    const bool same = dot(directions[0], directions[widest]) > 0;
    throw SolveError({same ? SolveProblem::Kind::SameDirection : SolveProblem::Kind::OppositeDirection, 0,
                      widest, inTexture});
}

} // namespace

void CheckObjectPositions(const SkySize& size, std::span<const ObjectPositions> objects)
{
    if (size.quarter < 1)
        throw SolveError({SolveProblem::Kind::TooNarrowSky});
    if (objects.size() < 2)
        throw SolveError({SolveProblem::Kind::TooFewObjects});
    for (std::size_t i = 0; i < objects.size(); ++i) {
        if (!inside(size, objects[i].texture))
            throw SolveError({SolveProblem::Kind::TextureOutside, i});
        if (!inside(size, objects[i].reference))
            throw SolveError({SolveProblem::Kind::ReferenceOutside, i});
    }
}

Rotation SolveRotation(const SkySize& size, std::span<const ObjectPositions> objects)
{
    CheckObjectPositions(size, objects);

    std::vector<Direction> texture, reference;
    texture.reserve(objects.size());
    reference.reserve(objects.size());
    for (const ObjectPositions& o : objects) {
        texture.push_back(textureDirection(size, o.texture));
        reference.push_back(referenceDirection(size, o.reference));
    }
    checkNotInLine(texture, true);
    checkNotInLine(reference, false);

    // s[a][b] = sum of reference_a × texture_b.
    long double s[3][3] = {};
    for (std::size_t i = 0; i < objects.size(); ++i) {
        const long double r[3] = {reference[i].x, reference[i].y, reference[i].z};
        const long double t[3] = {texture[i].x, texture[i].y, texture[i].z};
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b)
                s[a][b] += r[a] * t[b];
    }
    const long double xx = s[0][0], xy = s[0][1], xz = s[0][2];
    const long double yx = s[1][0], yy = s[1][1], yz = s[1][2];
    const long double zx = s[2][0], zy = s[2][1], zz = s[2][2];
    Matrix4 n = {{{xx + yy + zz, yz - zy, zx - xz, xy - yx},
                  {yz - zy, xx - yy - zz, xy + yx, zx + xz},
                  {zx - xz, xy + yx, -xx + yy - zz, yz + zy},
                  {xy - yx, zx + xz, yz + zy, -xx - yy + zz}}};
    Matrix4 vectors;
    symmetricEigen(n, vectors);

    std::array<int, 4> order = {0, 1, 2, 3};
    std::sort(order.begin(), order.end(), [&](int a, int b) { return n[a][a] > n[b][b]; });
    const long double largest = n[order[0]][order[0]];
    const long double next = n[order[1]][order[1]];
    if (!(largest - next > kGap * fabsl(largest))) {
        // Two objects nearly in line on one side: name them.
        if (objects.size() == 2) {
            const bool inTexture = crossLength(texture[0], texture[1]) <= crossLength(reference[0], reference[1]);
            const Direction* side = inTexture ? texture.data() : reference.data();
            const bool same = dot(side[0], side[1]) > 0;
            throw SolveError({same ? SolveProblem::Kind::SameDirection : SolveProblem::Kind::OppositeDirection, 0,
                              1, inTexture});
        }
        throw SolveError({SolveProblem::Kind::NoUniqueRotation});
    }
    const int k = order[0];
    const Rotation rotation = rotationOfQuaternion(vectors[0][k], vectors[1][k], vectors[2][k], vectors[3][k]);
    for (const auto& row : rotation.m)
        for (const long double e : row)
            if (!std::isfinite(e))
                throw SolveError({SolveProblem::Kind::NoUniqueRotation});
    return rotation;
}

std::vector<long double> ObjectResiduals(const SkySize& size, const Rotation& rotation,
                                         std::span<const ObjectPositions> objects)
{
    std::vector<long double> residuals;
    residuals.reserve(objects.size());
    for (const ObjectPositions& o : objects) {
        const Direction placed = apply(rotation, referenceDirection(size, o.reference));
        residuals.push_back(equatorPixels(size, angleBetween(placed, textureDirection(size, o.texture))));
    }
    return residuals;
}

long double RootMeanSquare(std::span<const long double> residuals)
{
    if (residuals.empty())
        return 0;
    long double sum = 0;
    for (const long double r : residuals)
        sum += r * r;
    return sqrtl(sum / residuals.size());
}

} // namespace gyrelle
