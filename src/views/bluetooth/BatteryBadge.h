// A battery percentage with its battery symbol, red at 20 % and below; never compressed. Where
// a row has no room for the symbol, the badge shows its percentage alone.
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
    bool isLow() const { return m_level <= kLowLevel; }
    // The percentage alone, without the symbol.
    bool isCompact() const { return m_compact; }
    void setCompact(bool compact);
    QSize fullSize() const;
    QSize compactSize() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_level;
    bool m_compact = false;
};
