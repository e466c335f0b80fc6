// Small helpers for the view tests: synthetic input, the render flag for one test, and
// reading points of a picture drawn at scale 2.
#pragma once

#include "core/RenderMode.h"
#include "support/RenderToPng.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

// Sets the render flag for one test and restores it.
class ScopedRenderMode
{
public:
    explicit ScopedRenderMode(bool active = true)
        : m_saved(RenderMode::isActive)
    {
        RenderMode::isActive = active;
    }
    ~ScopedRenderMode() { RenderMode::isActive = m_saved; }

private:
    bool m_saved;
};

inline void click(QWidget &widget, QPointF at = QPointF(-1, -1))
{
    if (at.x() < 0)
        at = QRectF(widget.rect()).center();
    QMouseEvent press(QEvent::MouseButtonPress, at, widget.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(&widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, widget.mapToGlobal(at), Qt::LeftButton, Qt::NoButton, {});
    QApplication::sendEvent(&widget, &release);
}

inline void press(QWidget &widget, bool down, QPointF at = QPointF(-1, -1))
{
    if (at.x() < 0)
        at = QRectF(widget.rect()).center();
    QMouseEvent event(down ? QEvent::MouseButtonPress : QEvent::MouseButtonRelease, at, widget.mapToGlobal(at),
        Qt::LeftButton, down ? Qt::LeftButton : Qt::NoButton, {});
    QApplication::sendEvent(&widget, &event);
}

inline void hover(QWidget &widget, bool inside)
{
    const QPointF at = QRectF(widget.rect()).center();
    QHoverEvent event(inside ? QEvent::HoverEnter : QEvent::HoverLeave, at, widget.mapToGlobal(at), QPointF(-1, -1));
    QApplication::sendEvent(&widget, &event);
}

// A key press as X11 reports it: the physical key (evdev + 8) and the Qt key.
inline bool sendKey(
    QObject &target, int qtKey, Qt::KeyboardModifiers modifiers, quint32 x11Keycode, const QString &text = QString())
{
    QKeyEvent event(QEvent::KeyPress, qtKey, modifiers, x11Keycode, 0, 0, text);
    QApplication::sendEvent(&target, &event);
    return event.isAccepted();
}

// The colour of the picture at a point (in points).
inline QColor pixelAt(const QImage &image, QPointF point)
{
    const QPoint p = (point * kPictureScale).toPoint();
    if (!image.rect().contains(p))
        return QColor(0, 0, 0, 0);
    return image.pixelColor(p);
}

inline bool near(const QColor &a, const QColor &b, int tolerance = 6)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
        && qAbs(a.blue() - b.blue()) <= tolerance && qAbs(a.alpha() - b.alpha()) <= tolerance;
}

// Rows (in pixels) of column `x` whose alpha is above `threshold`: the first and last.
inline std::pair<int, int> opaqueSpan(const QImage &image, int x, int threshold = 128)
{
    int first = -1, last = -1;
    for (int y = 0; y < image.height(); ++y) {
        if (image.pixelColor(x, y).alpha() > threshold) {
            if (first < 0)
                first = y;
            last = y;
        }
    }
    return {first, last};
}

// Shows a widget without a window on screen, so it gets its resize and show events.
inline void showOffscreen(QWidget &widget)
{
    widget.setAttribute(Qt::WA_DontShowOnScreen);
    widget.show();
    settleWidgets();
}
