// xclip holding the clipboard of a private X server, as a program the user copied from does.
#pragma once

#include <QByteArray>
#include <QProcess>

class XvfbSession;

class ClipboardOwner
{
    Q_DISABLE_COPY_MOVE(ClipboardOwner)

public:
    explicit ClipboardOwner(const XvfbSession &xvfb)
        : m_xvfb(xvfb)
    {
    }
    ~ClipboardOwner() { release(); }

    // True once xclip owns the clipboard with `text`. xclip takes the selection only after it
    // has read all its input, so a paste sent before then would find the previous owner. The
    // copy is not read back to tell: while xclip hands a long text over to one reader it drops
    // every other request, the program's too.
    bool own(const QByteArray &text);
    // Ends xclip; the clipboard is then nobody's.
    void release();
    // What a third program reads from the clipboard now.
    QByteArray read() const;
    // What a third program reads from the clipboard, however slowly xclip hands it over, within
    // `timeoutMs` (a bound for a copy held up for good, the fault looked for).
    QByteArray readWhole(int timeoutMs) const;
    // xclip's process while it runs (0 when it does not).
    qint64 processId() const { return m_xclip.processId(); }
    bool isRunning() const { return m_xclip.state() == QProcess::Running; }

private:
    const XvfbSession &m_xvfb;
    QProcess m_xclip;
};
