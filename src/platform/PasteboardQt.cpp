// The pasteboard on the X11 CLIPBOARD: QClipboard tells of every change of owner (without
// asking the owner anything) and writes our own text; what another owner offers is read on a
// thread of its own with a bound on every wait (SelectionReaderX11), so an owner that never
// answers cannot hold up the main thread. A change is counted once its contents were read;
// an owner that did not answer is not counted, and its copy is not recorded.
#include "platform/Pasteboard.h"
#include "platform/SelectionReaderX11.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QObject>
#include <QPointer>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace {

// The markers of copies that must not be read: their text stays with the owner.
constexpr auto kConcealedType = "org.nspasteboard.ConcealedType";
constexpr auto kTransientType = "org.nspasteboard.TransientType";
constexpr auto kPasswordManagerHintType = "x-kde-passwordManagerHint";

bool isConcealed(const SelectionReaderX11::Contents &contents)
{
    return contents.types.contains(QLatin1String(kConcealedType))
        || contents.types.contains(QLatin1String(kTransientType))
        || contents.markers.value(QLatin1String(kPasswordManagerHintType)).trimmed() == "secret";
}

// Reads a selection whenever asked, on its own thread, one request after the other. With
// `latestOnly` a request made while others wait replaces them (the history wants the newest
// copy only); otherwise each request gets its own answer, in order (every paste is one).
class SelectionThread
{
    Q_DISABLE_COPY_MOVE(SelectionThread)

public:
    using Done = std::function<void(const std::optional<SelectionReaderX11::Contents> &)>;
    using Selection = SelectionReaderX11::Selection;

    SelectionThread(QStringList markerTypes, bool (*isConcealed)(const SelectionReaderX11::Contents &), bool latestOnly)
        : m_markerTypes(std::move(markerTypes))
        , m_isConcealed(isConcealed)
        , m_latestOnly(latestOnly)
        , m_thread([this] { run(); })
    {
    }
    ~SelectionThread()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }

    void request(Selection which, Done done)
    {
        {
            const std::lock_guard lock(m_mutex);
            if (m_latestOnly)
                m_wanted.clear();
            m_wanted.push_back({which, std::move(done)});
        }
        m_wake.notify_one();
    }

private:
    struct Request
    {
        Selection which;
        Done done;
    };

    void run()
    {
        SelectionReaderX11 reader(m_markerTypes, m_isConcealed);
        for (;;) {
            Request next;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return !m_wanted.empty() || m_stopping; });
                if (m_stopping)
                    return;
                next = std::move(m_wanted.front());
                m_wanted.pop_front();
            }
            next.done(reader.read(next.which));
        }
    }

    const QStringList m_markerTypes;
    bool (*const m_isConcealed)(const SelectionReaderX11::Contents &);
    const bool m_latestOnly;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Request> m_wanted;
    bool m_stopping = false;
    std::thread m_thread;
};

class PasteboardQt final : public Pasteboard
{
public:
    PasteboardQt()
    {
        QClipboard *clipboard = board();
        if (!clipboard)
            return;
        // The threads are joined before the context goes, so the context outlives every post.
        m_reading = std::make_unique<SelectionThread>(
            QStringList {QString::fromLatin1(kPasswordManagerHintType)}, &isConcealed, true);
        // A paste reads what the user chose to paste, a password manager's secret too.
        m_pasting = std::make_unique<SelectionThread>(QStringList {}, nullptr, false);
        m_connection = QObject::connect(clipboard, &QClipboard::dataChanged, &m_context, [this, clipboard] {
            // Our own write was counted as it was made.
            if (!clipboard->ownsClipboard())
                m_reading->request(SelectionThread::Selection::Clipboard,
                    [this](const std::optional<SelectionReaderX11::Contents> &read) {
                        QMetaObject::invokeMethod(
                            &m_context, [this, read] { take(read); }, Qt::QueuedConnection);
                    });
        });
    }
    ~PasteboardQt() override
    {
        QObject::disconnect(m_connection);
        // Joined before the context goes: a reading that ends now posts to no one.
        m_reading.reset();
        m_pasting.reset();
    }

    qint64 changeCount() override { return m_count; }
    QStringList types() override { return m_contents.types; }

    QByteArray data(const QString &type) override
    {
        if (const auto marker = m_contents.markers.constFind(type); marker != m_contents.markers.cend())
            return *marker;
        return {};
    }

    std::optional<QString> string() override { return m_contents.text; }
    bool isStringWhole() override { return m_contents.arrival == SelectionReaderX11::Arrival::Whole; }

    void readText(Selection which, QObject *context, TextRead done) override
    {
        // Looked at on the context's thread only, when the answer is delivered.
        const QPointer<QObject> receiver(context);
        const auto answer = [this, receiver, done](const std::optional<QString> &text) {
            QMetaObject::invokeMethod(
                &m_context,
                [receiver, done, text] {
                    if (receiver)
                        done(text);
                },
                Qt::QueuedConnection);
        };
        QClipboard *clipboard = board();
        const QClipboard::Mode mode = which == Selection::Primary ? QClipboard::Selection : QClipboard::Clipboard;
        // Our own copy, or a clipboard that is not the X server's (no other program reads it), is
        // in this process already: Qt answers it without asking anyone.
        const bool ours = clipboard
            && (QGuiApplication::platformName() != QLatin1String("xcb")
                || (which == Selection::Primary ? clipboard->ownsSelection() : clipboard->ownsClipboard()));
        if (!clipboard || !m_pasting || ours) {
            answer(clipboard ? std::optional(clipboard->text(mode)) : std::nullopt);
            return;
        }
        m_pasting->request(which == Selection::Primary ? SelectionThread::Selection::Primary
                                                       : SelectionThread::Selection::Clipboard,
            [answer](const std::optional<SelectionReaderX11::Contents> &read) {
                if (!read || !read->text || read->arrival == SelectionReaderX11::Arrival::Stopped)
                    answer(std::nullopt);
                else
                    answer(read->text);
            });
    }

    void setString(const QString &text) override
    {
        QClipboard *clipboard = board();
        if (!clipboard)
            return;
        auto *mime = new QMimeData;
        mime->setText(text);
        clipboard->setMimeData(mime, QClipboard::Clipboard);
        // Our own write is one change, however many notices Qt gave for it.
        m_contents = {{QStringLiteral("text/plain")}, {}, text, SelectionReaderX11::Arrival::Whole};
        ++m_count;
    }

private:
    static QClipboard *board()
    {
        return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
    }

    void take(const std::optional<SelectionReaderX11::Contents> &read)
    {
        // An owner that did not answer, or a copy of ours made meanwhile: nothing to count.
        QClipboard *clipboard = board();
        if (!read || (clipboard && clipboard->ownsClipboard()))
            return;
        m_contents = *read;
        ++m_count;
    }

    QObject m_context;
    qint64 m_count = 0;
    SelectionReaderX11::Contents m_contents;
    std::unique_ptr<SelectionThread> m_reading;
    std::unique_ptr<SelectionThread> m_pasting;
    QMetaObject::Connection m_connection;
};

} // namespace

std::unique_ptr<Pasteboard> Pasteboard::createSystem()
{
    return std::make_unique<PasteboardQt>();
}
