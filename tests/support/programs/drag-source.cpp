// Another program's window for drag tests: a plain window at the given place that starts a
// drag of the given file when pressed, and takes drops of files. It reports on standard
// output: "ready", "drag started", "drag ended <action>" and "dropped <url>" per URL.
//
// Usage: drag-source FILE X Y WIDTH HEIGHT
#include <QDrag>
#include <QDropEvent>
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
    explicit SourceWindow(QUrl file)
        : m_file(std::move(file))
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
        mime->setUrls({m_file});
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
            for (const QUrl &url : drop->mimeData()->urls())
                report("dropped " + url.toString().toUtf8());
            drop->acceptProposedAction();
            return true;
        }
        default:
            return QRasterWindow::event(event);
        }
    }

private:
    QUrl m_file;
};

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 6) {
        std::fprintf(stderr, "usage: drag-source FILE X Y WIDTH HEIGHT\n");
        return 2;
    }
    SourceWindow window(QUrl::fromLocalFile(arguments[1]));
    window.setFlag(Qt::BypassWindowManagerHint); // placed exactly as asked
    window.setTitle(QStringLiteral("drag-source"));
    window.setGeometry(arguments[2].toInt(), arguments[3].toInt(), arguments[4].toInt(), arguments[5].toInt());
    window.show();
    report("ready");
    return app.exec();
}
