// "Compute": searches the angles that carry both reference objects home.
#include "app/MainWindow.h"

#include "commands/ComputeCommand.h"

namespace gyrelle::app {

namespace {

// The window's boxes as the command sees them. Texts cross as UTF-8; every
// write shows at once, because the search keeps the event loop waiting until
// it ends.
class WindowComputeBoxes : public gyrelle::ComputeBoxes {
public:
    explicit WindowComputeBoxes(MainWindow& window) : window_(window) {}

    std::string text(gyrelle::ComputeBox box) override { return edit(box)->text().toStdString(); }
    void setText(gyrelle::ComputeBox box, const std::string& text) override
    {
        edit(box)->setText(QString::fromStdString(text));
    }
    // Through TextLabel, whose setText also sizes the label to the new text.
    void showDistance(const std::string& text) override
    {
        window_.distanceLabel->setText(QString::fromStdString(text));
        window_.distanceTitle->setVisible(true);
        window_.distanceLabel->setVisible(true);
    }
    void setCaption(const std::string& text) override { window_.setCaption(QString::fromStdString(text)); }
    void refresh() override { window_.repaintNow(); }

private:
    QLineEdit* edit(gyrelle::ComputeBox box) const
    {
        using B = gyrelle::ComputeBox;
        switch (box) {
        case B::Latitude: return window_.latitudeBox;
        case B::Longitude: return window_.longitudeBox;
        case B::Scroll: return window_.scrollBox;
        case B::TextureObject1X: return window_.textureObject1X;
        case B::TextureObject1Y: return window_.textureObject1Y;
        case B::TextureObject2X: return window_.textureObject2X;
        case B::TextureObject2Y: return window_.textureObject2Y;
        case B::ReferenceObject1X: return window_.referenceObject1X;
        case B::ReferenceObject1Y: return window_.referenceObject1Y;
        case B::ReferenceObject2X: return window_.referenceObject2X;
        case B::ReferenceObject2Y: return window_.referenceObject2Y;
        }
        return nullptr;
    }

    MainWindow& window_;
};

} // namespace

void MainWindow::compute()
{
    WindowComputeBoxes boxes(*this);
    gyrelle::ComputeAngles(textureWidth, boxes, decimalSeparator);
}

} // namespace gyrelle::app
