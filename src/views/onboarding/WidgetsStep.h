// The tour's widget screen: the header, the chip grid, and a footer that counts the sections
// chosen. Every tap is saved at once; Continue only moves on.
#pragma once

#include <QWidget>

class NotchViewModel;
class OnboardingFooter;
class OnboardingWidgetPicker;
class Settings;

class WidgetsStep : public QWidget
{
    Q_OBJECT

public:
    WidgetsStep(NotchViewModel &vm, Settings &settings, QWidget *parent = nullptr);

    // How many offered sections are on; the others never count.
    static int chosen(const Settings &settings);
    static QString statusText(int chosen);

    OnboardingWidgetPicker *picker() const { return m_picker; }
    OnboardingFooter *footer() const { return m_footer; }

private:
    OnboardingWidgetPicker *m_picker;
    OnboardingFooter *m_footer;
};
