/*
 * Sets up a label whose size policy depends on wrapping: wrapped text trades width for height,
 * while unwrapped text never grows past its size hint.
 */
#include "views/kit/KitLabel.h"

KitLabel::KitLabel(const QString &text, const QFont &font, const QColor &color, Wrap wrap, QWidget *parent)
    : QLabel(parent)
{
    // Set before the text, so markup in it is shown literally.
    setTextFormat(Qt::PlainText);
    setText(text);
    setFont(font);
    setColor(color);
    setAttribute(Qt::WA_TranslucentBackground);
    if (wrap == Wrap::Yes) {
        setWordWrap(true);
        setAlignment(Qt::AlignLeft | Qt::AlignTop);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
        policy.setHeightForWidth(true); // its height follows the width it is given
        setSizePolicy(policy);
    } else {
        setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    }
}

void KitLabel::setColor(const QColor &color)
{
    // Edits a copy of the current palette, leaving its other roles as they were.
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    setPalette(palette);
}
