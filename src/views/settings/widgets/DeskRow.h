// One widget of the Desk: grip, icon tile, title, width stepper and a remove button, 34 pt
// tall. The width is read from and written to the settings; removing switches it off. However
// narrow the row, the stepper and the button keep their room: the title's end gives way. The
// row is a Tab stop of its own, before its controls: Space or Return there chooses it, as a
// click does, and Alt+Up or Alt+Down moves it along the Desk.
#pragma once

#include "core/NookSection.h"
#include "views/kit/Animator.h"

#include <QWidget>

class CellStepper;
class KitLabel;
class StyledButton;

class DeskRow : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kHeightPt = 34;
    static constexpr qreal kGripWidthPt = 12;
    static constexpr qreal kIdleGripOpacity = 0.35;
    static constexpr qint64 kHoverFadeMs = 130;

    explicit DeskRow(NookSection section, QWidget *parent = nullptr);

    NookSection section() const { return m_section; }
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    // A separator along the bottom edge, from the leading edge (list rows but the last).
    void setSeparator(bool shown);
    bool isHovering() const { return m_hovering; }

    CellStepper *stepper() const { return m_stepper; }
    StyledButton *removeButton() const { return m_remove; }
    KitLabel *titleLabel() const { return m_title; }

    // The grip's trailing edge is this far from the icon tile (the row's spacing): the grip
    // stands in a column of its own.
    static constexpr qreal kGripGapPt = 10;

Q_SIGNALS:
    // Space or Return while the row has the keyboard focus.
    void chosen(NookSection section);
    // Alt+Up (-1) or Alt+Down (+1) while the row has the keyboard focus.
    void moveAsked(NookSection section, int places);

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void setHovering(bool hovering);
    void refreshRemove();

    NookSection m_section;
    bool m_selected = false;
    bool m_separator = false;
    bool m_hovering = false;
    Animator m_hover;
    KitLabel *m_title;
    CellStepper *m_stepper;
    StyledButton *m_remove;
};
