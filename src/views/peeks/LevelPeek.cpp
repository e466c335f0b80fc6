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
        // Not clipped to the bar: a level above 1 draws past its end, as the design has it.
        painter.fillPath(ContinuousShape::capsule(QRectF(0, 0, m_fill, bar.height())), CutoutPeek::primaryInk());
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
