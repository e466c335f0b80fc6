// A widget not yet on the Desk, as a chip that adds it: its dimmed icon tile, its title and a
// plus on a rounded well. The pointer over it brightens it; a press shrinks it a little.
#pragma once

#include "core/NookSection.h"
#include "views/kit/Animator.h"

#include <QAbstractButton>

class AvailableChip : public QAbstractButton
{
    Q_OBJECT

public:
    static constexpr qreal kRadiusPt = 8;
    static constexpr qreal kPaddingHPt = 9;
    static constexpr qreal kPaddingVPt = 7;
    static constexpr qreal kSpacingPt = 8;
    static constexpr qreal kTitleSizePt = 12;
    static constexpr qreal kTitleMinimumShare = 0.85;
    static constexpr qreal kHoverBrightening = 0.06;
    static constexpr qreal kPressedScale = 0.97;
    static constexpr qreal kIconOpacity = 0.75;

    explicit AvailableChip(NookSection section, QWidget *parent = nullptr);

    NookSection section() const { return m_section; }
    bool isHovering() const { return m_hovering; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    NookSection m_section;
    bool m_hovering = false;
    Animator m_hover;
    Animator m_press;
};
