// The Appearance page: the opened panel's header, the notch's material and how media colours
// and animates the notch.
#pragma once

#include <QWidget>

class AppearancePane : public QWidget
{
    Q_OBJECT

public:
    explicit AppearancePane(QWidget *parent = nullptr);

    static QString panelFooter(bool alwaysShowTabs);
    // This system has no glass material, so the footer says the panel stays black.
    static QString materialFooter();
};
