/*
 * Shows one of two panes over its whole area: a grid of preset durations with an optional text
 * field while no timer is set, and the name, shrinking ring and three controls once one is. The
 * shared TimerController holds the timer's state: buttons and the field call into it, its change
 * signals come back to refresh(), and refresh() swaps the panes and moves the ring's arc. Text
 * typed so far is kept in the widget rather than in the pane, so it outlives a swap. Geometry is
 * worked out by hand, with plan() deciding how many presets fit and whether the field does.
 */
#include "views/widgets/TimerWidget.h"

#include "core/RenderMode.h"
#include "services/Settings.h"
#include "services/TimerController.h"
#include "views/kit/ContinuousShape.h"
#include "views/kit/Ink.h"
#include "views/kit/NotchIconButtonStyle.h"
#include "views/kit/PlainPressStyle.h"
#include "views/kit/StyledButton.h"
#include "views/kit/Typeface.h"
#include "views/notch/NotchViewing.h"
#include "views/widgets/NookTextField.h"

#include <QFontMetricsF>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <utility>

namespace {

constexpr qreal kColumnNeed = TimerWidget::kButtonWidth + TimerWidget::kGridSpacing; // 39
constexpr qreal kRowNeed = TimerWidget::kButtonHeight + TimerWidget::kGridSpacing; // 27
constexpr qreal kPresetCornerRadius = 7;
constexpr qreal kPresetFill = 0.075; // grey level
constexpr qreal kFieldFill = 0.06;
constexpr qreal kFieldPaddingY = 3;
constexpr qreal kFieldTextPt = 10.5;
constexpr qreal kPresetTextPt = 11;
constexpr qreal kLabelPt = 10.5;
constexpr qreal kClockPt = 15;
constexpr qreal kPlayPt = 12;
constexpr qreal kSmallControlPt = 11;

const QString kFieldPlaceholder = QStringLiteral("25 focus");

QFont fieldFont()
{
    return Typeface::text(kFieldTextPt, QFont::Medium);
}

qreal fieldHeight()
{
    // Padding is counted above and below the text; relayout() takes the same amount off again to
    // place the line edit inside the painted field.
    return std::ceil(QFontMetricsF(fieldFont()).height() + 2 * kFieldPaddingY);
}

QColor grey(qreal level)
{
    return QColor::fromRgbF(level, level, level);
}

// The view switch: a fade on a spring; under the render flag it lands at once.
void switchPane(QWidget *pane, bool in)
{
    NotchViewing::transition(pane, in, SlotPhase {1, 0, 0}, SlotPhaseEffect::Anchor::centre,
        [](Animator &animator, double target) { animator.springTo(target, TimerWidget::kSwitchSpring); });
}

} // namespace

// The presets' grid and the typed-duration field.
class TimerWidget::PresetPane : public QWidget
{
public:
    explicit PresetPane(TimerWidget &owner)
        : QWidget(&owner)
        , m_owner(owner)
    {
        setAttribute(Qt::WA_TranslucentBackground);
    }

    PresetPlan plan;
    QList<StyledButton *> buttons;
    QLineEdit *field = nullptr;
    // In the pane's own coordinates. Empty means the plan has no room for a field, and
    // paintEvent() then draws nothing.
    QRectF fieldRect;

