// The speech module: a PocketSphinx decoder.
#include "platform/SpeechBackend.h"

#include <pocketsphinx.h>

namespace {

// Sole owner of the decoder pointer it is given: the destructor frees it, so nothing else may.
class PocketSphinxDecoder final : public SpeechDecoder
{
public:
    explicit PocketSphinxDecoder(ps_decoder_t *decoder)
        : m_decoder(decoder)
    {
    }
    ~PocketSphinxDecoder() override { ps_free(m_decoder); }

    // Audio goes to process() only between this call and endUtterance().
    void startUtterance() override { ps_start_utt(m_decoder); }
    void endUtterance() override { ps_end_utt(m_decoder); }
    void process(const qint16 *samples, size_t count) override
    {
        // `count` is in samples, not bytes. The two FALSE flags run the search as audio arrives
        // and treat this block as one piece of a longer utterance.
        ps_process_raw(m_decoder, samples, count, FALSE, FALSE);
    }
    bool inSpeech() override { return ps_get_in_speech(m_decoder) != 0; }
    QString hypothesis() override
    {
        // Null means nothing has been recognised, which becomes a null QString; otherwise the text
        // is the decoder's own, so it is copied.
        const char *text = ps_get_hyp(m_decoder, nullptr);
        return text ? QString::fromUtf8(text) : QString();
    }

private:
    ps_decoder_t *m_decoder;
};

class Backend final : public SpeechBackend
{
public:
    std::unique_ptr<SpeechDecoder> decoder(
        const QByteArray &acousticModel, const QByteArray &languageModel, const QByteArray &dictionary) override
    {
        // The decoder logs to stderr unless told otherwise; a model that will not load just fails.
        cmd_ln_t *config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", acousticModel.constData(), "-lm",
            languageModel.constData(), "-dict", dictionary.constData(), "-logfn", "/dev/null", nullptr);
        if (!config)
            return nullptr;
        ps_decoder_t *decoder = ps_init(config);
        // Released before the null check, so a failed ps_init does not leak the configuration.
        cmd_ln_free_r(config); // the decoder holds its own reference
        if (!decoder)
            return nullptr;
        return std::make_unique<PocketSphinxDecoder>(decoder);
    }
};

} // namespace

extern "C" Q_DECL_EXPORT void *quillbeamModule()
{
    // Built on the first call and shared by later ones; callers must not delete it.
    static Backend backend;
    return &backend;
}
