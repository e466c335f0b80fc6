// The General page: how the notch opens, the program's presence on the desktop, the
// permissions checklist, the closed notch's and the Desk's sizes, and the trackpad gestures.
#pragma once

#include <QWidget>

class GeneralPane : public QWidget
{
    Q_OBJECT

public:
    explicit GeneralPane(QWidget *parent = nullptr);

    // The readouts, independent of the locale.
    static QString delayText(double seconds); // 0.3 → "0.30s"
    static QString adjustmentText(double points); // 0 → "Measured", 4 → "+4 pt"
    static QString deskHeightText(double points); // 137 → "137pt"
    static QString swipeCaption(bool enabled, bool horizontal, bool inverted);
    static QString systemFooter(bool menuBarIcon);
};
