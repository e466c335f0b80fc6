#include "views/peeks/LevelPeek.h"

#include "model/NotchViewModel.h"
#include "views/kit/ContinuousShape.h"
#include "views/kit/Ink.h"
#include "views/kit/SymbolView.h"
#include "views/notch/CutoutRow.h"

#include <QHBoxLayout>
#include <QPainter>
#include <cmath>

class LevelPeek::Bar : public QWidget
{
public:
    explicit Bar(qreal fill)
        : m_fill(fill)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        setFixedSize(LevelPeek::kBarSize.toSize());
    }
    QSize sizeHint() const override { return LevelPeek::kBarSize.toSize(); }

    qreal fill() const { return m_fill; }
    void setFill(qreal fill)
    {
        if (fill == m_fill)
            return;
        m_fill = fill;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF bar(QPointF(0, 0), LevelPeek::kBarSize);
        painter.fillPath(ContinuousShape::capsule(bar), Ink::glass ? Ink::primary(0.2) : Ink::groove());
        paintFill(painter, m_fill);
    }

public:
    // The fill from the bar's start; past the bar's end for a level above 1.
    static void paintFill(QPainter &painter, qreal fill)
    {
        painter.fillPath(
            ContinuousShape::capsule(QRectF(0, 0, fill, LevelPeek::kBarSize.height())), CutoutPeek::primaryInk());
    }

private:
    qreal m_fill;
};

LevelPeek::LevelPeek(NotchViewModel &vm, float level, bool muted, QWidget *parent)
    : CutoutPeek(vm, kPadding, parent)
    , m_symbol(new SymbolView(symbol(level, muted), kSymbolSize, primaryInk()))
    , m_bar(new Bar(fillWidth(level, muted)))
{
    m_symbol->setReplaceTransition(true);
    auto *speaker = new QWidget;
    speaker->setAttribute(Qt::WA_TranslucentBackground);
    auto *layout = new QHBoxLayout(speaker);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_symbol, 0, Qt::AlignCenter);
    speaker->setFixedWidth(int(kSymbolFrameWidth));
    m_row->setLeading(speaker);
    m_row->setTrailing(m_bar);
}

void LevelPeek::setLevel(float level, bool muted)
{
    m_symbol->setSymbol(symbol(level, muted), primaryInk());
    m_bar->setFill(fillWidth(level, muted));
    // The part past the bar is ours to paint.
    update();
}

void LevelPeek::paintEvent(QPaintEvent *)
{
    // The level is not held at 1: the fill runs on past the 96-point bar into the padding at
    // the peek's edge, beyond which the notch's outline cuts it. The bar widget draws up to its
    // end; the rest is painted here, under the row.
    if (m_bar->fill() <= kBarSize.width() || !m_bar->isVisible())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(m_bar->mapTo(this, QPoint(0, 0)));
    painter.setClipRect(QRectF(kBarSize.width(), -kBarSize.height(), width(), 3 * kBarSize.height()));
    Bar::paintFill(painter, m_bar->fill());
}

void LevelPeek::showActivity(const LiveActivity &activity)
{
    setLevel(activity.volumeLevel, activity.muted);
}

qreal LevelPeek::shownFill() const
{
    return m_bar->fill();
}

QString LevelPeek::symbol(float level, bool muted)
{
    if (muted || !(level > 0.0f))
        return QStringLiteral("speaker.slash.fill");
    if (level < 0.34f)
        return QStringLiteral("speaker.wave.1.fill");
    if (level < 0.67f)
        return QStringLiteral("speaker.wave.2.fill");
    return QStringLiteral("speaker.wave.3.fill");
}

qreal LevelPeek::fillWidth(float level, bool muted)
{
    const float v = muted ? 0.0f : level;
    return qMax(qreal(v) * kBarSize.width(), kMinimumFill);
}
