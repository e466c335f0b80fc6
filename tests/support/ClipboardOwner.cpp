/*
 * Runs xclip against a private X server, as the clipboard's owner and as its reader. own() ends
 * the previous owner, starts a new one and waits until the server reports a changed selection
 * owner; the reads start a separate xclip.
 */
#include "support/ClipboardOwner.h"

#include "support/Wait.h"
#include "support/XScreenClient.h"
#include "support/XvfbSession.h"

bool ClipboardOwner::own(const QByteArray &text)
{
    release();
    XScreenClient x(m_xvfb.display(), 0);
    const xcb_window_t before = x.selectionOwner("CLIPBOARD");
    m_xclip.setProcessEnvironment(m_xvfb.environment());
    // With -quiet xclip stays in the foreground, so m_xclip remains the process that holds the
    // clipboard and release() can end it.
    m_xclip.start(QStringLiteral("xclip"),
        {QStringLiteral("-quiet"), QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-i")});
    if (!m_xclip.waitForStarted())
        return false;
    m_xclip.write(text);
    // End of input: xclip takes the selection after this.
    m_xclip.closeWriteChannel();
    return x.isConnected() && waitUntil([&] {
        const xcb_window_t now = x.selectionOwner("CLIPBOARD");
        return now != XCB_WINDOW_NONE && now != before;
    });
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

QByteArray ClipboardOwner::readWhole(int timeoutMs) const
{
    QByteArray out;
    m_xvfb.run(QStringLiteral("xclip"),
        {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")}, &out, timeoutMs);
    return out;
}
