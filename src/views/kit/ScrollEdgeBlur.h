// The band along a settings page's top edge that fades in as the page scrolls: the content
// passing under it is blurred (strongest at the edge) and darkened towards the window's
// ground. Invisible at rest, fully present after 32 points; it never takes pointer input.
#pragma once

#include <QPointer>
#include <QWidget>

class ScrollEdgeBlur : public QWidget
{
    Q_OBJECT

public:
    static constexpr qreal kFullAfterPoints = 32;

    // `source` is the widget whose pixels pass under the band (the scroll viewport).
    ScrollEdgeBlur(QWidget *source, int height, QWidget *parent = nullptr);

    void setScrolled(qreal scrolled);
    qreal scrolled() const { return m_scrolled; }
    static qreal opacityFor(qreal scrolled);
    qreal bandOpacity() const { return opacityFor(m_scrolled); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<QWidget> m_source;
    qreal m_scrolled = 0;
};
