// A settings pane's icon: a tinted rounded tile with a lit inner edge and a white symbol,
// casting a soft shadow of its tint.
#pragma once

#include <QColor>
#include <QWidget>

class PaneIcon : public QWidget
{
    Q_OBJECT

public:
    static constexpr qreal kCornerRatio = 0.2237;

    PaneIcon(const QString &symbol, const QColor &tint, qreal size, QWidget *parent = nullptr);

    QString symbol() const { return m_symbol; }
    QColor tint() const { return m_tint; }
    QSize sizeHint() const override;

    // The tile without its outer shadow, in the square `rect`.
    static void paint(QPainter &painter, const QRectF &rect, const QString &symbol, const QColor &tint);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    QColor m_tint;
    qreal m_size;
};
