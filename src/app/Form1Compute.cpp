// "Compute": searches the angles that carry both reference objects home.
#include "app/Form1.h"

#include "calibration/CalibrationSearch.h"

namespace gyrelle::app {

namespace {

// The window as the search sees it. Texts cross as UTF-8; every write shows at
// once, because the search keeps the event loop waiting until it ends.
class FormSearchWindow : public gyrelle::SearchWindow {
public:
    explicit FormSearchWindow(TForm1& form) : form_(form) {}

    std::string text(gyrelle::SearchBox box) override { return edit(box)->text().toStdString(); }
    void setText(gyrelle::SearchBox box, const std::string& text) override
    {
        edit(box)->setText(QString::fromStdString(text));
    }
    void setLabelText(gyrelle::SearchLabel which, const std::string& text) override
    {
        label(which)->setText(QString::fromStdString(text));
    }
    void showLabel(gyrelle::SearchLabel which) override { label(which)->setVisible(true); }
    void setCaption(const std::string& text) override { form_.setCaption(QString::fromStdString(text)); }
    void refresh() override { form_.Refresh(); }

private:
    QLineEdit* edit(gyrelle::SearchBox box) const
    {
        using B = gyrelle::SearchBox;
        switch (box) {
        case B::BegX: return form_.BegX;
        case B::EndX: return form_.EndX;
        case B::Edit3: return form_.Edit3;
        case B::Edit4: return form_.Edit4;
        case B::Edit5: return form_.Edit5;
        case B::Edit6: return form_.Edit6;
        case B::Edit7: return form_.Edit7;
        case B::Edit8: return form_.Edit8;
        case B::Edit9: return form_.Edit9;
        case B::Edit10: return form_.Edit10;
        case B::Edit11: return form_.Edit11;
        }
        return nullptr;
    }
    // Through TextLabel, whose setText also sizes the label to the new text.
    TextLabel* label(gyrelle::SearchLabel which) const
    {
        return which == gyrelle::SearchLabel::Label4 ? form_.Label4 : form_.Label5;
    }

    TForm1& form_;
};

} // namespace

void TForm1::Button3Click()
{
    FormSearchWindow window(*this);
    gyrelle::CalibrationSearch(TexWidth, window);
}

} // namespace gyrelle::app
