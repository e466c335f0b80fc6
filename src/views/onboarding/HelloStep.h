// The tour's first screen: the handwritten "hello", a welcome line, and "Begin". The text and
// the button wait 2.9 s (while the word is written), then rise into place.
#pragma once

#include "core/TaskSlot.h"
#include "views/kit/Animator.h"

#include <QWidget>

class NotchViewModel;
class StyledButton;

class HelloStep : public QWidget
{
    Q_OBJECT

public:
    static constexpr qint64 kRevealDelayMs = 2900;
    static constexpr Spring kTextSpring {0.4, 1.0};
    static constexpr Spring kButtonSpring {0.42, 1.0};
    static constexpr qint64 kButtonDelayMs = 120;
    static constexpr qreal kMarkWidthPt = 176;
    static constexpr qreal kMarkHeightPt = 72.21164683782092;

    explicit HelloStep(NotchViewModel &vm, QWidget *parent = nullptr);

    bool isRevealed() const { return m_revealed; }
    StyledButton *beginButton() const { return m_begin; }
    // The hello mark: the animation player, or the drawn word.
    QWidget *mark() const { return m_mark; }
    qreal textOpacity() const { return m_text.value(); }
    qreal buttonOpacity() const { return m_button.value(); }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void reveal();
    void place();

    bool m_revealed;
    QWidget *m_mark;
    StyledButton *m_begin;
    Animator m_text;
    Animator m_button;
    TaskSlot m_revealTask;
};
