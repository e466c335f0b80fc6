// Collects the helper's log lines, with its prefix, for the length of a test.
#pragma once

#include "core/Log.h"

#include <QStringList>

class LogCapture
{
public:
    LogCapture()
        : m_savedPrefix(Log::prefix())
    {
        Log::setPrefix(QStringLiteral("QuillbeamHelper: "));
        Log::setSink([this](Log::Level, const QString &line) { lines << line; });
    }
    ~LogCapture()
    {
        Log::setSink({});
        Log::setPrefix(m_savedPrefix);
    }

    QStringList lines;

private:
    QString m_savedPrefix;
};
