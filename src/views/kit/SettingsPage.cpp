#include "views/kit/SettingsPage.h"

#include "views/kit/KitLabel.h"
#include "views/kit/MaybeScroll.h"
#include "views/kit/PaneIcon.h"
#include "views/kit/ScrollEdgeBlur.h"
#include "views/kit/Skin.h"
#include "views/kit/Typeface.h"

#include <QHBoxLayout>
#include <QPaintEngine>
#include <QPainter>
#include <QRadialGradient>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <cmath>

namespace {

class HeaderRule : public QWidget
{
public:
    HeaderRule()
    {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        QLinearGradient fade(0, 0, width(), 0);
        fade.setColorAt(0, Skin::border());
        fade.setColorAt(1, Qt::transparent);
        painter.fillRect(rect(), fade);
    }
};

QWidget *makeHeader(const PaneAppearance &pane)
{
    auto *header = new QWidget;
    header->setAttribute(Qt::WA_TranslucentBackground);
    auto *layout = new QVBoxLayout(header);
    layout->setSpacing(14);
    layout->setContentsMargins(0, 56, 0, 0);

    auto *top = new QHBoxLayout;
    top->setSpacing(14);
    top->addWidget(new PaneIcon(pane.symbol, pane.tint, SettingsPage::kIconSize), 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(new KitLabel(pane.title, Typeface::text(25, QFont::Bold), Skin::label()));
    texts->addWidget(new KitLabel(pane.caption, Typeface::text(12.5), Skin::secondaryLabel(), KitLabel::Wrap::Yes));
    top->addLayout(texts, 1);
    layout->addLayout(top);
    layout->addWidget(new HeaderRule);
    return header;
}

} // namespace

SettingsPage::SettingsPage(const PaneAppearance &pane, QWidget *content, QWidget *parent)
    : QWidget(parent)
    , m_pane(pane)
{
    setAttribute(Qt::WA_TranslucentBackground);

    auto *column = new QWidget;
    column->setAttribute(Qt::WA_TranslucentBackground);
    auto *columnLayout = new QVBoxLayout(column);
    columnLayout->setSpacing(18);
    columnLayout->setContentsMargins(24, 0, 24, 28);
    columnLayout->addWidget(makeHeader(pane));
    if (content)
        columnLayout->addWidget(content);
    columnLayout->addStretch(1);

    // A page wider than the window (its least width is more than a small screen gives it)
    // scrolls sideways too, with a bar a plain mouse wheel's user can drag.
    m_scroll = new MaybeScroll(column, this, Qt::Vertical | Qt::Horizontal);
    // A page taller than its picture is cut at the bottom, never squeezed to cut its rows' texts.
    m_scroll->setRunsPastTheBottom(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scroll);

    m_edge = new ScrollEdgeBlur(kEdgeBandHeight, this);
    m_edge->raise();
    if (QScrollArea *area = m_scroll->scrollArea()) {
        // The scroll bar's value is how far the column has moved up from rest.
        connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) { setScrolled(value); });
    }
}

void SettingsPage::setScrolled(qreal scrolled)
{
    m_scrolled = scrolled;
    m_edge->setScrolled(scrolled);
}

void SettingsPage::resizeEvent(QResizeEvent *)
{
    const int scrollBar = (m_scroll->scrollArea() && m_scroll->scrollArea()->verticalScrollBar()->isVisible())
        ? m_scroll->scrollArea()->verticalScrollBar()->width()
        : 0;
    m_edge->setGeometry(0, 0, width() - scrollBar, kEdgeBandHeight);
}

QImage SettingsPage::bloom(qreal width, qreal scale) const
{
    const QSize pixels(int(std::ceil(width * scale)), int(std::ceil(kBloomHeight * scale)));
    if (m_bloom.size() == pixels && m_bloom.devicePixelRatio() == scale)
        return m_bloom;
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    const QRectF frame(0, 0, width, kBloomHeight);
    QRadialGradient glow(QPointF(width * 0.1, 0), kBloomRadius);
    QColor tint = m_pane.tint;
    tint.setAlphaF(0.13);
    glow.setColorAt(0, tint);
    tint.setAlphaF(0.04);
    glow.setColorAt(0.5, tint);
    glow.setColorAt(1, Qt::transparent);
    painter.fillRect(frame, glow);
    // The gradient still tints the ground where the 340-point frame ends; it fades out
    // above that edge so no seam shows.
    QLinearGradient fade(0, 0, 0, kBloomHeight);
    fade.setColorAt(0, Qt::black);
    fade.setColorAt(kBloomFadeFrom, Qt::black);
    fade.setColorAt(1, Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    painter.fillRect(frame, fade);
    painter.end();
    m_bloom = image;
    return m_bloom;
}

void SettingsPage::paintEvent(QPaintEvent *)
{
    // The bloom stays put behind the scrolling column.
    QPainter painter(this);
    // The density of what is painted on, a 2x picture too (painter.device() is this widget).
    const qreal scale = painter.paintEngine()->paintDevice()->devicePixelRatioF();
    painter.drawImage(QPointF(0, 0), bloom(width(), scale));
}
