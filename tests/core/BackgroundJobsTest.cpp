// A value handed to the pool to be discarded is freed there, once, and not on the thread that
// handed it over.
#include "core/BackgroundJobs.h"
#include "support/Wait.h"

#include <QList>
#include <QMutex>
#include <QThread>
#include <QThreadPool>
#include <gtest/gtest.h>
#include <utility>

namespace {

struct Freed
{
    QMutex mutex;
    QList<QThread *> threads;
};

// Tells where it was freed; copies and moves from do not count.
class Tracked
{
public:
    explicit Tracked(Freed &freed)
        : m_freed(&freed)
    {
    }
    Tracked(const Tracked &) = delete;
    Tracked(Tracked &&other) noexcept
        : m_freed(std::exchange(other.m_freed, nullptr))
    {
    }
    ~Tracked()
    {
        if (!m_freed)
            return;
        QMutexLocker lock(&m_freed->mutex);
        m_freed->threads << QThread::currentThread();
    }

private:
    Freed *m_freed;
};

} // namespace

TEST(BackgroundJobs, ADiscardedValueIsFreedOnceOnThePool)
{
    Freed freed;
    BackgroundJobs::discard(Tracked(freed));
    ASSERT_TRUE(BackgroundJobs::pool().waitForDone(kFaultWaitMs));
    QMutexLocker lock(&freed.mutex);
    ASSERT_EQ(freed.threads.size(), 1);
    EXPECT_NE(freed.threads.first(), QThread::currentThread());
}
