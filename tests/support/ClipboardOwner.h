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

private:
    const XvfbSession &m_xvfb;
    QProcess m_xclip;
};
