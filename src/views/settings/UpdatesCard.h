// The updates card of the Advanced page: this version, automatic checks, a check on demand
// and an update on offer, all over the program's one updater. Without a running updater
// (render mode, an install that cannot update itself) the card still draws and says why.
#pragma once

#include "views/kit/SettingsCard.h"

#include <QDateTime>
#include <QPointer>
#include <optional>

class AutoUpdater;
class KitLabel;
class PillSwitch;
class SettingsRow;
class StyledButton;

class UpdatesCard : public SettingsCard
{
    Q_OBJECT

public:
    explicit UpdatesCard(AutoUpdater &updater, QWidget *parent = nullptr);

    // "<short version> (<build>)", a missing build reading "—".
    static QString version();
    // "Last checked <medium date, short time>." or "Not checked yet in this session.".
    static QString checkSubtitle(
        const std::optional<QDateTime> &lastCheck, const QString &locale = {}, const QString &timeZoneId = {});

    PillSwitch *automaticSwitch() const { return m_automatic; }
    // Why a flip of the switch did not hold; hidden until one did not.
    KitLabel *automaticReason() const { return m_automaticReason; }
    SettingsRow *checkRow() const { return m_checkRow; }
    StyledButton *checkButton() const { return m_check; }
    SettingsRow *offerRow() const { return m_offerRow; }
    StyledButton *updateButton() const { return m_update; }

private:
    void refresh();

    // The shell's updater may be released before the settings window at quit.
    QPointer<AutoUpdater> m_updater;
    PillSwitch *m_automatic;
    KitLabel *m_automaticReason;
    SettingsRow *m_checkRow;
    StyledButton *m_check;
    SettingsRow *m_offerRow;
    StyledButton *m_update;
};
