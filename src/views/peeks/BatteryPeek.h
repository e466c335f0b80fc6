// The battery peek: the battery symbol left of the camera housing and the charge right of
// it, green while charging, red at 20 % and below.
#pragma once

#include "views/peeks/CutoutPeek.h"

#include <QColor>

class NotchViewModel;

class BatteryPeek : public CutoutPeek
{
    Q_OBJECT

public:
    static constexpr int kLowLevel = 20; // and below: red
    static constexpr qreal kPadding = 10;
    static constexpr qreal kFontSize = 15;

    BatteryPeek(NotchViewModel &vm, int level, bool charging, QWidget *parent = nullptr);

    static QColor color(int level, bool charging);
    static QString text(int level);
};
