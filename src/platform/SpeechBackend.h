// The speech module's backend (BackendModule): PocketSphinx.
#pragma once

#include "platform/BackendModule.h"

#include <QByteArray>
#include <QString>
#include <memory>

// One decoder on one thread: utterances of 16 kHz mono 16-bit audio.
class SpeechDecoder
{
public:
    virtual ~SpeechDecoder() = default;
    virtual void startUtterance() = 0;
    virtual void endUtterance() = 0;
    virtual void process(const qint16 *samples, size_t count) = 0;
    // Whether the audio so far in this utterance holds speech.
    virtual bool inSpeech() = 0;
    // The best text of the utterance so far.
    virtual QString hypothesis() = 0;
};

class SpeechBackend
{
public:
    static constexpr auto kModule = "speech";

    virtual ~SpeechBackend() = default;
    // A decoder on the acoustic model folder, the language model and the dictionary (file
    // names); null when the model does not load. Slow: call it off the main thread.
    virtual std::unique_ptr<SpeechDecoder> decoder(
        const QByteArray &acousticModel, const QByteArray &languageModel, const QByteArray &dictionary)
        = 0;

    // The loaded module's backend, or null when it cannot be loaded.
    static SpeechBackend *shared() { return BackendModule::load<SpeechBackend>(); }
};
