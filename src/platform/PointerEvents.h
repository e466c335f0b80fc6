// The left mouse button system-wide, whichever program's window it acts on: window
// snapping watches it to notice a window being dragged. Signals come on the main thread.
#pragma once

#include <QObject>
#include <QString>
#include <memory>

class PointerEvents : public QObject
{
    Q_OBJECT

public:
    ~PointerEvents() override = default;

    // Starts watching; false with `error` in words when the system offers no way to.
    [[nodiscard]] virtual bool start(QString *error = nullptr) = 0;
    virtual void stop() = 0;
    virtual bool isStarted() const = 0;

    static std::unique_ptr<PointerEvents> createSystem();

Q_SIGNALS:
    void leftPressed();
    // The pointer moved while the left button is held.
    void leftDragged();
    void leftReleased();
};
