// The Nook's timer tab: with no timer set, a grid of preset durations fitted to the space and,
// when there is room, a field for a typed duration and name; with one set, its name, a ring
// with the time left and play/pause, "+1" and stop.
#pragma once

#include "views/kit/Animator.h"

#include <QList>
#include <QPointer>
#include <QSizeF>
#include <QWidget>

class NotchViewModel;
class QLineEdit;
class StyledButton;
class TimerController;

class TimerWidget : public QWidget
{
    Q_OBJECT

public:
    // How the presets fit a size.
    struct PresetPlan
    {
        QList<double> stops; // the presets shown, in order
        int columns = 1;
        int rows = 1;
        bool showsField = false;
        bool operator==(const PresetPlan &) const = default;
    };

    static constexpr qreal kButtonWidth = 34;
    static constexpr qreal kButtonHeight = 22;
    static constexpr qreal kGridSpacing = 5;
    static constexpr qreal kStackSpacing = 6;
    static constexpr qreal kPaddingX = 6;
    static constexpr qreal kRingSide = 60;
    static constexpr qreal kRingStroke = 4;
    static constexpr qreal kControlSize = 24;
    static constexpr qreal kControlPressScale = 0.86;
    static constexpr qreal kControlSpacing = 6;
    static constexpr qreal kDisabledOpacity = 0.35;
    static constexpr qint64 kRingStepMs = 250;
    static constexpr Spring kSwitchSpring {0.3, 0.85};

    static const QString &fieldHelp();

    // Pure: the grid for `presets` (seconds) in `available` points (inside the padding).
    static PresetPlan plan(const QList<double> &presets, QSizeF available);

    explicit TimerWidget(NotchViewModel &vm, QWidget *parent = nullptr);
    ~TimerWidget() override;

    // Which view shows: the timer's (a timer is set) or the presets'.
    bool showsTimer() const;
    // What is drawn now, for tests.
    PresetPlan currentPlan() const;
    QList<StyledButton *> presetButtons() const;
    QLineEdit *field() const;
    // In this widget's coordinates; empty when not shown.
    QRectF fieldRect() const;
    QRectF ringRect() const;
    StyledButton *playPauseButton() const;
    StyledButton *extendButton() const;
    StyledButton *stopButton() const;
    // The arc's drawn fraction (animated towards remaining / total).
    qreal arcFraction() const { return m_arc.value(); }
    // The field's submit step.
    void submit();

    // The ring's colour: overdue at zero, the accent while running, grey while paused.
    QColor ringTint() const;

    class PresetPane;
    class RunningPane;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();

    TimerController &m_timer;
    // One of the two is shown; switching builds the other and lets the old one go.
    QPointer<PresetPane> m_presets;
    QPointer<RunningPane> m_running;
    // The field's text outlives the preset view.
    QString m_custom;
    double m_arcTarget = -1;
    Animator m_arc {0};
};
