// The "AirDrop" pill of the tray header. Sending to nearby devices does not exist on this
// system: the pill keeps its place, says so in its tooltip, takes no drops, and a click
// only leaves the tray's log line.
#pragma once

#include "views/kit/Animator.h"
#include "views/kit/StyledButton.h"

class TrayController;

class AirDropButton : public StyledButton
{
    Q_OBJECT

public:
    static constexpr qreal kGlyphPt = 12;
    static constexpr qreal kFontPt = 11;
    static constexpr qreal kSpacingPt = 4;
    static constexpr qreal kPadXPt = 8;
    static constexpr qreal kPadYPt = 3;
    static constexpr qreal kRadiusPt = 7;
    static constexpr qreal kRestFill = 0.75;
    static constexpr qint64 kHoverMs = 150;

    explicit AirDropButton(TrayController &tray, QWidget *parent = nullptr);

    static QString unavailableTip() { return QStringLiteral("AirDrop is not available on this system"); }
    qreal fillOpacity() const { return kRestFill + (1 - kRestFill) * m_hover.value(); }

protected:
    bool event(QEvent *event) override;

private:
    void paintPill(QPainter &painter, const QRectF &rect) const;

    Animator m_hover {0};
    bool m_wasHovering = false;
};
