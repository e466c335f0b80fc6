/*
 * Shows a ringing call and passes the user's answer on. Button presses go through respond() to the
 * shared CallController, whose changed signal comes back to refresh the line right of the notch,
 * either the service or a refusal. The first show starts the ring's endless pulse, and its frames
 * repaint the caller block, which reads the opacity back from the peek. resizeEvent() places the
 * row and the buttons by hand from the notch's geometry.
 */
#include "views/peeks/CallPeek.h"

#include "core/RenderMode.h"
#include "model/NotchViewModel.h"
#include "services/CallController.h"
#include "services/Haptics.h"
#include "views/kit/ButtonStyle.h"
#include "views/kit/Ink.h"
#include "views/kit/StyledButton.h"
#include "views/kit/Symbol.h"
#include "views/kit/Typeface.h"
#include "views/notch/CutoutRow.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <memory>

namespace {

constexpr qreal kPressedScale = 0.9;
constexpr qreal kHoverScale = 1.08;
constexpr Spring kHoverSpring {0.24, 0.7};
constexpr Spring kPressSpring {0.2, 0.7};

// Both inks are looked up when used, not stored, so a repaint follows the current value of
// Ink::glass.
QColor strongText()
{
    return Ink::glass ? Ink::primary() : QColor(Qt::white);
}

QColor faintText()
{
    return Ink::glass ? Ink::primary(0.3) : Ink::faint();
}

// The round call buttons: shrink when pressed, grow a little under the pointer.
class CallButtonStyle final : public ButtonStyle
{
public:
    CallButtonStyle()
    {
        // The springs run on after the hover or press event is over, so their frames have to ask
        // for the repaints themselves.
        m_hover.setOnFrame([this] { requestUpdate(); });
        m_press.setOnFrame([this] { requestUpdate(); });
    }

    QSizeF sizeFor(const ButtonLabel &) const override { return {CallPeek::kButtonSidePt, CallPeek::kButtonSidePt}; }
    // Accepts points within the circle, not the whole square, by comparing squared distances. For
    // a side of 30 the limit is 225, and a corner lies at 15 * 15 + 15 * 15 = 450, outside. This
    // relies on the rect being square.
    bool hitTest(const QRectF &rect, QPointF point) const override
    {
        const QPointF d = point - rect.center();
        return d.x() * d.x() + d.y() * d.y() <= rect.width() * rect.width() / 4;
    }
    void hoveringChanged(bool hovering) override { m_hover.springTo(hovering ? 1 : 0, kHoverSpring); }
    void pressedChanged(bool pressed) override { m_press.springTo(pressed ? 1 : 0, kPressSpring); }

    void paint(QPainter &painter, const QRectF &rect, const ButtonLabel &label, const ButtonState &) override
    {
        // Pressed wins over hovered.
        const qreal hovered = 1 + (kHoverScale - 1) * m_hover.value();
        // The press blends from whatever the hover scale is now towards 0.9. Fully hovered, the
        // scale goes from 1.08 over 0.99 at half a press to 0.9, so there is no jump when both
        // states change together.
        const qreal scale = hovered + (kPressedScale - hovered) * m_press.value();
        painter.save();
        // Moving the centre to the origin and back makes the button scale about its middle instead
        // of the painter's origin.
        painter.translate(rect.center());
        painter.scale(scale, scale);
        painter.translate(-rect.center());
        painter.setPen(Qt::NoPen);
        painter.setBrush(label.color);
        painter.drawEllipse(rect);
        Symbol::paint(painter, label.symbol, rect, 13, Qt::white);
        painter.restore();
    }

private:
    Animator m_hover {0};
    Animator m_press {0};
};

// The caller's avatar, name and optional handle, painted in one widget. It copies the call but
// holds the peek by reference for the ring's opacity, so it must not outlive the peek.
class CallerBlock final : public QWidget
{
public:
    CallerBlock(const IncomingCall &call, const CallPeek &peek)
        : m_call(call)
        , m_peek(peek)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        // Presses on the block go through to the widget beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        const qreal nameWidth = QFontMetricsF(nameFont()).horizontalAdvance(call.name);
        const qreal handleWidth = call.handle ? QFontMetricsF(handleFont()).horizontalAdvance(*call.handle) : 0;
        // The width is the avatar, a gap of 8 and the wider of the two texts. The height is at
        // least the avatar's 22; with a handle the lines need 16.9 + 13 = 29.9, which is rounded
        // up to 30 so that nothing is cut.
        resize(int(std::ceil(CallPeek::kAvatarSidePt + 8 + std::max(nameWidth, handleWidth))),
            int(std::ceil(std::max(CallPeek::kAvatarSidePt, 13 * 1.3 + (call.handle ? 10 * 1.3 : 0)))));
    }

