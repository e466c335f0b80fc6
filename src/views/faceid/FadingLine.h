// One centred line of text that cross-fades to each new wording (0.28 s, easing in and out).
#pragma once

#include "views/kit/Animator.h"

#include <QColor>
#include <QFont>
#include <QWidget>

class FadingLine : public QWidget
{
    Q_OBJECT

public:
    static constexpr qint64 kFadeMs = 280;

    FadingLine(const QFont &font, const QColor &color, int heightPt, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont m_font;
    QColor m_color;
    QString m_text;
    QString m_outgoing;
    Animator m_fade; // 0 shows the outgoing text, 1 the new one
};
