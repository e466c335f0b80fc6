/*
 * Paints one line of text, blending the previous wording out while the new one comes in. setText()
 * moves the current text to the outgoing slot and restarts a single animator, whose value
 * paintEvent() uses for both opacities.
 */
#include "views/faceid/FadingLine.h"

#include <QPainter>

FadingLine::FadingLine(const QFont &font, const QColor &color, int heightPt, QWidget *parent)
    : QWidget(parent)
    , m_font(font)
    , m_color(color)
    , m_fade(1)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedHeight(heightPt);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_fade.setOnFrame([this] { update(); });
}

void FadingLine::setText(const QString &text)
{
    if (text == m_text)
        return;
    // Only two wordings are kept: a change in mid-fade drops the oldest and fades from the latest,
    // starting at full strength.
    m_outgoing = m_text;
    m_text = text;
    m_fade.jumpTo(0);
    m_fade.easeTo(1, Animator::easeInOut(), kFadeMs);
    update();
}

void FadingLine::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(m_font);
    painter.setPen(m_color);
    const double in = m_fade.value();
    if (in < 1 && !m_outgoing.isEmpty()) {
        painter.setOpacity(1 - in);
        painter.drawText(rect(), Qt::AlignCenter, m_outgoing);
    }
    painter.setOpacity(in);
    painter.drawText(rect(), Qt::AlignCenter, m_text);
}
