// The pasteboard on the X11 CLIPBOARD: QClipboard tells of every change of owner (without
// asking the owner anything) and writes our own text; what another owner offers is read on a
// thread of its own with a bound on every wait (SelectionReaderX11), so an owner that never
// answers cannot hold up the main thread. A change is counted once its contents were read;
// an owner that did not answer is not counted, and its copy is not recorded.
#include "core/Log.h"
#include "platform/Pasteboard.h"
#include "platform/SelectionReaderX11.h"
#include "platform/SelectionReadingThread.h"

#include <QAbstractNativeEventFilter>
#include <QClipboard>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QObject>
#include <QPointer>
#include <QWindow>
#include <atomic>
#include <cstdlib>
#include <memory>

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

// The X targets a MIME type is asked for under, in the order they are preferred, and whether
// their bytes are Latin-1 (to be given as UTF-8).
struct DropTarget
{
    QByteArray name;
    bool latin1 = false;
};

QList<DropTarget> dropTargetsFor(const QString &type)
{
    if (type == QLatin1String("text/plain"))
        return {{"UTF8_STRING"}, {"text/plain;charset=utf-8"}, {"text/plain"}, {"STRING", true}};
    return {{type.toLatin1()}};
}

// The time of the latest drop delivered to this program, from the drag protocol's own message
// (Qt's drop event carries none): a source finds the drop whose data it is asked for by it.
class DropTimes final : public QAbstractNativeEventFilter
{
public:
    explicit DropTimes(xcb_atom_t drop)
        : m_drop(drop)
    {
    }
    xcb_timestamp_t latest() const { return m_latest; }

    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
            return false;
        const auto *client = reinterpret_cast<const xcb_client_message_event_t *>(event);
        if (client->type == m_drop && client->format == 32)
            m_latest = client->data.data32[2];
        return false;
    }

