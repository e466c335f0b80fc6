// Where the pointer is and whether a mouse button is held, read on demand by the notch's
// pointer poll (no events: the panel lets clicks pass through almost everywhere).
#pragma once

#include <QPointF>
#include <memory>

class Pointer
{
public:
    virtual ~Pointer() = default;

    // Global position in Qt's top-left, y-down space.
    virtual QPointF position() = 0;
    // Any mouse button is pressed, whichever window has the pointer.
    virtual bool anyButtonDown() = 0;

    static std::unique_ptr<Pointer> createSystem();
};
