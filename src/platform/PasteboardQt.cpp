// The pasteboard on QClipboard's CLIPBOARD mode: Qt's xcb backend reads the owner's targets
// and tells of every change of owner through dataChanged, which we count ourselves.
#include "platform/Pasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QObject>

namespace {

class PasteboardQt final : public Pasteboard
{
public:
    PasteboardQt()
    {
        if (QClipboard *clipboard = board())
            m_connection = QObject::connect(clipboard, &QClipboard::dataChanged, [this] { ++m_count; });
    }
    ~PasteboardQt() override { QObject::disconnect(m_connection); }

    qint64 changeCount() override { return m_count; }

    QStringList types() override
    {
        const QMimeData *mime = contents();
        return mime ? mime->formats() : QStringList();
    }

    QByteArray data(const QString &type) override
    {
        const QMimeData *mime = contents();
        return mime ? mime->data(type) : QByteArray();
    }

    std::optional<QString> string() override
    {
        const QMimeData *mime = contents();
        if (!mime || !mime->hasText())
            return std::nullopt;
        return mime->text();
    }

    void setString(const QString &text) override
    {
        QClipboard *clipboard = board();
        if (!clipboard)
            return;
        const qint64 before = m_count;
        auto *mime = new QMimeData;
        mime->setText(text);
        clipboard->setMimeData(mime, QClipboard::Clipboard);
        // Our own write is one change, however many notices Qt gave for it.
        m_count = before + 1;
    }

private:
    static QClipboard *board()
    {
        return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
    }
    static const QMimeData *contents()
    {
        QClipboard *clipboard = board();
        return clipboard ? clipboard->mimeData(QClipboard::Clipboard) : nullptr;
    }

    qint64 m_count = 0;
    QMetaObject::Connection m_connection;
};

} // namespace

std::unique_ptr<Pasteboard> Pasteboard::createSystem()
{
    return std::make_unique<PasteboardQt>();
}