private:
    const xcb_atom_t m_drop;
    xcb_timestamp_t m_latest = XCB_CURRENT_TIME;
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
        // One reader for the history and the pastes: a copy is read once, whoever asks first.
        m_reader = std::make_shared<SelectionReaderX11>(
            QStringList {QString::fromLatin1(kPasswordManagerHintType)}, &isConcealed);
        m_reading = std::make_unique<SelectionReadingThread>([this] {
            QMetaObject::invokeMethod(
                &m_context, [] { Log::trace(QStringLiteral("clipboard: the transfers given up have ended")); },
                Qt::QueuedConnection);
        });
        // Looked at before Qt handles the event, on the main thread, where drops are delivered.
        // The offscreen platform answers as an X application too, without a connection.
        auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        if (xcb_connection_t *qt = x11 ? x11->connection() : nullptr) {
            auto *drop = xcb_intern_atom_reply(qt, xcb_intern_atom(qt, 0, 8, "XdndDrop"), nullptr);
            if (drop) {
                m_dropTimes = std::make_unique<DropTimes>(drop->atom);
                qGuiApp->installNativeEventFilter(m_dropTimes.get());
            }
            std::free(drop);
        }
        // Qt hears of a new owner, or new contents, before any key pressed after it.
        m_copies = QObject::connect(clipboard, &QClipboard::changed, &m_context,
            [this](QClipboard::Mode mode) { ++m_copy[mode == QClipboard::Selection ? 1 : 0]; });
        m_connection = QObject::connect(clipboard, &QClipboard::dataChanged, &m_context, [this, clipboard] {
            // Our own write was counted as it was made.
            if (clipboard->ownsClipboard())
                return;
            SelectionReaderX11::Asking asking;
            asking.copy = m_copy[0];
            m_reading->postLatest([this, thread = m_reading.get(), asking] {
                const std::optional<SelectionReaderX11::Contents> read
                    = m_reader->read(SelectionReaderX11::Selection::Clipboard, asking);
                const bool goesOn = m_reader->pump();
                if (goesOn)
                    thread->serve(m_reader);
                QMetaObject::invokeMethod(
                    &m_context,
                    [this, read, goesOn] {
                        // Said first: whoever reads of the reading's end knows by then whether
                        // the owner is still busy with us.
                        if (goesOn)
                            Log::trace(QStringLiteral("clipboard: a transfer given up goes on"));
                        Log::trace(read ? QStringLiteral("clipboard: a copy read")
                                        : QStringLiteral("clipboard: a copy not read"));
                        take(read);
                    },
                    Qt::QueuedConnection);
            });
        });
    }
    ~PasteboardQt() override
    {
        QObject::disconnect(m_connection);
        QObject::disconnect(m_copies);
        if (m_dropTimes && qGuiApp)
            qGuiApp->removeNativeEventFilter(m_dropTimes.get());
        // Joined before the context goes: a reading that ends now posts to no one.
        m_reading.reset();
        m_dropping.reset();
    }

    void readDrop(
        const QDropEvent &drop, QWindow *window, const QStringList &types, QObject *context, DropRead done) override
    {
        // A drag of ours, or one on a platform that is not the X server's: the data is here.
        if (drop.source() || !window || !drop.mimeData() || QGuiApplication::platformName() != QLatin1String("xcb"))
            return Pasteboard::readDrop(drop, window, types, context, std::move(done));
        QList<QByteArray> targets;
        QList<QPair<QString, DropTarget>> asked;
        for (const QString &type : types) {
            if (!drop.mimeData()->hasFormat(type))
                continue;
            for (const DropTarget &target : dropTargetsFor(type)) {
                targets << target.name;
                asked.append({type, target});
            }
        }
        const QPointer<QObject> receiver(context);
        const auto answer = [this, receiver, done](const QHash<QString, QByteArray> &data) {
            QMetaObject::invokeMethod(
                &m_context,
                [receiver, done, data] {
                    if (receiver)
                        done(data);
                },
                Qt::QueuedConnection);
        };
        // Each drop's reader holds an X connection until its source ends every transfer it
        // began, which a source may never do; past the bound a drop is not read at all, as
        // letting an older reader go would destroy windows its source may still write to.
        if (*m_dropReaders >= kMaxDropReaders) {
            Log::info(
                QStringLiteral("drop: not read while %1 earlier drops are still handed over").arg(kMaxDropReaders));
            answer({});
            return;
        }
        ++*m_dropReaders;
        const std::shared_ptr<SelectionReaderX11> reader(
            new SelectionReaderX11(QStringList {}, nullptr), [count = m_dropReaders](SelectionReaderX11 *ended) {
                delete ended;
                --*count;
            });
        const xcb_timestamp_t time = m_dropTimes ? m_dropTimes->latest() : xcb_timestamp_t(XCB_CURRENT_TIME);
        if (!reader->askDrop(xcb_window_t(window->winId()), time, targets)) {
            answer({});
            return;
        }
        if (!m_dropping)
            m_dropping = std::make_unique<SelectionReadingThread>();
        m_dropping->post([thread = m_dropping.get(), reader, asked, answer] {
            const QHash<QByteArray, QByteArray> handed = reader->collectDrop();
            if (reader->pump())
                thread->serve(reader);
            QHash<QString, QByteArray> data;
            for (const auto &[type, target] : asked) {
                const auto bytes = handed.constFind(target.name);
                if (data.contains(type) || bytes == handed.cend())
                    continue;
                data.insert(type, target.latin1 ? QString::fromLatin1(*bytes).toUtf8() : *bytes);
            }
            answer(data);
        });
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
        const auto answer = [this, receiver, done](const std::optional<QString> &text, Reading reading) {
            QMetaObject::invokeMethod(
                &m_context,
                [receiver, done, text, reading] {
                    if (receiver)
                        done(text, reading);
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
        if (!clipboard || !m_reading || ours) {
            answer(clipboard ? std::optional(clipboard->text(mode)) : std::nullopt, Reading::Whole);
            return;
        }
        // A paste reads what the user chose to paste, a password manager's secret too, and
        // waits for an owner merely slow.
        SelectionReaderX11::Asking asking;
        asking.answerMs = kPasteAnswerMs;
        asking.readingMs = kPasteReadingMs;
        asking.copy = m_copy[which == Selection::Primary ? 1 : 0];
        asking.conceal = false;
        const auto selection = which == Selection::Primary ? SelectionReaderX11::Selection::Primary
                                                           : SelectionReaderX11::Selection::Clipboard;
        m_reading->post([this, thread = m_reading.get(), selection, asking, answer] {
            const std::optional<SelectionReaderX11::Contents> read = m_reader->read(selection, asking);
            if (m_reader->pump())
                thread->serve(m_reader);
            if (!read || (read->text && read->arrival == SelectionReaderX11::Arrival::Stopped))
                answer(std::nullopt, Reading::Unreadable);
            else if (!read->text)
                answer(std::nullopt, Reading::Whole);
            else
                answer(
                    read->text, read->arrival == SelectionReaderX11::Arrival::Capped ? Reading::Start : Reading::Whole);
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
    // The copies seen per selection (CLIPBOARD, PRIMARY), by Qt's notices of a change.
    quint64 m_copy[2] = {1, 1};
    SelectionReaderX11::Contents m_contents;
    std::shared_ptr<SelectionReaderX11> m_reader;
    std::unique_ptr<SelectionReadingThread> m_reading;
    std::unique_ptr<SelectionReadingThread> m_dropping;
    // Drop readers alive, whichever thread holds them last.
    static constexpr int kMaxDropReaders = 8;
    std::shared_ptr<std::atomic<int>> m_dropReaders = std::make_shared<std::atomic<int>>(0);
    std::unique_ptr<DropTimes> m_dropTimes;
    QMetaObject::Connection m_connection;
    QMetaObject::Connection m_copies;
};

} // namespace

void Pasteboard::readDrop(const QDropEvent &drop, QWindow *, const QStringList &types, QObject *, DropRead done)
{
    QHash<QString, QByteArray> data;
    if (const QMimeData *mime = drop.mimeData()) {
        for (const QString &type : types) {
            if (!mime->hasFormat(type))
                continue;
            data.insert(type, type == QLatin1String("text/plain") ? mime->text().toUtf8() : mime->data(type));
        }
    }
    done(data);
}

std::unique_ptr<Pasteboard> Pasteboard::createSystem()
{
    return std::make_unique<PasteboardQt>();
}