    static QFont nameFont() { return Typeface::text(13, QFont::DemiBold); }
    static QFont handleFont() { return Typeface::text(10); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF avatar(
            0, (height() - CallPeek::kAvatarSidePt) / 2, CallPeek::kAvatarSidePt, CallPeek::kAvatarSidePt);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Ink::glass ? Ink::primary(0.1) : QColor(255, 255, 255, 28));
        painter.drawEllipse(avatar);
        QColor ring = CallPeek::green();
        // Taken from the peek at every paint; this is how the pulse becomes visible.
        ring.setAlphaF(float(m_peek.ringOpacity()));
        painter.setPen(QPen(ring, 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(avatar);
        Symbol::paint(
            painter, QStringLiteral("person.fill"), avatar, 11, Ink::glass ? Ink::primary(0.6) : Ink::secondary());

        const qreal left = CallPeek::kAvatarSidePt + 8;
        const QRectF text(left, 0, width() - left, height());
        const QFontMetricsF nameMetrics(nameFont());
        const qreal nameHeight = nameMetrics.height();
        const qreal handleHeight = m_call.handle ? QFontMetricsF(handleFont()).height() : 0;
        // Name and handle are centred as one block. Without a handle its height is 0, and the name
        // alone sits in the middle.
        const qreal top = (height() - nameHeight - handleHeight) / 2;
        painter.setFont(nameFont());
        painter.setPen(strongText());
        // The row may leave the block less width than it asked for; a long name then ends in an
        // ellipsis.
        painter.drawText(QRectF(left, top, text.width(), nameHeight), Qt::AlignLeft | Qt::AlignVCenter,
            nameMetrics.elidedText(m_call.name, Qt::ElideRight, text.width()));
        if (m_call.handle) {
            painter.setFont(handleFont());
            painter.setPen(faintText());
            painter.drawText(QRectF(left, top + nameHeight, text.width(), handleHeight),
                Qt::AlignLeft | Qt::AlignVCenter, *m_call.handle);
        }
    }

private:
    IncomingCall m_call;
    const CallPeek &m_peek;
};

// Returns a button without a parent, so the caller has to give it one. The button shows just a
// symbol, so the accessible name carries its meaning.
StyledButton *roundButton(const QString &symbol, const QColor &tint, const QString &label, const QString &help)
{
    ButtonLabel content = ButtonLabel::ofSymbol(symbol, 13, tint);
    auto *button = new StyledButton(content, std::make_unique<CallButtonStyle>());
    button->setToolTip(help);
    button->setAccessibleName(label);
    return button;
}

} // namespace

