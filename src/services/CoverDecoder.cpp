#include "services/CoverDecoder.h"

#include "services/ArtworkLoader.h"

#include <utility>

CoverDecoder::CoverDecoder(QObject *parent)
    : QObject(parent)
{
    m_pool.setMaxThreadCount(1);
    m_pool.setObjectName(QStringLiteral("com.quillbeam.covers"));
}

CoverDecoder::~CoverDecoder()
{
    // A cover being drawn ends within its budget; nothing waiting is started.
    m_waiting.reset();
    m_pool.waitForDone();
}

void CoverDecoder::decode(QByteArray bytes, Done done)
{
    run([bytes = std::move(bytes)] { return ArtworkLoader::decode(bytes); }, std::move(done));
}

void CoverDecoder::run(Work work, Done done)
{
    if (!m_running) {
        start(Job {std::move(work), std::move(done)});
        return;
    }
    if (m_waiting) {
        // Replaced before it began: answered on a later turn, as every answer is.
        QMetaObject::invokeMethod(
            this, [replaced = std::move(m_waiting->done)] { replaced(QImage()); }, Qt::QueuedConnection);
    }
    m_waiting = Job {std::move(work), std::move(done)};
}

void CoverDecoder::start(Job job)
{
    m_running = true;
    // The destructor waits for the pool, so this object outlives the work; an answer posted
    // while it is destroyed is dropped with it.
    m_pool.start([this, work = std::move(job.work), done = std::move(job.done)] {
        const QImage image = work();
        QMetaObject::invokeMethod(
            this,
            [this, image, done] {
                m_running = false;
                if (m_waiting)
                    start(*std::exchange(m_waiting, std::nullopt));
                done(image);
            },
            Qt::QueuedConnection);
    });
}
