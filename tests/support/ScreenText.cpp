#include "support/ScreenText.h"

#include <QProcess>

QString readLightText(QImage picture, int scale, const QString &scratchFile)
{
    picture = picture.convertToFormat(QImage::Format_RGB32);
    picture.invertPixels();
    picture = picture.scaled(picture.size() * scale, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (!picture.save(scratchFile))
        return {};
    QProcess tesseract;
    // One thread: its OpenMP workers, each spinning for a core, crawl on a machine already busy
    // with other tests.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
    tesseract.setProcessEnvironment(environment);
    tesseract.start(QStringLiteral("tesseract"),
        {scratchFile, QStringLiteral("-"), QStringLiteral("-l"), QStringLiteral("eng"), QStringLiteral("--psm"),
            QStringLiteral("11")});
    // Without the command every reading is empty and a test waits its whole time for words.
    if (!tesseract.waitForStarted())
        qFatal("tesseract cannot be started (the tesseract-ocr package): %s", qPrintable(tesseract.errorString()));
    if (!tesseract.waitForFinished(60000)) {
        tesseract.kill();
        tesseract.waitForFinished();
        return {};
    }
    return QString::fromUtf8(tesseract.readAllStandardOutput());
}
