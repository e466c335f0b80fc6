// The Calendar page: the calendar widget's switch, days and filters, which of the user's
// calendars feed it, and, while none can be listed, the way to the calendar permission.
#pragma once

#include "services/CalendarEvent.h"

#include <QStringList>
#include <QWidget>
#include <functional>

class PillSwitch;
class QVBoxLayout;
class SettingsCard;
class SettingsRow;

class CalendarPane : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kMinimumDays = 3;
    static constexpr int kMaximumDays = 21;

    struct Binding
    {
        std::function<bool()> get;
        std::function<void(bool)> set;
    };

    explicit CalendarPane(QWidget *parent = nullptr);

    // Whether the calendar shows: an empty selection shows every calendar.
    Binding binding(const QString &identifier) const;
    // What one calendar's switch reads, and the selection after it is set.
    static bool isShown(const QStringList &selected, const QString &identifier);
    static QStringList choose(
        QStringList selected, const QList<CalendarChoice> &available, const QString &identifier, bool on);

    SettingsCard *calendarsCard() const { return m_calendarsCard; }
    SettingsCard *permissionCard() const { return m_permissionCard; }
    SettingsRow *accessRow() const { return m_accessRow; }
    // The switch of one listed calendar; null when it is not listed.
    PillSwitch *calendarSwitch(const QString &identifier) const;

private:
    SettingsCard *makeCalendarsCard();
    void refreshCalendars();

    QVBoxLayout *m_cards;
    SettingsCard *m_calendarsCard = nullptr;
    SettingsCard *m_permissionCard;
    SettingsRow *m_accessRow;
    QList<std::pair<QString, PillSwitch *>> m_switches;
};
