#pragma once
// A label of the window: white text on black, opaque, always exactly the size
// of its text, so that a longer value written at run time stays whole.
#include <QLabel>

namespace gyrelle::app {

class TextLabel : public QLabel {
    Q_OBJECT
public:
    TextLabel(QWidget* parent, const QString& text);

    // Hides QLabel::setText so that every caption change resizes the label.
    void setText(const QString& text);
};

} // namespace gyrelle::app
