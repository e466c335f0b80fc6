#include "views/kit/FocusRing.h"

#include "views/kit/ContinuousShape.h"
#include "views/kit/Skin.h"

#include <QApplication>
#include <QFocusEvent>
#include <QPainter>
#include <QWidget>
#include <algorithm>

namespace {

// Whether the keyboard was used more lately than the pointer; the focused control is drawn
// again when that changes.
class InputWatch final : public QObject
{
public:
    bool keyboard = false;

    InputWatch() { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
            set(true);
            break;
        case QEvent::FocusIn: {
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason)
                set(true);
            break;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            set(false);
            break;
        default:
            break;
        }
        return false;
    }

private:
    void set(bool used)
    {
        if (keyboard == used)
            return;
        keyboard = used;
        if (QWidget *focused = QApplication::focusWidget())
            focused->update();
    }
};

InputWatch *watch()
{
    if (!qApp)
        return nullptr;
    static auto *watcher = new InputWatch;
    return watcher;
}

} // namespace

namespace FocusRing {

bool isShown(const QWidget &control)
{
    const InputWatch *input = watch();
    return control.hasFocus() && control.isEnabled() && input && input->keyboard;
}

void watchInput()
{
    watch();
}

void paint(QPainter &painter, const QPainterPath &shape)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Light enough to stand out on the accent fill of a selected row or a switch that is on.
    const QColor colour = Skin::accent().lighter(165);
    painter.setPen(QPen(colour, kWidthPt));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
    painter.restore();
}

QPainterPath around(const QRectF &rect, qreal radius)
{
    const qreal inset = kWidthPt / 2;
    return ContinuousShape::roundedRect(
        rect.adjusted(inset, inset, -inset, -inset), std::max<qreal>(0, radius - inset));
}

} // namespace FocusRing
