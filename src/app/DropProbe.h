// "--probe-drop": hands the drop reader a screenshot's pixels and a real file, the two ways an
// image reaches the notch, and prints what came back; with "stash" the results go to the tray.
#pragma once

#include "app/ProbeOutput.h"

#include <QObject>
#include <QUrl>
#include <functional>

class DropProbe final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DropProbe)

public:
    static constexpr int kImageWidthPx = 240;
    static constexpr int kImageHeightPx = 140;
    static constexpr qint64 kTraySettleMs = 700;
    static constexpr auto kFileName = "probe-drop-real.png";
    static constexpr auto kSuggestedName = "Screenshot 2026-09-15 at 10.00.00";

    DropProbe(bool stash, ProbeOutput::Print print, std::function<void()> quit, QObject *parent = nullptr);

    void run();

private:
    void readPixels();
    void readFile();
    void report(const QString &label, const QList<QUrl> &urls);
    void finish();

    bool m_stash;
    ProbeOutput::Print m_print;
    std::function<void()> m_quit;
    QByteArray m_png;
    QString m_filePath;
    QList<QUrl> m_scratchFiles;
};
