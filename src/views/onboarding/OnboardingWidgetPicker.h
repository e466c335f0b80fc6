// The tour's grid of widget chips, one per section a user can add, four to a row. A tap
// switches the section in the settings at once; every chip follows the settings live.
#pragma once

#include "core/NookSection.h"
#include "core/Spring.h"

#include <QWidget>

class Settings;
class StyledButton;

class OnboardingWidgetPicker : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kColumns = 4;
    static constexpr qreal kChipHeightPt = 46;
    static constexpr qreal kSpacingPt = 7;
    static constexpr qreal kSidePaddingPt = 16;
    static constexpr Spring kToggleSpring {0.28, 0.75};

    explicit OnboardingWidgetPicker(Settings &settings, QWidget *parent = nullptr);

    // The grid's height from the number of offered sections alone (the panel sizes by it).
    static qreal gridHeight();
    StyledButton *chip(NookSection section) const;
};
