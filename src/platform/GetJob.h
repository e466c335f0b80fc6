// One GET that follows its redirects itself, one request per address, each hop judged by the
// redirect rule before it is asked: Qt's own following of a chain that its caller verifies hop
// by hop asked some addresses twice and mixed their bodies. The job sends each request (with
// the transfer time-out), reads the body under a cap, keeps an optional deadline on the
// scheduler and ends once, with the chain's last answer or with the redirect it did not follow.
// What the outcome means in words stays with each caller.
#pragma once

#include "core/RedirectRule.h"
#include "core/Scheduler.h"
#include "platform/CappedReply.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

class GetJob final : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        RedirectRule::MayFetch mayFetch;
        int transferTimeoutMs = 0; // without a byte; 0: Qt's default
        // The body is read into memory under this cap; none: the caller reads each answer itself
        // (see Hooks::sent).
        std::optional<qint64> maxBytes;
        CappedReply::OverCap overCap = CappedReply::OverCap::Drop;
        // In all, on Scheduler::shared()'s clock; the job then aborts and ends late.
        std::optional<qint64> deadlineMs;
        QList<QPair<QByteArray, QByteArray>> headers;
        // No cookies sent or kept and nothing cached: requests carry nothing that tells who asks.
        bool anonymous = false;
    };

    struct Answer
    {
        QNetworkReply &reply; // the chain's last, not a redirect followed; finished
        CappedReply::Body *body; // null when the caller reads the body itself
        bool late; // the deadline passed and ended it
    };

    struct Hooks
    {
        // Each request, right after it was sent.
        std::function<void(QNetworkReply &reply)> sent;
        // The chain's last answer: any status, any error.
        std::function<void(const Answer &answer)> answered;
        // A redirect not followed: `step` is the judge's, `from` the address that sent it and
        // `asked` how many addresses the chain had asked.
        std::function<void(const RedirectRule::Step &step, const QUrl &from, int asked)> stopped;
    };

    // Starts the job; it deletes itself once it has ended (a handle to it is a QPointer). With no
    // `network`, each request gets a manager of its own, gone with it.
    static GetJob *start(
        const QUrl &url, QNetworkAccessManager *network, Options options, Hooks hooks, QObject *parent = nullptr);

    // Ends the request under way; the job ends with that answer (its error: cancelled).
    void abort();

private:
    GetJob(QNetworkAccessManager *network, Options options, Hooks hooks, QObject *parent);
    ~GetJob() override;

    void ask(const QUrl &url);
    void onFinished(QNetworkReply *reply, QNetworkAccessManager *ownNetwork);
    void end();

    QNetworkAccessManager *m_network;
    Options m_options;
    Hooks m_hooks;
    QList<QUrl> m_asked; // normalized, the first one's included
    QPointer<QNetworkReply> m_reply;
    std::shared_ptr<CappedReply::Body> m_body;
    bool m_late = false;
    Scheduler *m_scheduler = nullptr;
    Scheduler::TaskId m_deadline = 0;
};
