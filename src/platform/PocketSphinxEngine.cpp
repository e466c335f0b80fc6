/*
 * Turns 16-bit audio samples into recognised text on one worker thread, so decoding does not block
 * the thread that feeds it. load() starts that thread, which builds the decoder and then takes
 * jobs from a queue; each request from recognise() puts its samples and its end there. Results and
 * the end of loading travel back as queued calls on m_mainThread. The queue and the quit flag are
 * shared under the worker's mutex, while the decoder is used by the worker thread alone. Call
 * load() before recognise(), since a request made without a worker drops its audio.
 */
#include "platform/PocketSphinxEngine.h"

#include "platform/SpeechBackend.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

std::unique_ptr<SpeechEngine> SpeechEngine::createSystem()
{
    return std::make_unique<PocketSphinxEngine>();
}

namespace {

class Request;

struct Job
{
    std::shared_ptr<Request> request;
    std::vector<qint16> samples;
    bool end = false;
};

} // namespace

struct PocketSphinxEngine::Worker
{
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Job> jobs;
    bool quit = false;
    std::thread thread;
    QObject *mainThread = nullptr;

    void push(Job job)
    {
        {
            const std::lock_guard lock(mutex);
            jobs.push_back(std::move(job));
        }
        wake.notify_one();
    }
    void run(std::unique_ptr<SpeechDecoder> decoder, std::function<void(bool)> loaded);
};

namespace {

class Request final : public SpeechRequest, public std::enable_shared_from_this<Request>
{
public:
    Request(std::weak_ptr<PocketSphinxEngine::Worker> worker, QPointer<QObject> receiver,
        std::function<void(const SpeechResult &)> onResult)
        : m_worker(std::move(worker))
        , m_receiver(std::move(receiver))
        , m_onResult(std::move(onResult))
    {
    }

    void append(std::vector<qint16> samples) override
    {
        // Held across the push so no samples can be queued behind the end job. The worker's mutex
        // is taken inside this one; run() never takes this one, so the order cannot deadlock.
        const std::lock_guard lock(m_mutex);
        if (m_ended || samples.empty())
            return;
        if (auto worker = m_worker.lock())
            worker->push({shared_from_this(), std::move(samples), false});
    }

    void endAudio() override
    {
        const std::lock_guard lock(m_mutex);
        if (m_ended)
            return;
        m_ended = true;
        if (auto worker = m_worker.lock())
            worker->push({shared_from_this(), {}, true});
    }

    // From the worker thread: hands the result to the main thread, where the receiver is checked.
    void post(QObject *mainThread, SpeechResult result)
    {
        QMetaObject::invokeMethod(
            mainThread,
            [receiver = m_receiver, onResult = m_onResult, result = std::move(result)] {
                if (receiver)
                    onResult(result);
            },
            Qt::QueuedConnection);
    }

private:
    std::mutex m_mutex;
    bool m_ended = false;
    std::weak_ptr<PocketSphinxEngine::Worker> m_worker;
    QPointer<QObject> m_receiver;
    std::function<void(const SpeechResult &)> m_onResult;
};

} // namespace

void PocketSphinxEngine::Worker::run(std::unique_ptr<SpeechDecoder> decoder, std::function<void(bool)> loaded)
{
    // Reported even without a decoder, so callbacks waiting in load() still run.
    loaded(decoder != nullptr);
    if (!decoder)
        return;
    Request *current = nullptr;
    bool inSpeech = false;
    QString lastPartial;
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex);
            wake.wait(lock, [this] { return quit || !jobs.empty(); });
            // Tested before the queue is read, so jobs still waiting at shutdown are discarded.
            if (quit)
                break;
            // Moved out so that decoding runs with the mutex free and append() need not wait for
            // it.
            job = std::move(jobs.front());
            jobs.pop_front();
        }
        if (job.request.get() != current) {
            if (current)
                decoder->endUtterance(); // a request dropped without its end
            current = job.request.get();
            decoder->startUtterance();
            inSpeech = false;
            lastPartial.clear();
        }
        if (job.end) {
            decoder->endUtterance();
            job.request->post(mainThread, {decoder->hypothesis(), true, true, {}});
            current = nullptr;
            continue;
        }
        decoder->process(job.samples.data(), job.samples.size());
        const bool nowInSpeech = decoder->inSpeech();
        // With inSpeech() giving false, true, true, false over four jobs, the first three can post
        // partial text and the fourth posts the finished phrase.
        if (inSpeech && !nowInSpeech) {
            // A pause ends the phrase.
            decoder->endUtterance();
            job.request->post(mainThread, {decoder->hypothesis(), true, false, {}});
            decoder->startUtterance();
            // Otherwise a next phrase opening with the same text would post no partial.
            lastPartial.clear();
        } else {
            const QString partial = decoder->hypothesis();
            if (!partial.isEmpty() && partial != lastPartial) {
                lastPartial = partial;
                job.request->post(mainThread, {partial, false, false, {}});
            }
        }
        inSpeech = nowInSpeech;
    }
    if (current)
        decoder->endUtterance();
}

