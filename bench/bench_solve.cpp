// The closed-form solve over many objects: positions to directions, the
// least-squares rotation, its angles and every object's residual, as "solve"
// runs them. The objects are random points of a 16384-wide sky carried
// through a known rotation, with a third of a pixel of noise.
#include "calibration/RotationSolve.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

using namespace gyrelle;

namespace {

std::vector<ObjectPositions> objects(const SkySize& size, int count)
{
    std::mt19937_64 random(42);
    std::uniform_real_distribution<long double> column(0, size.width), row(0, size.height);
    std::normal_distribution<long double> noise(0, 0.3L);
    const Rotation truth = rotationOfAngles(size, {27.12825L, 122.93192L, 347.14052L});
    std::vector<ObjectPositions> result;
    while (int(result.size()) < count) {
        const PixelPoint reference{column(random), row(random)};
        PixelPoint texture = texturePointOf(size, apply(truth, referenceDirection(size, reference)));
        texture.x += noise(random);
        texture.y += noise(random);
        if (texture.x >= 0 && texture.x < size.width && texture.y >= 0 && texture.y < size.height)
            result.push_back({texture, reference});
    }
    return result;
}

void BM_Solve(benchmark::State& state)
{
    const SkySize size = skySize(16384);
    const std::vector<ObjectPositions> all = objects(size, int(state.range(0)));
    for (auto _ : state) {
        const Rotation rotation = SolveRotation(size, all);
        const RotationAngles angles = anglesOfRotation(size, rotation);
        const std::vector<long double> residuals = ObjectResiduals(size, rotation, all);
        benchmark::DoNotOptimize(angles);
        benchmark::DoNotOptimize(RootMeanSquare(residuals));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Solve)->Arg(2)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
