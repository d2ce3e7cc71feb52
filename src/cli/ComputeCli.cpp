// "compute": the window's "Compute" with the positions from the command line.
#include "calibration/CalibrationSearch.h"
#include "cli/CliCommands.h"
#include "cli/ImageFile.h"
#include "cli/ProgressBar.h"
#include "platform/Exceptions.h"

#include <map>
#include <ostream>

namespace gyrelle::cli {

namespace {

// The boxes and labels the search reads and writes, held as plain texts; the
// caption goes to the progress bar.
class BoxTexts : public SearchWindow {
public:
    explicit BoxTexts(ProgressBar& bar) : bar_(bar) {}

    std::string text(SearchBox box) override { return texts_[box]; }
    void setText(SearchBox box, const std::string& text) override { texts_[box] = text; }
    void setLabelText(SearchLabel label, const std::string& text) override
    {
        if (label == SearchLabel::Label4)
            distance_ = text;
    }
    void showLabel(SearchLabel label) override
    {
        if (label == SearchLabel::Label4)
            distanceShown_ = true;
    }
    void setCaption(const std::string& text) override { bar_.caption(text); }
    void refresh() override {}

    const std::string& distance() const { return distance_; }
    bool distanceShown() const { return distanceShown_; }

private:
    ProgressBar& bar_;
    std::map<SearchBox, std::string> texts_;
    std::string distance_;
    bool distanceShown_ = false;
};

} // namespace

void RunCompute(const ComputeArguments& a, CliStreams& io)
{
    const int32_t width = a.width ? *a.width : TextureWidth(*a.textureFile);

    ProgressBar bar(io.err, io.errIsTerminal);
    BoxTexts boxes(bar);
    const SearchBox positionBoxes[8] = {SearchBox::Edit4,  SearchBox::Edit5, SearchBox::Edit6,
                                        SearchBox::Edit7,  SearchBox::Edit8, SearchBox::Edit9,
                                        SearchBox::Edit10, SearchBox::Edit11};
    for (size_t i = 0; i < 4; ++i) {
        boxes.setText(positionBoxes[i], a.texture[i]);
        boxes.setText(positionBoxes[4 + i], a.reference[i]);
    }
    // The angle boxes are read only as the centres of the fine windows, and
    // then only when the coarse pass found nothing: there is no earlier run
    // whose result they could hold, so they start at 0.
    boxes.setText(SearchBox::BegX, "0");
    boxes.setText(SearchBox::EndX, "0");
    boxes.setText(SearchBox::Edit3, "0");

    CalibrationSearch(width, boxes);
    bar.finish();

    // The window shows no distance when no candidate came below the bound;
    // printing its angles (0 0 0) as a result would be a lie.
    if (!boxes.distanceShown())
        throw Exception("no rotation brings the objects within 16384 pixels of their texture positions");
    io.out << boxes.text(SearchBox::BegX) << ' ' << boxes.text(SearchBox::EndX) << ' '
           << boxes.text(SearchBox::Edit3) << ' ' << boxes.distance() << '\n';
}

} // namespace gyrelle::cli
