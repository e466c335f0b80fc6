// A speech engine driven by the test: it keeps every request with the audio it was given, and
// the test answers with partial, final and last results or errors, on the main thread.
#pragma once

#include "platform/SpeechEngine.h"

#include <QMutex>
#include <QPointer>
#include <QStringList>

// The mutex guards the audio side (samples, append count, ended flag), so audio can arrive on one
// thread while the test reads the counts on another. Answers do not take it.
class FakeSpeechRequest final : public SpeechRequest
{
public:
    FakeSpeechRequest(QObject *receiver, std::function<void(const SpeechResult &)> onResult)
        : m_receiver(receiver)
        , m_onResult(std::move(onResult))
    {
    }

    void append(std::vector<qint16> samples) override
    {
        const QMutexLocker lock(&m_mutex);
        // Audio after endAudio() is dropped and not counted. The comma keeps both actions under
        // the one condition, so an empty buffer still counts as an append.
        if (!m_ended)
            m_samples.insert(m_samples.end(), samples.begin(), samples.end()), ++m_appends;
    }
    void endAudio() override
    {
        const QMutexLocker lock(&m_mutex);
        m_ended = true;
    }

    void answer(const SpeechResult &result)
    {
        // The QPointer turns null when the receiver is destroyed, so a late answer is dropped
        // instead of running a callback whose captures may be gone.
        if (m_receiver)
            m_onResult(result);
    }
    void partial(const QString &text) { answer({text, false, false, {}}); }
    void final(const QString &text, bool last = false) { answer({text, true, last, {}}); }
    // An error travels with empty text and neither flag set.
    void fail(const QString &error) { answer({QString(), false, false, error}); }

    bool ended() const
    {
        const QMutexLocker lock(&m_mutex);
        return m_ended;
    }
    int appends() const
    {
        const QMutexLocker lock(&m_mutex);
        return m_appends;
    }
    size_t sampleCount() const
    {
        const QMutexLocker lock(&m_mutex);
        return m_samples.size();
    }

private:
    mutable QMutex m_mutex;
    bool m_ended = false;
    int m_appends = 0;
    std::vector<qint16> m_samples;
    QPointer<QObject> m_receiver;
    std::function<void(const SpeechResult &)> m_onResult;
};

class FakeSpeechEngine final : public SpeechEngine
{
public:
    bool hasModel(const QString &locale) const override { return models.contains(locale); }
    // The state is set before done() runs, and done() runs before load() returns, so the callback
    // already sees loaded or failed.
    void load(const QString &locale, std::function<void()> done) override
    {
        loadedLocale = locale;
        m_state = loadFails ? Load::failed : Load::loaded;
        done();
    }
    Load loadState() const override { return m_state; }
    std::shared_ptr<SpeechRequest> recognise(
        QObject *receiver, std::function<void(const SpeechResult &)> onResult) override
    {
        // While the hook runs, last() still means the previous request.
        if (onRecognise)
            onRecognise();
        auto request = std::make_shared<FakeSpeechRequest>(receiver, std::move(onResult));
        requests.push_back(request);
        return request;
    }
    // Needs an earlier recognise(): back() on an empty vector is undefined.
    FakeSpeechRequest &last() { return *requests.back(); }

    QStringList models {QStringLiteral("en_US")};
    bool loadFails = false;
    QString loadedLocale;
    // Runs inside recognise(), before the new request exists (as a rotation makes it).
    std::function<void()> onRecognise;
    // Shared ownership lets a test inspect a request after the code under test has let go of it.
    std::vector<std::shared_ptr<FakeSpeechRequest>> requests;

private:
    Load m_state = Load::notLoaded;
};
