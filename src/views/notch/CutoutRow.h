// A row around the camera housing: the leading view at the left edge, a gap exactly as wide
// as the housing, the trailing view at the right edge, both centred vertically. Either side
// may be empty; the sides share what is left of the width equally. A side replaced in a row
// already shown grows out of its centre while the old one shrinks away, on a spring.
#pragma once

#include "core/Spring.h"

#include <QPointer>
#include <QWidget>

class CutoutRow : public QWidget
{
    Q_OBJECT

public:
    static constexpr Spring kSpring {0.3, 0.86};
    // How small a side is when it appears or leaves: next to nothing, and clear.
    static constexpr qreal kHiddenScale = 0.00001;

    explicit CutoutRow(qreal notchWidth, QWidget *parent = nullptr);

    void setNotchWidth(qreal notchWidth);
    // Takes ownership; the previous view of that side leaves (at once unless `animated`).
    void setLeading(QWidget *view, bool animated = false);
    void setTrailing(QWidget *view, bool animated = false);
    QWidget *leading() const { return m_leading; }
    QWidget *trailing() const { return m_trailing; }

    // The width each side gets.
    qreal sideWidth() const;

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void replace(QPointer<QWidget> &side, QWidget *view, bool animated);
    void place();

    qreal m_notchWidth;
    QPointer<QWidget> m_leading;
    QPointer<QWidget> m_trailing;
};
