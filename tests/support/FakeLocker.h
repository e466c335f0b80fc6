// A lock screen's stand-in on an X display: it grabs the keyboard as a locker does and
// records the text of the keys it receives (Return as a line feed).
#pragma once

#include <QByteArray>
#include <QString>

using Display = struct _XDisplay;

class FakeLocker
{
    Q_DISABLE_COPY_MOVE(FakeLocker)

public:
    explicit FakeLocker(const QByteArray &display);
    ~FakeLocker();

    bool isConnected() const { return m_display != nullptr; }
    // Takes the keyboard on the root window; true once held.
    bool grab();
    void release();
    // Instead of grabbing: an ordinary window of its own, mapped and given the input focus,
    // which receives what is typed as any focused application would. True once focused.
    bool takeFocus();

    // Everything typed so far, reading what has arrived.
    QString typed();
    // How many key presses arrived, modifiers included.
    int presses();

private:
    void drain();

    Display *m_display = nullptr;
    unsigned long m_window = 0;
    QString m_typed;
    int m_presses = 0;
};
