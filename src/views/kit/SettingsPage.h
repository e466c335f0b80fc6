// One page of the settings window: a large header (pane icon, title, caption, a fading
// rule) over the pane's cards, all scrolling together over a soft glow in the pane's tint;
// once scrolled, a blurred band fades in along the top edge. A page wider than its window
// scrolls sideways as well, with a bar at its foot.
#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>

class MaybeScroll;
class ScrollEdgeBlur;

// What a page shows of its pane.
struct PaneAppearance
{
    QString title;
    QString caption;
    QString symbol;
    QColor tint;
};

class SettingsPage : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kEdgeBandHeight = 52;
    static constexpr qreal kBloomHeight = 340;
    static constexpr qreal kBloomRadius = 460;
    static constexpr qreal kIconSize = 38;
    // Where, as a fraction of its height, the bloom starts fading to nothing at its bottom edge.
    static constexpr qreal kBloomFadeFrom = 0.55;

    // Takes ownership of `content` (the pane's cards).
    SettingsPage(const PaneAppearance &pane, QWidget *content, QWidget *parent = nullptr);

    const PaneAppearance &pane() const { return m_pane; }
    // Points the column has moved up from rest.
    qreal scrolled() const { return m_scrolled; }
    MaybeScroll *scrollView() const { return m_scroll; }
    ScrollEdgeBlur *edgeBand() const { return m_edge; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void setScrolled(qreal scrolled);
    // The bloom at `scale` pixels per point, made again only when the size or density changes.
    QImage bloom(qreal width, qreal scale) const;

    PaneAppearance m_pane;
    MaybeScroll *m_scroll;
    ScrollEdgeBlur *m_edge;
    qreal m_scrolled = 0;
    mutable QImage m_bloom;
};
