// A row around the camera housing: the leading view at the left edge, a gap exactly as wide
// as the housing, the trailing view at the right edge, both centred vertically. Either side
// may be empty; the sides share what is left of the width equally.
#pragma once

#include <QPointer>
#include <QWidget>

class CutoutRow : public QWidget
{
    Q_OBJECT

public:
    explicit CutoutRow(qreal notchWidth, QWidget *parent = nullptr);

    void setNotchWidth(qreal notchWidth);
    // Takes ownership; the previous view of that side is deleted.
    void setLeading(QWidget *view);
    void setTrailing(QWidget *view);
    QWidget *leading() const { return m_leading; }
    QWidget *trailing() const { return m_trailing; }

    // The width each side gets.
    qreal sideWidth() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void replace(QPointer<QWidget> &side, QWidget *view);
    void place();

    qreal m_notchWidth;
    QPointer<QWidget> m_leading;
    QPointer<QWidget> m_trailing;
};