PocketSphinxEngine::PocketSphinxEngine()
    : PocketSphinxEngine(Options {})
{
}

// The object that calls are posted to belongs to the thread constructing the engine, so callbacks
// run there; destroying it drops those still queued.
PocketSphinxEngine::PocketSphinxEngine(Options options)
    : m_options(std::move(options))
    , m_mainThread(std::make_unique<QObject>())
{
}

PocketSphinxEngine::~PocketSphinxEngine()
{
    if (!m_worker)
        return;
    {
        // Setting quit under the mutex keeps the worker from missing the wake between its check
        // and its sleep.
        const std::lock_guard lock(m_worker->mutex);
        m_worker->quit = true;
    }
    m_worker->wake.notify_one();
    // Waits out a model load or decode in progress, since the thread uses the worker through a raw
    // pointer.
    m_worker->thread.join();
}

QString PocketSphinxEngine::modelFolder(const QString &locale) const
{
    // "en_US" becomes "en-us".
    const QString name = locale.toLower().replace(QLatin1Char('_'), QLatin1Char('-'));
    // An empty name would give the model root itself, and a slash or leading dot could lead out of
    // it.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.startsWith(QLatin1Char('.')))
        return {};
    return QDir(m_options.modelRoot).filePath(name);
}

bool PocketSphinxEngine::hasModel(const QString &locale) const
{
    const QString folder = modelFolder(locale);
    if (folder.isEmpty())
        return false;
    const QString name = QFileInfo(folder).fileName();
    return QFileInfo(folder + QLatin1Char('/') + name + QStringLiteral("/mdef")).isFile()
        && QFileInfo(folder + QLatin1Char('/') + name + QStringLiteral(".lm.bin")).isFile()
        && QFileInfo(folder + QStringLiteral("/cmudict-") + name + QStringLiteral(".dict")).isFile();
}

void PocketSphinxEngine::load(const QString &locale, std::function<void()> done)
{
    // Loading happens once per engine: afterwards done runs at once, even after a failure or for
    // another locale, so callers check loadState().
    if (m_load == Load::loaded || m_load == Load::failed) {
        done();
        return;
    }
    m_waiting.push_back(std::move(done));
    if (m_load == Load::loading)
        return;
    m_load = Load::loading;

    const QString folder = modelFolder(locale);
    const QString name = QFileInfo(folder).fileName();
    const QByteArray hmm = QFile::encodeName(folder + QLatin1Char('/') + name);
    const QByteArray lm = QFile::encodeName(folder + QLatin1Char('/') + name + QStringLiteral(".lm.bin"));
    const QByteArray dict = QFile::encodeName(folder + QStringLiteral("/cmudict-") + name + QStringLiteral(".dict"));
    m_worker = std::make_shared<Worker>();
    m_worker->mainThread = m_mainThread.get();
    // The worker is joined before the object goes, so the pointer outlives every post.
    QObject *mainThread = m_mainThread.get();
    // A missing model still goes through the thread, with no decoder, so the failure arrives by
    // the same queued path.
    SpeechBackend *backend = hasModel(locale) ? SpeechBackend::shared() : nullptr;
    Worker *worker = m_worker.get();
    auto loaded = [this, mainThread](bool ok) {
        QMetaObject::invokeMethod(
            mainThread,
            [this, ok] {
                // Set first so the callbacks see the final state; the exchange empties the list so
                // each runs once.
                m_load = ok ? Load::loaded : Load::failed;
                for (auto &waiting : std::exchange(m_waiting, {}))
                    waiting();
            },
            Qt::QueuedConnection);
    };
    // The decoder is built inside the new thread, so load() returns without waiting for it.
    m_worker->thread = std::thread([worker, backend, hmm, lm, dict, loaded] {
        worker->run(backend ? backend->decoder(hmm, lm, dict) : nullptr, loaded);
    });
}

std::shared_ptr<SpeechRequest> PocketSphinxEngine::recognise(
    QObject *receiver, std::function<void(const SpeechResult &)> onResult)
{
    return std::make_shared<Request>(m_worker, QPointer<QObject>(receiver), std::move(onResult));
}
