/*
 * Queues each job on one function-local pool, built at the first call.
 */
#include "core/BackgroundJobs.h"

#include <QThreadPool>

namespace BackgroundJobs {

QThreadPool &pool()
{
    static QThreadPool jobs;
    return jobs;
}

void start(std::function<void()> job)
{
    pool().start(std::move(job));
}

} // namespace BackgroundJobs