    // Runs on each resize and when the preset setting changes. The plan has to be settled first,
    // because all the geometry below is derived from it; plan() returns at least one column, so
    // the divisions by plan.columns are defined even with no presets.
    void relayout()
    {
        const QSizeF available(width() - 2 * kPaddingX, height());
        // The qualified name is needed: inside this class the plan member hides the function.
        const PresetPlan next = TimerWidget::plan(TimerController::presets(), available);
        // Buttons are kept when the plan is unchanged, so an ordinary resize only moves them. The
        // empty check covers the first layout, when there is nothing to move yet.
        if (next != plan || buttons.isEmpty())
            rebuild(next);
        const qreal gridW = plan.columns * kButtonWidth + (plan.columns - 1) * kGridSpacing;
        const qreal gridH = plan.rows * kButtonHeight + (plan.rows - 1) * kGridSpacing;
        const qreal stackH = gridH + (plan.showsField ? kStackSpacing + fieldHeight() : 0);
        const qreal top = (height() - stackH) / 2;
        const qreal left = (width() - gridW) / 2;
        // Buttons fill the grid row by row: with three columns, button 4 lands in row 1, column 1,
        // which is 39 right of and 27 below the grid's top left corner.
        for (int i = 0; i < buttons.size(); ++i) {
            const int row = i / plan.columns;
            const int column = i % plan.columns;
            buttons[i]->setGeometry(
                QRectF(left + column * kColumnNeed, top + row * kRowNeed, kButtonWidth, kButtonHeight).toAlignedRect());
        }
        fieldRect = plan.showsField
            ? QRectF(kPaddingX, top + gridH + kStackSpacing, width() - 2 * kPaddingX, fieldHeight())
            : QRectF();
        // A field without room is hidden, not deleted, so its text is still there when the pane
        // grows again.
        if (field) {
            field->setVisible(plan.showsField);
            field->setGeometry(fieldRect.adjusted(0, kFieldPaddingY, 0, -kFieldPaddingY).toAlignedRect());
        }
        update();
    }

protected:
    void resizeEvent(QResizeEvent *) override { relayout(); }

    void paintEvent(QPaintEvent *) override
    {
        if (fieldRect.isEmpty())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(grey(kFieldFill));
        painter.drawPath(ContinuousShape::roundedRect(fieldRect, kPresetCornerRadius));
        if (!field) {
            // The render form: the placeholder in place of the field.
            painter.setFont(fieldFont());
            painter.setPen(Ink::faint());
            painter.drawText(fieldRect, Qt::AlignCenter | Qt::TextSingleLine, kFieldPlaceholder);
        }
    }

private:
    // Replaces the buttons but creates the field only once, so typing is not disturbed when the
    // grid changes. The old buttons are deleted at once, which leaves pointers obtained earlier
    // from presetButtons() dangling.
    void rebuild(const PresetPlan &next)
    {
        plan = next;
        qDeleteAll(buttons);
        buttons.clear();
        TimerController &timer = m_owner.m_timer;
        for (const double seconds : plan.stops) {
            const QString caption = TimerController::label(seconds);
            ButtonLabel label;
            label.text = caption;
            label.drawSize = QSizeF(kButtonWidth, kButtonHeight);
            label.draw = [caption](QPainter &painter, const QRectF &rect) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(grey(kPresetFill));
                painter.drawPath(ContinuousShape::roundedRect(rect, kPresetCornerRadius));
                painter.setFont(Typeface::text(kPresetTextPt, QFont::Bold));
                painter.setPen(Ink::primary());
                painter.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, caption);
            };
            auto *button = new StyledButton(label, std::make_unique<PlainPressStyle>(), this);
            button->setToolTip(QStringLiteral("Start a %1 timer").arg(caption));
            // Capturing the local reference by reference binds to the controller itself, so the
            // lambda does not depend on this function's stack frame.
            connect(button, &QAbstractButton::clicked, this, [&timer, seconds] { timer.start(seconds); });
            // A child added to a parent that is already visible stays hidden until it is shown
            // explicitly, as happens when the grid is rebuilt on screen.
            button->show();
            buttons << button;
        }
        if (!RenderMode::isActive && !field) {
            field = NookTextField::lineEdit(fieldFont(), Ink::primary(), kFieldPlaceholder, Ink::faint(), this);
            field->setAlignment(Qt::AlignCenter);
            field->setToolTip(TimerWidget::fieldHelp());
            // Restores what was typed before the pane was last swapped out. From here on
            // textChanged keeps m_custom in step, and submit() reads that copy rather than the
            // field.
            field->setText(m_owner.m_custom);
            connect(field, &QLineEdit::textChanged, this, [this](const QString &text) { m_owner.m_custom = text; });
            connect(field, &QLineEdit::returnPressed, this, [this] { m_owner.submit(); });
        }
    }

    TimerWidget &m_owner;
};

