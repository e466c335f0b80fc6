// "--probe-update": drives the update flow and the update peek through every state and every
// rule the peek and the user's answers depend on, with no network, and prints one check line
// per rule and a summary. The rules that need time run on the event loop for about 3.4 s.
#pragma once

#include "app/ProbeOutput.h"
#include "core/SelfTestReport.h"
#include "core/TaskSlot.h"

#include <QObject>
#include <functional>
#include <memory>

class NotchViewModel;

class UpdateProbe final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UpdateProbe)

public:
    static constexpr qreal kPeekWidthPt = 392;
    static constexpr qreal kMinimumBodyPt = 120;
    static constexpr qreal kMaximumBodyPt = 400;
    static constexpr qint64 kCloseWaitMs = 400;
    static constexpr qint64 kUpToDateWaitMs = 3000;

    UpdateProbe(ProbeOutput::Print print, std::function<void()> quit, QObject *parent = nullptr);
    ~UpdateProbe() override;

    // The synchronous rules now, the timed ones on the event loop; quits after the summary.
    void run();

private:
    void check(bool passed, const QString &label);
    void stages();
    void replies();
    void closing();
    void progress();
    void failures();
    void alreadyDownloaded();
    void panel();
    void afterClosing();
    void afterUpToDate();

    ProbeOutput::Print m_print;
    std::function<void()> m_quit;
    std::unique_ptr<NotchViewModel> m_model;
    SelfTestReport m_report {QStringLiteral("update")};
    TaskSlot m_wait;
};
