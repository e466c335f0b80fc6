#include "views/kit/FocusRing.h"

#include "views/kit/ContinuousShape.h"
#include "views/kit/Skin.h"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QPainter>
#include <QPointer>
#include <QWidget>
#include <algorithm>

namespace {

constexpr auto kDrawsItself = "focusRingDrawnByItself";
constexpr auto kOverlayName = "focusRingOverlay";

// Whether the keyboard was used more lately than the pointer; the focused control is drawn
// again when that changes.
class InputWatch final : public QObject
{
public:
    bool keyboard = false;

    InputWatch() { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
            set(true);
            break;
        case QEvent::FocusOut:
            // The widget's own event, not its window's that follows it.
            if (auto *widget = qobject_cast<QWidget *>(watched))
                m_left = widget;
            break;
        case QEvent::FocusIn: {
            auto *widget = qobject_cast<QWidget *>(watched);
            if (!widget)
                break;
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            // A control that greys or hides itself (a click on it did that) hands the focus on as
            // a Tab would; the pointer is still what was used last.
            const bool handedOn = m_left && m_left != widget && (!m_left->isEnabled() || !m_left->isVisible());
            if ((reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason)
                && !handedOn)
                set(true);
            m_left = nullptr;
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
    // The widget that lost the focus last, until another takes it.
    QPointer<QWidget> m_left;

    void set(bool used)
    {
        if (keyboard == used)
            return;
        keyboard = used;
        if (QWidget *focused = QApplication::focusWidget()) {
            focused->update();
            // A standard control's ring is an overlay child that shows or hides with this.
            if (auto *overlay = focused->findChild<QWidget *>(QString::fromLatin1(kOverlayName), Qt::FindDirectChildrenOnly))
                overlay->setVisible(FocusRing::isShown(*focused));
        }
    }
};

InputWatch *watch()
{
    if (!qApp)
        return nullptr;
    static auto *watcher = new InputWatch;
    return watcher;
}

// Lies over its control, takes no input, and draws the ring while the control has the focus.
class Overlay final : public QWidget
{
public:
    explicit Overlay(QWidget &control)
        : QWidget(&control)
        , m_control(control)
    {
        setObjectName(QString::fromLatin1(kOverlayName));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
        setFocusPolicy(Qt::NoFocus);
        setGeometry(control.rect());
        setVisible(FocusRing::isShown(control));
        control.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::FocusIn:
        case QEvent::FocusOut:
        case QEvent::EnabledChange:
            setVisible(FocusRing::isShown(m_control));
            raise();
            break;
        case QEvent::Resize:
            setGeometry(m_control.rect());
            break;
        default:
            break;
        }
        return false;
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        FocusRing::paint(painter, FocusRing::around(QRectF(rect()), FocusRing::kAddedRadiusPt));
    }

private:
    QWidget &m_control;
};

} // namespace

namespace FocusRing {

void drawsItself(QWidget &control)
{
    control.setProperty(kDrawsItself, true);
}

bool drawsItselfFor(const QWidget &control)
{
    return control.property(kDrawsItself).toBool();
}

void addTo(QWidget &control)
{
    if (drawsItselfFor(control)
        || control.findChild<QWidget *>(QString::fromLatin1(kOverlayName), Qt::FindDirectChildrenOnly))
        return;
    new Overlay(control);
}

bool isShown(const QWidget &control)
{
    const InputWatch *input = watch();
    return control.hasFocus() && control.isEnabled() && input && input->keyboard;
}

bool keyboardUsedLast()
{
    const InputWatch *input = watch();
    return input && input->keyboard;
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
