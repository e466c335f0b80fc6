// Where the pointer is and whether a mouse button is held, read on demand by the notch's
// pointer poll (no events: the panel lets clicks pass through almost everywhere). A layer
// that hears the devices may also tell of the next motion, so the poll can rest meanwhile.
#pragma once

#include <QPointF>
#include <functional>
#include <memory>

class Pointer
{
public:
    virtual ~Pointer() = default;

    // Global position in Qt's top-left, y-down space.
    virtual QPointF position() = 0;
    // Any mouse button is pressed, whichever window has the pointer.
    virtual bool anyButtonDown() = 0;
    // Which of the display's separate screens (NotchScreen::desktop) the position last read
    // is on: the same coordinates on another one are another place.
    virtual int desktop() { return 0; }

    // Calls `onMotion` once, on the main thread, at the next motion or button press a device
    // reports; false when this system cannot tell (nothing is called then). Devices that give
    // absolute positions (tablets, synthetic input) may move without a word. One notice per
    // `owner`: a new one replaces that owner's earlier one.
    virtual bool noticeNextMotion(const void *owner, std::function<void()> onMotion)
    {
        (void)owner;
        (void)onMotion;
        return false;
    }
    virtual void cancelMotionNotice(const void *owner) { (void)owner; }

    // The next reading is wanted in about `dueInMs`: a layer that can have the display server
    // answer just before then asks now, and the reading at that time takes the answer without
    // waiting for one. Readings before then are made as usual. `dropAsked` gives it up.
    virtual void askBefore(qint64 dueInMs) { (void)dueInMs; }
    virtual void dropAsked() { }

    static std::unique_ptr<Pointer> createSystem();
};