CallPeek::CallPeek(NotchViewModel &vm, const IncomingCall &call, QWidget *parent)
    : QWidget(parent)
    , m_vm(vm)
    , m_call(call)
    , m_row(new CutoutRow(vm.geometry().notchWidth, this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto *caller = new CallerBlock(call, *this);
    m_row->setLeading(caller);
    m_service = new QLabel;
    // The service line can hold text supplied with the call, so anything that looks like markup is
    // shown literally.
    m_service->setTextFormat(Qt::PlainText);
    m_service->setFont(Typeface::text(11, QFont::Medium));
    m_service->setAttribute(Qt::WA_TranslucentBackground);
    showServiceLine();
    m_row->setTrailing(m_service);
    // A refused answer is said where the service is named, for as long as the call rings on.
    connect(&CallController::shared(), &CallController::changed, this, [this] {
        // The controller's signal is not tied to this call, so the label is left alone unless its
        // line really differs.
        if (m_service->text() != shownLine())
            showServiceLine();
    });
    // Repaints the caller block alone on each frame, not the whole peek.
    m_ring.setOnFrame([caller] { caller->update(); });
    // Sets the resting opacity without animating, so the ring is already faint before the first
    // pulse and stays so when no pulse starts.
    m_ring.jumpTo(kRingRestOpacity);

    m_decline = roundButton(
        QStringLiteral("phone.down.fill"), red(), QStringLiteral("Decline"), QStringLiteral("Decline the call"));
    m_answer = roundButton(answerSymbol(call), green(), QStringLiteral("Answer"), QStringLiteral("Answer the call"));
    // The buttons belong to the peek itself, not to the row, and have no layout; resizeEvent()
    // positions them.
    for (StyledButton *button : {m_decline, m_answer})
        button->setParent(this);
    connect(m_decline, &QAbstractButton::clicked, this, [this] { respond({QStringLiteral("disconnectCall:")}); });
    // Answering hands over two action names where declining has one; respond() passes the list on
    // in this order.
    connect(m_answer, &QAbstractButton::clicked, this, [this] {
        respond({QStringLiteral("answerCall:"), QStringLiteral("answerOrJoinCall:")});
    });
}

// Video comes before the service's name, so a video call never shows which service it came from.
// The fallback covers a missing name, but a name that is present and empty gives an empty line.
QString CallPeek::serviceLine(const IncomingCall &call)
{
    if (call.isVideo)
        return QStringLiteral("Video call");
    return call.service.value_or(QStringLiteral("Incoming call"));
}

// The refusal is looked up by this call's id, and an empty string means there is none.
QString CallPeek::shownLine() const
{
    const QString refusal = CallController::shared().refusalFor(m_call.id);
    return refusal.isEmpty() ? serviceLine(m_call) : refusal;
}

// Text and colour are set together so that amber goes with a refusal and the faint ink with the
// service. The label is then resized, since the two lines differ in length.
void CallPeek::showServiceLine()
{
    const QString refusal = CallController::shared().refusalFor(m_call.id);
    m_service->setText(shownLine());
    QPalette palette = m_service->palette();
    palette.setColor(QPalette::WindowText, refusal.isEmpty() ? faintText() : amber());
    m_service->setPalette(palette);
    m_service->adjustSize();
}

QColor CallPeek::amber()
{
    return QColor::fromRgbF(1.0f, 0.72f, 0.32f);
}

QString CallPeek::answerSymbol(const IncomingCall &call)
{
    return call.isVideo ? QStringLiteral("video.fill") : QStringLiteral("phone.fill");
}

QColor CallPeek::green()
{
    return QColor::fromRgbF(0.2f, 0.78f, 0.35f);
}

QColor CallPeek::red()
{
    return QColor::fromRgbF(1.0f, 0.27f, 0.23f);
}

qreal CallPeek::ringOpacity() const
{
    return m_ring.value();
}

void CallPeek::resizeEvent(QResizeEvent *)
{
    const qreal notchHeight = m_vm.geometry().notchHeight;
    // The width is held at 0 or more, as a peek narrower than its two paddings would otherwise
    // give a negative one.
    m_row->setGeometry(
        QRectF(kSidePaddingPt, 0, std::max<qreal>(0, width() - 2 * kSidePaddingPt), notchHeight).toRect());
    const qreal top = notchHeight + kButtonsTopPt;
    const qreal total = 2 * kButtonSidePt + kButtonSpacingPt;
    // Centres the pair below the notch. At a width of 300 the buttons and their gap take 82, so
    // Decline starts at 109 and Answer at 161.
    const qreal left = (width() - total) / 2;
    m_decline->setGeometry(QRectF(left, top, kButtonSidePt, kButtonSidePt).toRect());
    m_answer->setGeometry(QRectF(left + kButtonSidePt + kButtonSpacingPt, top, kButtonSidePt, kButtonSidePt).toRect());
}

void CallPeek::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Under the render flag the ring rests at its faint opacity.
    if (RenderMode::isActive || m_pulsing)
        return;
    // Never reset, so hiding and showing the peek again does not start the pulse anew.
    m_pulsing = true;
    pulse(true);
}

// Runs one leg of the pulse, between 0.15 and 0.7. The finish handler is replaced before the leg
// starts and holds the opposite direction, so the end of one leg starts the other.
void CallPeek::pulse(bool up)
{
    // Breathes forever: 1.1 s up, 1.1 s down.
    m_ring.setOnFinished([this, up] { pulse(!up); });
    m_ring.easeTo(up ? kRingFullOpacity : kRingRestOpacity, Animator::easeInOut(), kPulseMs);
}

// Tries the actions first, and if the controller reports that it could not carry them out, has it
// reveal the call in FaceTime instead. The haptic follows in both cases.
void CallPeek::respond(const QStringList &actions)
{
    CallController &calls = CallController::shared();
    if (!calls.act(actions))
        calls.revealInFaceTime();
    Haptics::levelChange();
    // The peek stays while the service takes the press, which may take seconds and end in a
    // refusal: the call rings on until the service says it is answered, declined or over, and
    // the view model closes the peek then. Only a press nothing could carry out closes it here.
    if (!calls.awaitsAnswer() && m_vm.status() != NotchStatus::closed)
        m_vm.close(0);
}
