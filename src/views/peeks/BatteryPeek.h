// The battery peek: the battery symbol left of the camera housing and the charge right of
// it, green while charging, red at 20 % and below. A new charge while it shows updates it in
// place, the symbol changing with the replace effect.
#pragma once

#include "views/notch/UpdatablePeek.h"
#include "views/peeks/CutoutPeek.h"

#include <QColor>

class NotchViewModel;
class QLabel;
class SymbolView;

class BatteryPeek : public CutoutPeek, public UpdatablePeek
{
    Q_OBJECT

public:
    static constexpr int kLowLevel = 20; // and below: red
    static constexpr qreal kPadding = 10;
    static constexpr qreal kFontSize = 15;

    BatteryPeek(NotchViewModel &vm, int level, bool charging, QWidget *parent = nullptr);

    static QColor color(int level, bool charging);
    static QString text(int level);

    void setLevel(int level, bool charging);
    void showActivity(const LiveActivity &activity) override;

    SymbolView *symbolView() const { return m_symbol; }
    QLabel *levelLabel() const { return m_text; }

private:
    SymbolView *m_symbol;
    QLabel *m_text;
};
