// Keep-awake: holds one idle-sleep inhibitor while the user wants the machine kept awake
// (the display may still sleep). The choice survives restarts through the settings.
#pragma once

#include "core/SharedInstance.h"
#include "platform/SleepInhibitor.h"

#include <QObject>
#include <QString>
#include <memory>
#include <optional>

class CaffeinateController final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CaffeinateController)

public:
    // What the desktop shows in its list of inhibitors.
    static constexpr auto kReason = "Quillbeam: keep awake";

    // Created on first use; on creation it holds the inhibitor when the setting is on.
    static CaffeinateController &shared() { return SharedInstance<CaffeinateController>::get(); }
    // Test hook: the next shared() creates a new controller (an inhibitor held is released).
    static void resetSharedForTesting();
    ~CaffeinateController() override;

    bool isActive() const { return m_isActive; }
    // Why the last attempt to keep the machine awake was refused; empty once one held or the
    // user turned it off.
    const QString &refusal() const { return m_refusal; }
    static constexpr auto kNoInhibitor
        = "Nothing on this computer took the request to hold off sleep (neither the desktop's screen saver "
          "service nor logind), so it stays off.";
    // Off when on, on when off; the result is stored in Settings::keepAwakeEnabled.
    void toggle();

signals:
    void isActiveChanged();

private:
    friend class SharedInstance<CaffeinateController>;
    CaffeinateController();
    void activate();
    void setActive(bool active);

    bool m_isActive = false;
    QString m_refusal;
    std::optional<SleepInhibitor::Cookie> m_cookie;
};
