#include "services/CoverDecoder.h"

#include "services/ArtworkLoader.h"

#include <utility>

CoverDecoder::CoverDecoder(QObject *parent, Scheduler &scheduler)
    : QObject(parent)
    , m_scheduler(scheduler)
    , m_settle(scheduler)
{
    m_pool.setMaxThreadCount(1);
    m_pool.setObjectName(QStringLiteral("com.quillbeam.covers"));
}

CoverDecoder::~CoverDecoder()
{
    // A cover being drawn is stopped; nothing waiting is started.
    m_waiting.reset();
    if (m_runningCancelled)
        m_runningCancelled->store(true);
    m_pool.waitForDone();
}

void CoverDecoder::decode(QByteArray bytes, Done done)
{
    if (!ArtworkLoader::needsWorker(bytes)) {
        run([bytes = std::move(bytes)] { return ArtworkLoader::decode(bytes); }, std::move(done));
        return;
    }
    runDrawn(
        [bytes = std::move(bytes)](const std::atomic<bool> &cancelled) {
            return ArtworkLoader::decode(bytes, &cancelled);
        },
        std::move(done));
}

void CoverDecoder::run(Work work, Done done)
{
    add(Job {[work = std::move(work)](const std::atomic<bool> &) { return work(); }, std::move(done)}, false);
}

void CoverDecoder::runDrawn(CancellableWork work, Done done)
{
    add(Job {std::move(work), std::move(done)}, true);
}

void CoverDecoder::add(Job job, bool drawn)
{
    bool hurried = false;
    if (drawn) {
        const qint64 now = m_scheduler.nowMs();
        hurried = m_lastDrawnMs && now - *m_lastDrawnMs < kSettleMs;
        m_lastDrawnMs = now;
    }
    if (m_waiting) {
        // Replaced before it began: answered on a later turn, as every answer is.
        QMetaObject::invokeMethod(
            this, [replaced = std::move(m_waiting->done)] { replaced(QImage()); }, Qt::QueuedConnection);
    }
    // The cover being made would be replaced as soon as it is shown.
    if (m_running)
        m_runningCancelled->store(true);
    if (!m_running && !hurried) {
        m_settle.cancel();
        m_waiting.reset();
        start(std::move(job));
        return;
    }
    m_waiting = std::move(job);
    // A hurried cover waits for the next; any other starts as soon as the one being made stops.
    if (hurried)
        m_settle.schedule(kSettleMs, [this] { startWaiting(); });
    else
        m_settle.cancel();
}

void CoverDecoder::startWaiting()
{
    if (!m_running && m_waiting && !m_settle.isPending())
        start(*std::exchange(m_waiting, std::nullopt));
}

void CoverDecoder::start(Job job)
{
    m_running = true;
    m_runningCancelled = std::make_shared<std::atomic<bool>>(false);
    // The destructor waits for the pool, so this object outlives the work; an answer posted
    // while it is destroyed is dropped with it.
    m_pool.start([this, cancelled = m_runningCancelled, work = std::move(job.work), done = std::move(job.done)] {
        const QImage image = work(*cancelled);
        QMetaObject::invokeMethod(
            this,
            [this, image, done] {
                m_running = false;
                startWaiting();
                done(image);
            },
            Qt::QueuedConnection);
    });
}
