// The band along a settings page's top edge that fades in as the page scrolls: whatever the
// window draws under it (ground, bloom, the content passing by) is blurred, strongest at the
// edge, and darkened towards the window's ground. Invisible at rest, fully present after
// 32 points; it never takes pointer input.
#pragma once

#include <QWidget>

class ScrollEdgeBlur : public QWidget
{
    Q_OBJECT

public:
    static constexpr qreal kFullAfterPoints = 32;

    ScrollEdgeBlur(int height, QWidget *parent = nullptr);

    void setScrolled(qreal scrolled);
    qreal scrolled() const { return m_scrolled; }
    static qreal opacityFor(qreal scrolled);
    qreal bandOpacity() const { return opacityFor(m_scrolled); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // What the window draws under the band, blurred, at `scale` pixels per point.
    QImage blurredBackdrop(qreal scale);

    qreal m_scrolled = 0;
    // Set while the band draws the window under itself, so it leaves itself out.
    bool m_capturing = false;
    // Taken as the window is about to repaint: drawing the window from inside this band's own
    // paint would paint the band recursively.
    QImage m_backdrop;
};
