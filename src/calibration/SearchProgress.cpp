#include "calibration/SearchProgress.h"

#include "platform/ExtendedMath.h"
#include "platform/NumberText.h"

namespace gyrelle {

using namespace xm;

std::string firstPassCaption(int32_t longitude)
{
    return "First pass:" + IntToStr(Round(Div(Extended(int64_t(longitude) * 100), 360.0L))) + "%";
}

static void showDistance(SearchWindow& window, double distance)
{
    window.setLabelText(SearchLabel::Label4, FloatToStr(distance));
    window.showLabel(SearchLabel::Label5);
    window.showLabel(SearchLabel::Label4);
}

void takeCoarseImprovement(SearchWindow& window, BestCandidate& best, int32_t latitude,
                           int32_t longitude, int32_t scroll, double distance)
{
    best = {distance, 10 * latitude, 10 * longitude, 10 * scroll};
    window.setText(SearchBox::BegX, IntToStr(latitude));
    window.setText(SearchBox::EndX, IntToStr(longitude));
    window.setText(SearchBox::Edit3, IntToStr(scroll));
    showDistance(window, distance);
}

void takeFineImprovement(SearchWindow& window, BestCandidate& best, int32_t latitude,
                         int32_t longitude, int32_t scroll, double distance)
{
    best = {distance, latitude, longitude, scroll};
    showDistance(window, distance);
}

void showResult(SearchWindow& window, const BestCandidate& best)
{
    window.setText(SearchBox::BegX, FloatToStr(Div(Extended(best.latitude), 10.0L)));
    window.setText(SearchBox::EndX, FloatToStr(Div(Extended(best.longitude), 10.0L)));
    window.setText(SearchBox::Edit3, FloatToStr(Div(Extended(best.scroll), 10.0L)));
    window.setCaption(kReadyCaption);
}

} // namespace gyrelle
