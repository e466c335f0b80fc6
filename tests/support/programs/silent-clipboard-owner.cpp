// Owns the X CLIPBOARD and PRIMARY selections and never answers a request for their contents,
// as a hung or hostile program would:
//   silent-clipboard-owner [RETAKE_MS]
// With RETAKE_MS it takes both selections again that often. Prints "owning" once it owns both,
// and "taken" after each taking again.
#include <QAbstractNativeEventFilter>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTimer>
#include <cstdio>
#include <xcb/xcb.h>

namespace {

// Swallows every SelectionRequest before Qt can answer it.
class Silence final : public QAbstractNativeEventFilter
{
public:
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<xcb_generic_event_t *>(message);
        return (event->response_type & 0x7f) == XCB_SELECTION_REQUEST;
    }
};

void take()
{
    static int round = 0;
    for (const QClipboard::Mode mode : {QClipboard::Clipboard, QClipboard::Selection}) {
        auto *mime = new QMimeData;
        mime->setText(QStringLiteral("never given %1").arg(++round));
        QGuiApplication::clipboard()->setMimeData(mime, mode);
    }
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    Silence silence;
    app.installNativeEventFilter(&silence);
    take();
    const int retakeMs = argc > 1 ? QByteArray(argv[1]).toInt() : 0;
    QTimer retake;
    if (retakeMs > 0) {
        QObject::connect(&retake, &QTimer::timeout, &app, [] {
            take();
            std::printf("taken\n");
            std::fflush(stdout);
        });
        retake.start(retakeMs);
    }
    std::printf("owning\n");
    std::fflush(stdout);
    return app.exec();
}
