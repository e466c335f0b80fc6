#include "platform/SelectionReadingThread.h"

#include "platform/SelectionReaderX11.h"

#include <algorithm>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

SelectionReadingThread::SelectionReadingThread(std::function<void()> ended)
    : m_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
    , m_ended(std::move(ended))
    , m_thread([this] { run(); })
{
}

SelectionReadingThread::~SelectionReadingThread()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    wake();
    m_thread.join();
    if (m_wake >= 0)
        ::close(m_wake);
}

void SelectionReadingThread::post(Job job)
{
    {
        const std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    wake();
}

void SelectionReadingThread::postLatest(Job job)
{
    {
        const std::lock_guard lock(m_mutex);
        m_latest = std::move(job);
    }
    wake();
}

void SelectionReadingThread::serve(std::shared_ptr<SelectionReaderX11> reader)
{
    if (std::find(m_served.cbegin(), m_served.cend(), reader) != m_served.cend())
        return;
    m_served.push_back(std::move(reader));
}

void SelectionReadingThread::wake()
{
    const quint64 one = 1;
    if (m_wake >= 0)
        (void)!::write(m_wake, &one, sizeof one);
}

void SelectionReadingThread::run()
{
    for (;;) {
        Job job;
        {
            const std::lock_guard lock(m_mutex);
            if (m_stopping)
                return;
            if (!m_jobs.empty()) {
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            } else if (m_latest) {
                job = std::move(*m_latest);
                m_latest.reset();
            }
        }
        if (job) {
            job();
            continue;
        }
        // Idle: what the owners handed over meanwhile is taken, then the thread sleeps until a
        // job comes or an owner hands more over.
        std::erase_if(m_served, [this](const std::shared_ptr<SelectionReaderX11> &reader) {
            if (reader->pump())
                return false;
            if (m_ended)
                m_ended();
            return true;
        });
        std::vector<pollfd> descriptors {{m_wake, POLLIN, 0}};
        for (const auto &reader : m_served)
            descriptors.push_back({reader->fileDescriptor(), POLLIN, 0});
        (void)::poll(descriptors.data(), nfds_t(descriptors.size()), m_wake >= 0 ? -1 : 50);
        quint64 count = 0;
        (void)!::read(m_wake, &count, sizeof count);
    }
}
