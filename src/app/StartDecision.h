// Whether this run counts as a started version, for the watcher of a relaunch and the update
// log: decided here alone, from how the run ended, by whom, and after what it had shown.
#pragma once

#include <QtGlobal>
#include <functional>

class QCoreApplication;

class StartDecision
{
    Q_DISABLE_COPY_MOVE(StartDecision)

public:
    enum class Run { normal, launchMode };
    explicit StartDecision(Run run);

    // Another copy on this display took the start over: a working program, nothing to go back from.
    void handedOver();
    // The program runs on: a relaunched version has started once its notch has shown and it has
    // run on with it for a while (a crash in the first moments the user sees counts), or when it
    // quits before then, unless its watcher ended it.
    void running(QCoreApplication &app, std::function<bool()> showsNotch);
    // Every service of a normal run has started: the log says so.
    void startedUp();
    // The run ends with `status`: a launch mode that ended cleanly has started as much as it ever
    // does (a relaunched probe that finds nothing more to install, say); one that failed has not.
    void ended(int status);

private:
    Run m_run;
};
