// Another program's window for drag tests: a plain window at the given place that starts a
// drag of the given file when pressed, and takes drops of files. It reports on standard
// output: "ready", "drag started", "drag ended <action>" and "dropped <url>" per URL ("dropped
// nothing" for a drop without one).
//
// Usage: drag-source FILE X Y WIDTH HEIGHT [DROP_DELAY_MS]
// FILE as "@LIST" drags every file named in LIST, one path a line (a drop of many at once).
// With DROP_DELAY_MS, a drop is read only that long after it came, as a busy program reads it:
// the drag's owner must still have the data then.
#include <QDrag>
#include <QDropEvent>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QRasterWindow>
#include <QUrl>
#include <cstdio>
#include <unistd.h>

namespace {

void report(const QByteArray &line)
{
    const QByteArray text = line + '\n';
    if (::write(STDOUT_FILENO, text.constData(), size_t(text.size())) < 0)
        std::perror("drag-source");
}

class SourceWindow : public QRasterWindow
{
public:
    SourceWindow(QList<QUrl> files, int dropDelayMs)
        : m_files(std::move(files))
        , m_dropDelayMs(dropDelayMs)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(QRect(QPoint(), size()), QColor(0xe0e0e0)); }

    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        auto *drag = new QDrag(this);
        auto *mime = new QMimeData;
        mime->setUrls(m_files);
        drag->setMimeData(mime);
        report("drag started");
        const Qt::DropAction action = drag->exec(Qt::CopyAction);
        report("drag ended " + QByteArray::number(int(action)));
    }

    bool event(QEvent *event) override
    {
        // A QWindow hears drags as these events (QRasterWindow has no drag handlers of its own).
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove:
            static_cast<QDragMoveEvent *>(event)->acceptProposedAction();
            return true;
        case QEvent::Drop: {
            auto *drop = static_cast<QDropEvent *>(event);
            if (m_dropDelayMs > 0)
                usleep(useconds_t(m_dropDelayMs) * 1000);
            const QList<QUrl> urls = drop->mimeData()->urls();
            for (const QUrl &url : urls)
                report("dropped " + url.toString().toUtf8());
            if (urls.isEmpty())
                report("dropped nothing");
            drop->acceptProposedAction();
            return true;
        }
        default:
            return QRasterWindow::event(event);
        }
    }

private:
    QList<QUrl> m_files;
    int m_dropDelayMs;
};

QList<QUrl> filesOf(const QString &argument)
{
    if (!argument.startsWith(QLatin1Char('@')))
        return {QUrl::fromLocalFile(argument)};
    QList<QUrl> files;
    QFile list(argument.mid(1));
    if (!list.open(QIODevice::ReadOnly))
        return files;
    for (const QByteArray &line : list.readAll().split('\n')) {
        if (!line.isEmpty())
            files << QUrl::fromLocalFile(QFile::decodeName(line));
    }
    return files;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 6 && arguments.size() != 7) {
        std::fprintf(stderr, "usage: drag-source FILE X Y WIDTH HEIGHT [DROP_DELAY_MS]\n");
        return 2;
    }
    SourceWindow window(filesOf(arguments[1]), arguments.size() == 7 ? arguments[6].toInt() : 0);
    window.setFlag(Qt::BypassWindowManagerHint); // placed exactly as asked
    window.setTitle(QStringLiteral("drag-source"));
    window.setGeometry(arguments[2].toInt(), arguments[3].toInt(), arguments[4].toInt(), arguments[5].toInt());
    window.show();
    report("ready");
    return app.exec();
}
