// The "Share" pill of the tray header, which sends every file in the tray to nearby
// devices. No Linux desktop has such a service: the pill keeps its place but is disabled,
// says why in its tooltip and takes no drops.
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

    static QString title() { return QStringLiteral("Share"); }
    static QString unavailableTip()
    {
        return QStringLiteral("Sharing to nearby devices is not available on this system");
    }
    // Enabled while the system's share service takes these files; the tooltip follows.
    void setShareable(bool shareable);
    qreal fillOpacity() const { return kRestFill + (1 - kRestFill) * m_hover.value(); }

protected:
    bool event(QEvent *event) override;

private:
    void paintPill(QPainter &painter, const QRectF &rect) const;

    Animator m_hover {0};
    bool m_wasHovering = false;
};
