// "--probe-ai <text>": the whole circle-search question flow on a text given on the command
// line, printing every stage: the routing reply, the decision, the web results and the
// grounded answer. The key stays in the vault: it is never printed.
#pragma once

#include "app/ProbeOutput.h"
#include "services/WebResult.h"

#include <QObject>
#include <functional>

struct CircleSearchError;

class AIProbe final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AIProbe)

public:
    static constexpr double kTimeoutSeconds = 30;
    static constexpr int kResultLimit = 4;
    static constexpr int kShownReplyLines = 4;
    static constexpr int kSnippetLength = 120;

    AIProbe(QString text, ProbeOutput::Print print, std::function<void()> quit, QObject *parent = nullptr);

    void run();

    // The two lines of one numbered result: title and host, then the snippet's start.
    static QString resultLines(int number, const WebResult &result);

private:
    void routed(const QString &reply);
    void searched(const QString &query, const QList<WebResult> &results);
    void fail(const char *stage, const CircleSearchError &error);

    QString m_text;
    ProbeOutput::Print m_print;
    std::function<void()> m_quit;
};
