// The speech engine on PocketSphinx (in the speech module) with Debian's models
// ("pocketsphinx-en-us"): a model is a folder named after the locale ("en-us") under the model
// root, holding the acoustic model folder of the same name, "<name>.lm.bin" and
// "cmudict-<name>.dict".
#pragma once

#include "platform/SpeechEngine.h"

#include <QPointer>

class PocketSphinxEngine final : public SpeechEngine
{
    Q_DISABLE_COPY_MOVE(PocketSphinxEngine)

public:
    struct Options
    {
        QString modelRoot = QStringLiteral("/usr/share/pocketsphinx/model");
    };

    PocketSphinxEngine();
    explicit PocketSphinxEngine(Options options);
    ~PocketSphinxEngine() override;

    bool hasModel(const QString &locale) const override;
    void load(const QString &locale, std::function<void()> done) override;
    Load loadState() const override { return m_load; }
    std::shared_ptr<SpeechRequest> recognise(
        QObject *receiver, std::function<void(const SpeechResult &)> onResult) override;

    struct Worker;

private:
    QString modelFolder(const QString &locale) const;

    Options m_options;
    Load m_load = Load::notLoaded;
    std::vector<std::function<void()>> m_waiting;
    // Lives on the main thread; results and the end of the load are posted to it.
    std::unique_ptr<QObject> m_mainThread;
    std::shared_ptr<Worker> m_worker;
};
