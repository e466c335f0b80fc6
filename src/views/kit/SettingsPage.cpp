#include "views/kit/SettingsPage.h"

#include "views/kit/KitLabel.h"
#include "views/kit/MaybeScroll.h"
#include "views/kit/PaneIcon.h"
#include "views/kit/ScrollEdgeBlur.h"
#include "views/kit/Skin.h"
#include "views/kit/Typeface.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QRadialGradient>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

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

    m_scroll = new MaybeScroll(column, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scroll);

    QWidget *source = m_scroll->scrollArea() ? m_scroll->scrollArea()->viewport() : column;
    m_edge = new ScrollEdgeBlur(source, kEdgeBandHeight, this);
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

void SettingsPage::paintEvent(QPaintEvent *)
{
    // The bloom stays put behind the scrolling column.
    QPainter painter(this);
    const QRectF frame(0, 0, width(), kBloomHeight);
    QRadialGradient bloom(QPointF(frame.width() * 0.1, 0), kBloomRadius);
    QColor tint = m_pane.tint;
    tint.setAlphaF(0.13);
    bloom.setColorAt(0, tint);
    tint.setAlphaF(0.04);
    bloom.setColorAt(0.5, tint);
    bloom.setColorAt(1, Qt::transparent);
    painter.fillRect(frame, bloom);
}
