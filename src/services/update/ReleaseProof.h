// Proves an unpacked release can start before anything points at it: its bin/quillbeam must
// exist, be executable, and answer the screen report (`--probe`, offscreen) within a time limit.
#pragma once

#include "core/TaskSlot.h"

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class QProcess;

class ReleaseProof final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReleaseProof)

public:
    static constexpr qint64 kTimeLimitMs = 30 * 1000;
    // What the self-check must print: the report's first line starts so.
    static constexpr auto kAnswer = "screen ";

    // `done` gets nothing when the tree's program answered, else why not, as the one short line
    // the update peek shows. It is called once, never from start().
    using Done = std::function<void(const std::optional<QString> &whyNot)>;

    explicit ReleaseProof(QObject *parent = nullptr);
    ~ReleaseProof() override;

    void start(const QString &tree, Done done);
    // Stops a running check; its `done` is not called.
    void cancel();

private:
    void finish(const std::optional<QString> &whyNot);

    QProcess *m_process = nullptr;
    TaskSlot m_limit;
    Done m_done;
};
