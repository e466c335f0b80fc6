// A battery percentage with its battery symbol, red at 20 % and below; never compressed.
#pragma once

#include <QWidget>

class BatteryBadge : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kLowLevel = 20;

    explicit BatteryBadge(int level, QWidget *parent = nullptr);

    int level() const { return m_level; }
    void setLevel(int level);
    static QString symbol(int level);
    static QString text(int level) { return QString::number(level) + QLatin1Char('%'); }
    QColor color() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_level;
};
