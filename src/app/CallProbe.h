// "--probe-calls": says whether the call service was reached, runs the call peek's rules on a
// private panel with a made-up ringing call, lists the call providers, then reports every
// change of the service's calls until the program is stopped.
#pragma once

#include "app/ProbeOutput.h"
#include "core/TaskSlot.h"
#include "platform/CallService.h"

#include <QObject>
#include <memory>
#include <optional>

class NotchViewModel;
class SelfTestReport;

class CallProbe final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CallProbe)

public:
    static constexpr qint64 kCloseWaitMs = 400;
    static constexpr qint64 kHintDelayMs = 1500;
    static constexpr qint64 kWatchIntervalMs = 500;
    // The call peek is this much wider than the notch.
    static constexpr qreal kCallPeekExtraWidthPt = 312;
    static constexpr int kLabelWidth = 15;

    explicit CallProbe(ProbeOutput::Print print, QObject *parent = nullptr);
    ~CallProbe() override;

    void run();

    // The ringing call the rules use.
    static IncomingCall fixture();
    static QString describe(const std::optional<IncomingCall> &call);
    static QString providers(const QStringList &names);

private:
    void checkPanel();
    void finishPanel();
    void watch();

    ProbeOutput::Print m_print;
    std::unique_ptr<NotchViewModel> m_model;
    std::unique_ptr<SelfTestReport> m_report;
    TaskSlot m_rules;
    TaskSlot m_watcher;
    QString m_lastSummary;
    std::optional<IncomingCall> m_lastIncoming;
};
