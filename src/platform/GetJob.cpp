#include "platform/GetJob.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

GetJob *GetJob::start(const QUrl &url, QNetworkAccessManager *network, Options options, Hooks hooks, QObject *parent)
{
    auto *job = new GetJob(network, std::move(options), std::move(hooks), parent);
    if (job->m_options.deadlineMs) {
        job->m_scheduler = &Scheduler::shared();
        job->m_deadline = job->m_scheduler->schedule(*job->m_options.deadlineMs, [self = QPointer<GetJob>(job)] {
            if (!self || !self->m_reply)
                return;
            self->m_scheduler = nullptr; // it ran
            self->m_late = true;
            self->m_reply->abort();
        });
    }
    job->m_asked << RedirectRule::normalized(url);
    job->ask(url);
    return job;
}

GetJob::GetJob(QNetworkAccessManager *network, Options options, Hooks hooks, QObject *parent)
    : QObject(parent)
    , m_network(network)
    , m_options(std::move(options))
    , m_hooks(std::move(hooks))
{
}

GetJob::~GetJob()
{
    // The scheduler may be a test's that is gone by now: only the one still shared holds the task.
    if (m_scheduler && m_scheduler == &Scheduler::shared())
        m_scheduler->cancel(m_deadline);
}

void GetJob::abort()
{
    if (m_reply)
        m_reply->abort();
}

void GetJob::ask(const QUrl &url)
{
    QNetworkRequest request(url);
    if (m_options.transferTimeoutMs > 0)
        request.setTransferTimeout(m_options.transferTimeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    if (m_options.anonymous) {
        request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    }
    for (const auto &[name, value] : m_options.headers)
        request.setRawHeader(name, value);
    // A manager of the request's own, gone with it: Qt keeps a connection whose reply was aborted
    // (a server that accepts and never answers) and every idle one in its cache for two minutes,
    // so a caller cycling through silent origins piled up open sockets.
    QNetworkAccessManager *ownNetwork = m_network ? nullptr : new QNetworkAccessManager(this);
    QNetworkReply *reply = (m_network ? m_network : ownNetwork)->get(request);
    m_reply = reply;
    if (m_options.maxBytes)
        m_body = CappedReply::read(reply, *m_options.maxBytes, m_options.overCap);
    if (m_hooks.sent)
        m_hooks.sent(*reply);
    connect(reply, &QNetworkReply::finished, this, [this, reply, ownNetwork] { onFinished(reply, ownNetwork); });
}

void GetJob::onFinished(QNetworkReply *reply, QNetworkAccessManager *ownNetwork)
{
    reply->deleteLater();
    if (ownNetwork)
        ownNetwork->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QUrl location = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    if (reply->error() == QNetworkReply::NoError && !location.isEmpty() && RedirectRule::isRedirect(status)) {
        // A redirect's target comes from the server: it must be an address the caller would
        // fetch from outside, so no answer can steer it to a local service.
        if (m_body)
            m_body->bytes = QByteArray();
        const RedirectRule::Step step = RedirectRule::judge(reply->url(), location, m_asked, m_options.mayFetch);
        if (step.kind == RedirectRule::Step::Kind::follow) {
            m_asked << step.target;
            ask(step.target);
            return;
        }
        if (m_hooks.stopped)
            m_hooks.stopped(step, reply->url(), int(m_asked.size()));
        end();
        return;
    }
    if (m_body && reply->error() == QNetworkReply::NoError)
        CappedReply::finish(*reply, *m_body);
    if (m_hooks.answered)
        m_hooks.answered(Answer {*reply, m_body.get(), m_late});
    if (m_body)
        m_body->bytes = QByteArray();
    end();
}

void GetJob::end()
{
    m_reply = nullptr;
    m_hooks = {};
    deleteLater();
}
