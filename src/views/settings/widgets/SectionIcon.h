// A Nook widget's icon tile: its symbol in white on a rounded square of its tint.
#pragma once

#include "core/NookSection.h"

#include <QWidget>

class SectionIcon : public QWidget
{
    Q_OBJECT

public:
    struct Metrics
    {
        qreal side;
        qreal radius;
        qreal symbolSize;
    };
    // The Desk rows' and the chips' tile, and the options header's larger one.
    static constexpr Metrics kSmall {20, 5, 11};
    static constexpr Metrics kLarge {22, 6, 12};

    SectionIcon(NookSection section, const Metrics &metrics, QWidget *parent = nullptr);

    NookSection section() const { return m_section; }
    static void paint(QPainter &painter, const QRectF &rect, NookSection section, const Metrics &metrics);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    NookSection m_section;
    Metrics m_metrics;
};
