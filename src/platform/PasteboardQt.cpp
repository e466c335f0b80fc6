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
#include <condition_variable>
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

// Reads the selection whenever asked, the latest request only, on its own thread.
class SelectionThread
{
    Q_DISABLE_COPY_MOVE(SelectionThread)

public:
    using Done = std::function<void(const std::optional<SelectionReaderX11::Contents> &)>;

    explicit SelectionThread(Done done)
        : m_done(std::move(done))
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

    void request()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_wanted = true;
        }
        m_wake.notify_one();
    }

private:
    void run()
    {
        SelectionReaderX11 reader({QString::fromLatin1(kPasswordManagerHintType)}, &isConcealed);
        for (;;) {
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return m_wanted || m_stopping; });
                if (m_stopping)
                    return;
                m_wanted = false;
            }
            m_done(reader.read());
        }
    }

    Done m_done;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_wanted = false;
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
        // The thread is joined before the context goes, so the context outlives every post.
        m_reading = std::make_unique<SelectionThread>([this](const std::optional<SelectionReaderX11::Contents> &read) {
            QMetaObject::invokeMethod(
                &m_context, [this, read] { take(read); }, Qt::QueuedConnection);
        });
        m_connection = QObject::connect(clipboard, &QClipboard::dataChanged, &m_context, [this, clipboard] {
            // Our own write was counted as it was made.
            if (!clipboard->ownsClipboard())
                m_reading->request();
        });
    }
    ~PasteboardQt() override
    {
        QObject::disconnect(m_connection);
        // Joined before the context goes: a reading that ends now posts to no one.
        m_reading.reset();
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

    void setString(const QString &text) override
    {
        QClipboard *clipboard = board();
        if (!clipboard)
            return;
        auto *mime = new QMimeData;
        mime->setText(text);
        clipboard->setMimeData(mime, QClipboard::Clipboard);
        // Our own write is one change, however many notices Qt gave for it.
        m_contents = {{QStringLiteral("text/plain")}, {}, text};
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
    QMetaObject::Connection m_connection;
};

} // namespace

std::unique_ptr<Pasteboard> Pasteboard::createSystem()
{
    return std::make_unique<PasteboardQt>();
}
