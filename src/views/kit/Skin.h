// The palette of the settings window and the program's other dark window screens.
#pragma once

#include <QColor>
#include <QLinearGradient>
#include <QPalette>

namespace Skin {

const QColor &ground();
const QColor &groundTop();
const QColor &sidebarGround();
const QColor &card();
const QColor &well();
const QColor &wellHover();
const QColor &border(); // white at 0.07
const QColor &divider(); // white at 0.055
const QColor &label();
const QColor &secondaryLabel();
const QColor &tertiaryLabel();
const QColor &accent();
const QColor &destructive();
const QColor &positive();
const QColor &switchOff();

// The lit top edge of every card, from `top` to `bottom`.
QLinearGradient cardEdge(qreal top, qreal bottom);

// `base` with the settings window's ground, wells and labels, for the stock controls (the
// pickers and their lists) drawn in it or in its pictures; disabled ones faded.
QPalette settingsPalette(QPalette base);
inline constexpr float kDisabledTextOpacity = 0.3f;

} // namespace Skin
