// The Calendar page: the calendar widget's switch, days and filters, which of the user's
// calendars feed it, and, while none can be listed, where calendars come from.
#pragma once

#include "services/CalendarEvent.h"

#include <QStringList>
#include <QWidget>
#include <functional>

class PermissionLine;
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
    // Shown while no calendar is listed: where calendars come from, or, while the calendar
    // folder cannot be read, the permission as the permission centre sees it.
    SettingsCard *emptyCard() const { return m_emptyCard; }
    SettingsCard *permissionCard() const { return m_permissionCard; }
    PermissionLine *access() const { return m_access; }
    // Where calendars come from, with the folder as this user's.
    static QString emptyText();
    // The switch of one listed calendar; null when it is not listed.
    PillSwitch *calendarSwitch(const QString &identifier) const;

private:
    SettingsCard *makeCalendarsCard();
    void refreshCalendars();
    void refreshEmpty();

    QVBoxLayout *m_cards;
    SettingsCard *m_calendarsCard = nullptr;
    SettingsCard *m_emptyCard;
    SettingsCard *m_permissionCard;
    PermissionLine *m_access;
    QList<std::pair<QString, PillSwitch *>> m_switches;
};