// A set timer: its name, the ring and the three controls.
class TimerWidget::RunningPane : public QWidget
{
public:
    explicit RunningPane(TimerWidget &owner)
        : QWidget(&owner)
        , m_owner(owner)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        TimerController &timer = owner.m_timer;
        playPause = control(ButtonLabel::ofSymbol(QStringLiteral("play.fill"), kPlayPt, Ink::primary()));
        connect(playPause, &QAbstractButton::clicked, this, [&timer] { timer.toggle(); });
        ButtonLabel plusOne = ButtonLabel::ofText(
            QStringLiteral("+1"), Typeface::digits(kSmallControlPt, QFont::Bold), Ink::secondary());
        extend = control(plusOne);
        extend->setToolTip(QStringLiteral("Add a minute"));
        connect(extend, &QAbstractButton::clicked, this, [&timer] { timer.extend(60); });
        stop = control(ButtonLabel::ofSymbol(QStringLiteral("xmark"), kSmallControlPt, Ink::secondary()));
        stop->setToolTip(QStringLiteral("Stop"));
        connect(stop, &QAbstractButton::clicked, this, [&timer] { timer.reset(); });
        playPause->setReplaceTransition(true);
    }

    StyledButton *playPause = nullptr;
    StyledButton *extend = nullptr;
    StyledButton *stop = nullptr;
    QRectF ringRect;
    QRectF labelRect;

    // Brings the controls in line with the timer. At zero the play button is dimmed and disabled,
    // while extend and stop stay usable. The layout is redone here as well, because a name
    // appearing or vanishing changes the height of the stack.
    void refresh()
    {
        const TimerController &timer = m_owner.m_timer;
        const bool finished = timer.remaining() == 0;
        const QString symbol = timer.isRunning() ? QStringLiteral("pause.fill") : QStringLiteral("play.fill");
        playPause->setLabel(ButtonLabel::ofSymbol(symbol, kPlayPt, Ink::primary(finished ? kDisabledOpacity : 1)));
        playPause->setEnabled(!finished);
        playPause->setToolTip(timer.isRunning() ? QStringLiteral("Pause") : QStringLiteral("Resume"));
        relayout();
        update();
    }

    // Centres the stack of name, ring and control row vertically. Without a name both its height
    // and the gap after it drop out, so the ring and controls stay centred instead of leaving a
    // blank line.
    void relayout()
    {
        const bool named = m_owner.m_timer.label().has_value();
        const qreal labelH = QFontMetricsF(labelFont()).height();
        const qreal stackH = (named ? labelH + kStackSpacing : 0) + kRingSide + kStackSpacing + kControlSize;
        qreal y = (height() - stackH) / 2;
        labelRect = named ? QRectF(kPaddingX, y, width() - 2 * kPaddingX, labelH) : QRectF();
        if (named)
            y += labelH + kStackSpacing;
        ringRect = QRectF((width() - kRingSide) / 2, y, kRingSide, kRingSide);
        y += kRingSide + kStackSpacing;
        const qreal rowW = 3 * kControlSize + 2 * kControlSpacing;
        qreal x = (width() - rowW) / 2;
        for (StyledButton *button : {playPause, extend, stop}) {
            button->setGeometry(QRectF(x, y, kControlSize, kControlSize).toAlignedRect());
            x += kControlSize + kControlSpacing;
        }
    }

protected:
    void resizeEvent(QResizeEvent *) override { relayout(); }

    void paintEvent(QPaintEvent *) override
    {
        const TimerController &timer = m_owner.m_timer;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        if (timer.label()) {
            painter.setFont(labelFont());
            painter.setPen(Ink::secondary());
            const QString name
                = QFontMetricsF(labelFont()).elidedText(*timer.label(), Qt::ElideRight, labelRect.width());
            painter.drawText(labelRect, Qt::AlignCenter | Qt::TextSingleLine, name);
        }
        // The stroke is centred on the circle, so the track sits inside the 60-point frame.
        const QRectF circle = ringRect.adjusted(kRingStroke / 2, kRingStroke / 2, -kRingStroke / 2, -kRingStroke / 2);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(Ink::groove(), kRingStroke, Qt::SolidLine, Qt::FlatCap));
        painter.drawEllipse(circle);
        // The clamp keeps the sweep between nothing and one full turn, whatever value the
        // animation passes through.
        const qreal fraction = qBound(0.0, m_owner.arcFraction(), 1.0);
        if (fraction > 0) {
            QPainterPath arc;
            // From the top, clockwise; it shrinks back towards the top as time runs out.
            arc.arcMoveTo(circle, 90);
            // Qt measures angles anticlockwise from three o'clock, so 90 is the top and a negative
            // sweep runs clockwise. A fraction of 0.25 sweeps -90 degrees and ends at three
            // o'clock.
            arc.arcTo(circle, 90, -360 * fraction);
            painter.setPen(QPen(m_owner.ringTint(), kRingStroke, Qt::SolidLine, Qt::RoundCap));
            painter.drawPath(arc);
        }
        painter.setFont(Typeface::digits(kClockPt, QFont::DemiBold));
        painter.setPen(timer.remaining() == 0 ? Ink::overdue() : Ink::primary());
        painter.drawText(ringRect, Qt::AlignCenter | Qt::TextSingleLine, TimerController::clock(timer.remaining()));
    }

