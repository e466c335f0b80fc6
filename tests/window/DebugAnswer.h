// How quickly the real program answers its debug channel: the time from posting the "media"
// report to its line in the log, less the time the program's main thread stood ready to run
// meanwhile while other work held every core. A main thread held by the program's own work, or
// waiting on something, answers late; one on a machine too busy to run it soon does not.
#pragma once

#include "support/AnswerWatch.h"
#include "support/OwnWait.h"
#include "support/RunningProgram.h"

#include <functional>
#include <gtest/gtest.h>
#include <optional>

namespace DebugAnswer {

// The main thread must answer within this however hard the program works in the background.
inline constexpr qint64 kPromptMs = 500;
// While a picture is drawn in a worker under a processor budget of seconds, that worker takes a
// core of its own and a busy machine answers later; a main thread that drew the picture itself
// would answer only after the whole budget.
inline constexpr qint64 kPromptWhileDrawingMs = 1000;
// Where the main thread's own work before an answer is measured (its processor time, within
// kPromptMs), the answer itself may wait this long, less the time the main thread stood ready
// without a core: the ask and its answer also pass through the bus daemon and the test, which a
// busy machine slows; a wait past it is the program waiting on something, not working.
inline constexpr qint64 kWaitOnABusyMachineMs = 2000;

// The main thread's own work before each answer `watch` saw (it must watch the program's
// work) is what the program costs; how long the answer then waits also depends on what else
// the machine runs.
inline void expectPromptWork(const AnswerWatch &watch)
{
    EXPECT_GE(watch.longestWorkMs(), 0) << "the main thread's work was never measured";
    EXPECT_LE(watch.longestWorkMs(), kPromptMs) << watch.longestWorkText().toStdString();
    EXPECT_GE(watch.longestOwnWaitMs(), 0) << "the main thread's waits were never measured";
    EXPECT_LE(watch.longestOwnWaitMs(), kWaitOnABusyMachineMs)
        << watch.longestOwnWaitText().toStdString() << "; " << watch.longestText().toStdString() << " in all";
}

// Milliseconds until the answer to what `post` sends ("media") is logged, less the time the
// program's main thread stood ready without a core meanwhile; none when it is never logged.
inline std::optional<qint64> mediaReportMs(RunningProgram &program, const std::function<void()> &post)
{
    program.forgetLog();
    const OwnWait wait(program.processId());
    post();
    if (!program.logged("bridge=", RunningProgram::kWaitMs))
        return std::nullopt;
    return wait.ownMs();
}

// Asks once, then again while `busy` holds (at most `probes` times); the slowest answer, or
// none when one never came.
inline std::optional<qint64> slowestWhile(
    RunningProgram &program, const std::function<void()> &post, const std::function<bool()> &busy, int probes = 200)
{
    qint64 slowest = 0;
    for (int i = 0; i < probes && (i == 0 || busy()); ++i) {
        const std::optional<qint64> ms = mediaReportMs(program, post);
        if (!ms)
            return std::nullopt;
        slowest = std::max(slowest, *ms);
    }
    return slowest;
}

} // namespace DebugAnswer
