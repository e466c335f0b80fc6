#include "support/ClipboardOwner.h"

#include "support/Wait.h"
#include "support/XvfbSession.h"

bool ClipboardOwner::own(const QByteArray &text)
{
    release();
    m_xclip.setProcessEnvironment(m_xvfb.environment());
    m_xclip.start(QStringLiteral("xclip"),
        {QStringLiteral("-quiet"), QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-i")});
    if (!m_xclip.waitForStarted())
        return false;
    m_xclip.write(text);
    m_xclip.closeWriteChannel();
    return waitUntil([&] { return read() == text; }, 30000);
}

void ClipboardOwner::release()
{
    if (m_xclip.state() == QProcess::NotRunning)
        return;
    m_xclip.kill();
    m_xclip.waitForFinished();
}

QByteArray ClipboardOwner::read() const
{
    QByteArray out;
    m_xvfb.run(QStringLiteral("xclip"),
        {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")}, &out, 5000);
    return out;
}
