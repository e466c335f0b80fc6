// Another X client that tries, over and over on a thread of its own, to grab one key on the
// root window, letting go at once whenever it got it: each success is a moment when nobody
// else held the key.
#pragma once

#include <QString>
#include <atomic>
#include <thread>
#include <xcb/xcb.h>

class KeyGrabProber
{
    Q_DISABLE_COPY_MOVE(KeyGrabProber)

public:
    KeyGrabProber(const QString &display, xcb_keycode_t keycode, quint16 modifiers);
    ~KeyGrabProber();

    // Stops trying; how many times the key was free.
    int stop();

private:
    std::atomic<bool> m_probing {true};
    std::atomic<int> m_lapses {0};
    std::thread m_thread;
};
