// The on-device speech recogniser: one decoder, loaded once off the main thread, fed with
// 16 kHz mono 16-bit audio. Recognition runs on the engine's own worker thread; results come
// back on the main thread.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct SpeechResult
{
    QString text;
    bool isFinal = false;
    // The request's last result, after its audio ended.
    bool isLast = false;
    std::optional<QString> error;
};

// One stream of audio to recognise. Both calls may come from any thread.
class SpeechRequest
{
public:
    virtual ~SpeechRequest() = default;
    virtual void append(std::vector<qint16> samples) = 0;
    // No more audio: the last phrase comes back final. Later appends are dropped.
    virtual void endAudio() = 0;
};

class SpeechEngine
{
public:
    static constexpr int kSampleRate = 16000;

    enum class Load { notLoaded, loading, loaded, failed };

    virtual ~SpeechEngine() = default;
    static std::unique_ptr<SpeechEngine> createSystem();

    // Whether a model exists for this locale name ("en_US"), without loading it.
    virtual bool hasModel(const QString &locale) const = 0;
    // Loads the model of that locale once; `done` runs on the main thread when it is loaded or
    // has failed (at once when that is already known).
    virtual void load(const QString &locale, std::function<void()> done) = 0;
    virtual Load loadState() const = 0;
    // A new request on the loaded model; `onResult` runs on the main thread, while `receiver`
    // lives. Requests are recognised one after another, in the order they were made.
    virtual std::shared_ptr<SpeechRequest> recognise(
        QObject *receiver, std::function<void(const SpeechResult &)> onResult)
        = 0;
};
