// "Compute" over text boxes. What it reads and writes, in order, and where an
// unreadable box stops it:
//
//   1. column step 2π/W                 no texture, W = 0 (EZeroDivide): no box read yet
//   2. the eight position boxes         StrToInt, in kPositionReadOrder; the first bad
//                                       text stops the command before anything is shown
//   3. first pass, per longitude:       caption "First pass:p%"; on each improvement the
//                                       angle boxes (whole degrees) and the distance;
//                                       a mapping fault stops it there; a repaint
//   4. longitude box                    StrToInt: the centre of the fine longitudes
//   5. second pass, per longitude:      caption "Second pass", the latitude box, and
//                                       per latitude the scroll box (StrToInt each);
//                                       on each improvement the distance; a repaint
//   6. the angle boxes                  the result in degrees (FloatToStr); when no
//                                       candidate came below 16384 there is none: the
//                                       command fails here, the angle boxes and the
//                                       distance left as they were
//   7. caption "Ready to project"
//
// The angle boxes are read only for the second pass, which writes none of
// them, so they give the centres the first pass left there; only when it found
// nothing do they still hold earlier texts, which may then stop the command.
#include "commands/ComputeCommand.h"

#include "commands/NumberText.h"

#include <utility>

namespace gyrelle {

ReferencePair ParseReferenceObjects(const std::function<std::string(ComputeBox)>& textOf)
{
    int32_t v[8];
    for (size_t i = 0; i < 8; ++i) v[i] = StrToInt(textOf(kPositionReadOrder[i]));
    ReferencePair p{};
    p.first = {v[0], v[1], v[4], v[5]};
    p.second = {v[2], v[3], v[6], v[7]};
    return p;
}

std::string SearchCaption(SearchStage stage, int64_t percent)
{
    switch (stage) {
    case SearchStage::FirstPass: return "First pass:" + IntToStr(percent) + "%";
    case SearchStage::SecondPass: return "Second pass";
    case SearchStage::Ready: return "Ready to project";
    }
    return {};
}

namespace {

ComputeBox boxOf(SearchAngle angle)
{
    switch (angle) {
    case SearchAngle::Latitude: return ComputeBox::Latitude;
    case SearchAngle::Longitude: return ComputeBox::Longitude;
    case SearchAngle::Scroll: return ComputeBox::Scroll;
    }
    return ComputeBox::Latitude;
}

} // namespace

ReferencePair BoxesSearchPort::readObjects()
{
    return ParseReferenceObjects([this](ComputeBox box) { return boxes_.text(box); });
}

int32_t BoxesSearchPort::readCentre(SearchAngle angle) { return StrToInt(boxes_.text(boxOf(angle))); }

void BoxesSearchPort::showStage(SearchStage stage, int64_t percent)
{
    boxes_.setCaption(SearchCaption(stage, percent));
}

void BoxesSearchPort::showCoarseBest(int32_t latitude, int32_t longitude, int32_t scroll,
                                     double distance)
{
    boxes_.setText(ComputeBox::Latitude, IntToStr(latitude));
    boxes_.setText(ComputeBox::Longitude, IntToStr(longitude));
    boxes_.setText(ComputeBox::Scroll, IntToStr(scroll));
    showDistance(distance);
}

void BoxesSearchPort::showDistance(double distance)
{
    boxes_.showDistance(FloatToStr(distance, separator_));
}

void BoxesSearchPort::showResult(Extended latitude, Extended longitude, Extended scroll)
{
    boxes_.setText(ComputeBox::Latitude, FloatToStr(latitude, separator_));
    boxes_.setText(ComputeBox::Longitude, FloatToStr(longitude, separator_));
    boxes_.setText(ComputeBox::Scroll, FloatToStr(scroll, separator_));
}

void BoxesSearchPort::refresh() { boxes_.refresh(); }

void ComputeAngles(int32_t width, ComputeBoxes& boxes, const DecimalSeparator& separator)
{
    BoxesSearchPort port(boxes, separator);
    CalibrationSearch(width, port);
}

} // namespace gyrelle
