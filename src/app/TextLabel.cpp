/*
 * Draws plain white text on an opaque black ground and refits the widget whenever its text is set.
 */
#include "app/TextLabel.h"

namespace gyrelle::app {

TextLabel::TextLabel(QWidget* parent, const QString& text) : QLabel(parent)
{
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Qt::black);
    colours.setColor(QPalette::WindowText, Qt::white);
    setPalette(colours);
    setAutoFillBackground(true);
    setMargin(0);
    setIndent(0);
    setTextFormat(Qt::PlainText);
    // Comes last so that the size is measured with the margin, indent and format above.
    setText(text);
}

void TextLabel::setText(const QString& text)
{
    QLabel::setText(text);
    resize(sizeHint());
}

} // namespace gyrelle::app
