// The real program with the real media bridge and the fake MPRIS player, for tests of the
// covers a player hands over: a track's metadata, a cover written to a file, and the media
// report once it names a track.
#pragma once

#include "ProgramDriver.h"

#include <QFile>
#include <QJsonObject>
#include <QUrl>

class MusicCoverProgram : public ProgramDriver
{
protected:
    static QJsonObject metadata(int number, const QString &title, const QString &artUrl)
    {
        return {{QStringLiteral("mpris:trackid"), QStringLiteral("/org/quillbeam/track/%1").arg(number)},
            {QStringLiteral("xesam:title"), title}, {QStringLiteral("xesam:artist"), QStringLiteral("The Artist")},
            {QStringLiteral("mpris:length"), 200000000.0}, {QStringLiteral("mpris:artUrl"), artUrl}};
    }

    QString writeCover(const QString &name, const QByteArray &bytes)
    {
        const QString path = scratch.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return QUrl::fromLocalFile(path).toString();
    }

    // The media report once it names `title`.
    QByteArray reportFor(const QString &title)
    {
        QByteArray report;
        waitUntil(
            [&] {
                program.forgetLog();
                send(QStringLiteral("media"));
                if (!program.logged("bridge=", 5000))
                    return false;
                report = program.log();
                return report.contains("track=" + title.toUtf8() + " by");
            },
            RunningProgram::kWaitMs);
        return report;
    }
};