private:
    static QFont labelFont() { return Typeface::text(kLabelPt, QFont::DemiBold); }

    StyledButton *control(const ButtonLabel &label)
    {
        auto *button
            = new StyledButton(label, std::make_unique<NotchIconButtonStyle>(kControlSize, kControlPressScale), this);
        // relayout() passes a rectangle rounded outwards, which can be a pixel too large when x or
        // y is fractional. The fixed size makes Qt clamp it, so the buttons stay square.
        button->setFixedSize(int(kControlSize), int(kControlSize));
        return button;
    }

    TimerWidget &m_owner;
};

const QString &TimerWidget::fieldHelp()
{
    static const QString text = QStringLiteral(
        "Minutes by default. \"90s\", \"1:30\" and \"2h\" work too; anything else becomes the timer's name.");
    return text;
}

// Works out the grid from the space alone, without touching any widget. With five presets and
// width for three columns, two rows are needed. A height of 110 gives four rows, so the field
// shows and two rows remain for all five; 100 gives three, so the presets stay and the field goes;
// 50 gives one, and only the first three presets are kept.
TimerWidget::PresetPlan TimerWidget::plan(const QList<double> &presets, QSizeF available)
{
    const qsizetype n = presets.size();
    PresetPlan plan;
    // The last column needs no gap after it, so one spacing is added to the width before dividing:
    // three columns need 117 less one spacing.
    const int fit = int(std::floor((available.width() + kGridSpacing) / kColumnNeed));
    plan.columns = qMin(qMax(fit, 1), n > 4 ? 3 : 2);
    // Rounds up, so a partly filled last row counts: five presets in three columns give (5 + 2) /
    // 3 = 2.
    const int needed = int((n + plan.columns - 1) / plan.columns);
    int avail = qMax(int(std::floor(available.height() / kRowNeed)), 1);
    plan.showsField = avail >= needed + 2;
    if (plan.showsField)
        avail -= 2; // two row heights for the field
    const int shownRows = qMin(avail, needed);
    plan.stops = presets.mid(0, qsizetype(plan.columns) * shownRows);
    // Never below one, even with no presets, so that the grid height computed from it does not go
    // negative.
    plan.rows = qMax(shownRows, 1);
    return plan;
}

TimerWidget::TimerWidget(NotchViewModel &, QWidget *parent)
    : QWidget(parent)
    , m_timer(TimerController::shared())
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // refresh() does not stop the arc when it swaps the running pane out, so a frame can arrive
    // with no pane to repaint.
    m_arc.setOnFrame([this] {
        if (m_running)
            m_running->update();
    });
    // The braced list deduces a single type, so these signals must share one signature; a signal
    // with other parameters needs its own connect.
    for (auto signal : {&TimerController::totalChanged, &TimerController::remainingChanged,
             &TimerController::isRunningChanged, &TimerController::labelChanged})
        connect(&m_timer, signal, this, &TimerWidget::refresh);
    // Nothing needs doing while a timer is shown: the next preset pane reads the presets afresh
    // when it is laid out.
    connect(&Settings::shared(), &Settings::changed, this, [this](Settings::Option option) {
        if (option == Settings::Option::timerPresets && m_presets)
            m_presets->relayout();
    });
    refresh();
}

TimerWidget::~TimerWidget() = default;

bool TimerWidget::showsTimer() const
{
    // The total decides, not the remaining time, so a timer that has reached zero keeps its ring
    // and controls for as long as its total is set.
    return m_timer.total() > 0;
}

