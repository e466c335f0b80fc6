// A thread of its own for reading selections: jobs run one after the other, and while it is
// idle it serves the transfers its readers gave up (SelectionReaderX11::pump) until they end,
// so an owner still handing pieces over is never left waiting for us.
#pragma once

#include <QtGlobal>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

class SelectionReaderX11;

class SelectionReadingThread
{
    Q_DISABLE_COPY_MOVE(SelectionReadingThread)

public:
    using Job = std::function<void()>;

    // `ended` runs on this thread each time a reader served has no transfer left.
    explicit SelectionReadingThread(std::function<void()> ended = {});
    // Jobs not started yet are dropped; the one under way is finished.
    ~SelectionReadingThread();

    // Every job posted runs, in order.
    void post(Job job);
    // A job that replaces the one posted this way before, unless that one started already.
    void postLatest(Job job);
    // From a job on this thread: `reader` is served until none of its transfers goes on, never
    // let go before (its windows would go with it, under an owner still writing to them).
    void serve(std::shared_ptr<SelectionReaderX11> reader);

private:
    void run();
    void wake();

    std::mutex m_mutex;
    std::deque<Job> m_jobs;
    std::optional<Job> m_latest;
    bool m_stopping = false;
    int m_wake = -1;
    const std::function<void()> m_ended;
    // Touched on the thread only.
    std::vector<std::shared_ptr<SelectionReaderX11>> m_served;
    std::thread m_thread;
};
