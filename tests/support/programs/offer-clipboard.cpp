// Owns the X clipboard with a text and extra types, as a password manager would:
//   offer-clipboard TEXT [TYPE=VALUE]...
// Prints "offered" once it owns the clipboard, and ends when another program takes it.
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <cstdio>

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    if (arguments.isEmpty())
        return 64;
    auto *mime = new QMimeData;
    mime->setText(arguments.first());
    for (const QString &pair : arguments.mid(1)) {
        const qsizetype equals = pair.indexOf(u'=');
        if (equals > 0)
            mime->setData(pair.left(equals), pair.mid(equals + 1).toUtf8());
    }
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->setMimeData(mime, QClipboard::Clipboard);
    QObject::connect(clipboard, &QClipboard::dataChanged, &app, [clipboard, &app] {
        if (!clipboard->ownsClipboard())
            app.quit();
    });
    std::printf("offered\n");
    std::fflush(stdout);
    return app.exec();
}