QColor TimerWidget::ringTint() const
{
    // Tested before isRunning(), so the overdue colour wins at zero whether or not the timer still
    // counts as running.
    if (m_timer.remaining() == 0)
        return Ink::overdue();
    if (m_timer.isRunning())
        return Ink::accent();
    return Ink::secondary();
}

// Safe to call repeatedly, since a pane is built only when the wanted one is absent. Afterwards
// exactly one of m_presets and m_running is set. The outgoing pointer is cleared before its fade
// starts, so the accessors and resizeEvent() no longer see that pane.
void TimerWidget::refresh()
{
    const bool timer = showsTimer();
    // True only for the call from the constructor, where the initial pane appears without a fade.
    const bool first = !m_presets && !m_running;
    if (timer && !m_running) {
        if (m_presets)
            switchPane(std::exchange(m_presets, nullptr), false);
        m_running = new RunningPane(*this);
        m_running->setGeometry(rect());
        m_running->show();
        if (!first)
            switchPane(m_running, true);
        // A negative target marks an arc with no earlier position, which makes the test below jump
        // instead of animating from the previous timer's value.
        m_arcTarget = -1;
    } else if (!timer && !m_presets) {
        if (m_running)
            switchPane(std::exchange(m_running, nullptr), false);
        m_presets = new PresetPane(*this);
        m_presets->setGeometry(rect());
        m_presets->show();
        if (!first)
            switchPane(m_presets, true);
    }
    if (m_running) {
        // Each second counted down moves the arc linearly over the ticker's interval; time
        // added (a start sets total before remaining, an extension) shows at once, so a new
        // timer's arc starts full instead of filling up.
        const double target = m_timer.total() > 0 ? m_timer.remaining() / m_timer.total() : 0;
        // With a total of 60, going from 30 to 29 seconds moves the arc from 0.5 to about 0.483.
        // An equal target matches neither branch, so a refresh caused by a new name or a pause
        // does not restart the step in progress.
        if (m_arcTarget < 0 || target > m_arcTarget)
            m_arc.jumpTo(target);
        else if (target < m_arcTarget)
            m_arc.curveTo(
                target, [](double t) { return t; }, kRingStepMs);
        m_arcTarget = target;
        m_running->refresh();
    }
}

void TimerWidget::resizeEvent(QResizeEvent *)
{
    for (QWidget *pane : {static_cast<QWidget *>(m_presets.data()), static_cast<QWidget *>(m_running.data())}) {
        if (pane)
            pane->setGeometry(rect());
    }
}

void TimerWidget::submit()
{
    if (!m_presets || !m_presets->field)
        return;
    // No duration in it: nothing happens and the text stays.
    const auto parsed = TimerController::parse(m_custom);
    if (!parsed)
        return;
    // The text has to be cleared before start(): the controller's signals lead to refresh(), which
    // swaps this pane out and sets m_presets to null.
    m_custom.clear();
    if (m_presets->field)
        m_presets->field->clear();
    m_timer.start(parsed->duration, parsed->label);
}

TimerWidget::PresetPlan TimerWidget::currentPlan() const
{
    return m_presets ? m_presets->plan : PresetPlan {};
}

QList<StyledButton *> TimerWidget::presetButtons() const
{
    return m_presets ? m_presets->buttons : QList<StyledButton *> {};
}

QLineEdit *TimerWidget::field() const
{
    // Null while a timer is shown and under the render flag. Otherwise the field exists even when
    // the plan hides it, so a non-null result does not mean it is visible.
    return m_presets ? m_presets->field : nullptr;
}

QRectF TimerWidget::fieldRect() const
{
    // Panes keep their rectangles in their own coordinates; adding the pane's position converts
    // them to this widget's. ringRect() does the same.
    return m_presets ? m_presets->fieldRect.translated(m_presets->pos()) : QRectF();
}

QRectF TimerWidget::ringRect() const
{
    return m_running ? m_running->ringRect.translated(m_running->pos()) : QRectF();
}

StyledButton *TimerWidget::playPauseButton() const
{
    return m_running ? m_running->playPause : nullptr;
}

StyledButton *TimerWidget::extendButton() const
{
    return m_running ? m_running->extend : nullptr;
}

StyledButton *TimerWidget::stopButton() const
{
    return m_running ? m_running->stop : nullptr;
}
