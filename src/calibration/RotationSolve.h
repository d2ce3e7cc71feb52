#pragma once
// The rotation that best carries the objects' reference directions onto their
// texture directions: the equal-weight least-squares solution, in closed form
// (the quaternion method: the unit eigenvector of the largest eigenvalue of a
// symmetric 4 × 4 matrix built from the sums of products of the directions).
// Positions are points (SkyDirection.h); the result holds the rotation, its
// angles and each object's residual.
#include "calibration/Rotation.h"
#include "calibration/SkyDirection.h"

#include <cstddef>
#include <exception>
#include <span>
#include <vector>

namespace gyrelle {

struct ObjectPositions {
    PixelPoint texture;
    PixelPoint reference;
};

// Why no rotation can be given. `first` and `second` are object indices where
// the kind names objects.
struct SolveProblem {
    enum class Kind {
        TooNarrowSky,      // W below 4: the images have no rows from pole to equator
        TooFewObjects,     // fewer than two
        TextureOutside,    // first: a texture position outside the W × H image
        ReferenceOutside,  // first: a reference position outside the W × H image
        SameDirection,     // first, second: one direction on one side (inTexture tells which)
        OppositeDirection, // first, second: opposite directions on one side
        AllInLine,         // three or more objects, all on one line through the centre on one side
        NoUniqueRotation,  // the positions fit two rotations equally well
    };
    Kind kind;
    std::size_t first = 0;
    std::size_t second = 0;
    bool inTexture = false;
};

class SolveError : public std::exception {
public:
    explicit SolveError(SolveProblem problem) : problem_(problem) {}
    const SolveProblem& problem() const { return problem_; }
    const char* what() const noexcept override { return "no unique rotation"; }

private:
    SolveProblem problem_;
};

// Throws SolveError for W below 4 or a position outside its image.
void CheckObjectPositions(const SkySize& size, std::span<const ObjectPositions> objects);

// The least-squares rotation. Checks the positions as above, then throws
// SolveError where the objects fix no unique rotation.
Rotation SolveRotation(const SkySize& size, std::span<const ObjectPositions> objects);

// Per object, the great-circle distance in texture pixels at the equator
// between where the rotation puts its reference position and its texture
// position.
std::vector<long double> ObjectResiduals(const SkySize& size, const Rotation& rotation,
                                         std::span<const ObjectPositions> objects);

// The root mean square of the residuals.
long double RootMeanSquare(std::span<const long double> residuals);

} // namespace gyrelle
