// "compute": the window's "Compute" with the positions from the command line.
#include "calibration/CalibrationSearch.h"
#include "cli/CliCommands.h"
#include "render/ImageFile.h"
#include "cli/ProgressBar.h"
#include "commands/ComputeCommand.h"
#include "commands/ProjectFileCommand.h"
#include "commands/NumberText.h"
#include "platform/Exceptions.h"

#include <array>
#include <ostream>

namespace gyrelle::cli {

namespace {

// The search's port for a script: the positions are the arguments, the
// captions go to the progress bar, and the result is kept for printing.
class ScriptSearchPort : public SearchPort {
public:
    ScriptSearchPort(const ComputeArguments& arguments, ProgressBar& bar)
        : arguments_(arguments), bar_(bar)
    {
    }

    // Read as the window reads its position boxes, texture positions first.
    ReferencePair readObjects() override
    {
        return ParseReferenceObjects([this](ComputeBox box) {
            const size_t i = size_t(box) - size_t(ComputeBox::TextureObject1X);
            return i < 4 ? arguments_.texture[i] : arguments_.reference[i - 4];
        });
    }
    // The fine windows centre on the first pass's best angles; when it found
    // none there is no earlier run whose result they could be, so 0.
    int32_t readCentre(SearchAngle angle) override { return coarseBest_[size_t(angle)]; }

    void showStage(SearchStage stage, int64_t percent) override
    {
        bar_.caption(SearchCaption(stage, percent));
    }
    void showCoarseBest(int32_t latitude, int32_t longitude, int32_t scroll, double distance) override
    {
        coarseBest_ = {latitude, longitude, scroll};
        distance_ = distance;
    }
    void showDistance(double distance) override { distance_ = distance; }
    void showResult(Extended latitude, Extended longitude, Extended scroll) override
    {
        result_ = {latitude, longitude, scroll};
    }
    void refresh() override {}

    double distance() const { return distance_; }
    const std::array<Extended, 3>& result() const { return result_; }

private:
    const ComputeArguments& arguments_;
    ProgressBar& bar_;
    std::array<int32_t, 3> coarseBest_{}; // latitude, longitude, scroll as SearchAngle orders them
    double distance_ = 0;
    std::array<Extended, 3> result_{};
};

} // namespace

void RunCompute(const ComputeArguments& a, CliStreams& io)
{
    // Only the width is needed: the header tells it, and the pixels of a
    // texture of any size are never read.
    const int32_t width = a.width ? *a.width : render::TextureWidth(*a.textureFile);

    ProgressBar bar(io.err, io.errIsTerminal);
    ScriptSearchPort port(a, bar);
    try {
        CalibrationSearch(width, port);
    } catch (const EZeroDivide&) {
        if (width != 0 || !a.textureFile)
            throw;
        throw Exception(EmptyTextureMessage(*a.textureFile));
    }
    bar.finish();

    // A search that found nothing within reach has failed (NoRotationFound)
    // before it gave a result, so a result always comes with its distance.
    const std::array<Extended, 3>& angles = port.result();
    io.out << FloatToStr(angles[0], kCommandLineSeparator) << ' ' << FloatToStr(angles[1], kCommandLineSeparator)
           << ' ' << FloatToStr(angles[2], kCommandLineSeparator) << ' '
           << FloatToStr(port.distance(), kCommandLineSeparator) << '\n';
}

} // namespace gyrelle::cli
