// The permissions checklist drawn inside the opened notch: every permission with its icon,
// name, purpose and live status, one small action per row, and a footer with the granted
// count and the host's button. Nothing is asked of the system until a row's button is pressed.
// PeekPillButtonStyle is the capsule style of the row actions.
#pragma once

#include "views/kit/Animator.h"
#include "views/kit/ButtonStyle.h"

#include <QWidget>
#include <functional>
#include <optional>

class PermissionCenter;
// Declared, not included: see OnboardingFlow.h.
enum class Permission;
class QVBoxLayout;
class RollingText;
class StyledButton;

class PeekPillButtonStyle : public ButtonStyle
{
public:
    static constexpr qreal kFontSize = 10.5;
    static constexpr qreal kPaddingH = 9;
    static constexpr qreal kPaddingV = 4;
    static constexpr qreal kPressedOpacity = 0.75;
    static constexpr qreal kPressedScale = 0.95;
    static constexpr Spring kPressSpring {0.22, 0.7};
    static constexpr qint64 kHoverFadeMs = 140;

    explicit PeekPillButtonStyle(bool filled);

    QSizeF sizeFor(const ButtonLabel &label) const override;
    void paint(QPainter &painter, const QRectF &rect, const ButtonLabel &label, const ButtonState &state) override;
    void hoveringChanged(bool hovering) override;
    void pressedChanged(bool pressed) override;

    bool isFilled() const { return m_filled; }
    // The capsule's fill for a hover progress (0 resting, 1 hovered).
    QColor fill(qreal hover) const;

private:
    bool m_filled;
    Animator m_hover {0};
    Animator m_press {0};
};

class NotchPermissionsList : public QWidget
{
    Q_OBJECT

public:
    static constexpr qreal kListHeightPt = 218;

    NotchPermissionsList(QList<Permission> recommended, std::optional<std::function<void()>> onBack,
        const QString &doneTitle, std::function<void()> onDone, PermissionCenter &center, QWidget *parent = nullptr);

    // The offered permissions that `recommended` leaves out, in their own order.
    static QList<Permission> rest(const QList<Permission> &recommended);
    // "3 of 9 granted": only offered permissions count.
    QString countText() const;
    // Each row in order: its title and what its control shows ("Granted", "Allow", …), and
    // the sentence shown in place of its purpose when there is one.
    QStringList rowSummaries() const;
    QStringList sectionLabels() const;
    StyledButton *backButton() const { return m_back; }
    StyledButton *doneButton() const { return m_done; }
    // The button of the row for `permission` (the first such row); nullptr when it shows none.
    StyledButton *rowButton(Permission permission) const;

private:
    void refresh();
    void addCard(QVBoxLayout *sections, const QList<Permission> &permissions, qreal width);

    PermissionCenter &m_center;
    // Every row, in order; rows are made once and follow their statuses.
    QList<QWidget *> m_rows;
    StyledButton *m_back = nullptr;
    StyledButton *m_done = nullptr;
    RollingText *m_count = nullptr;
    QWidget *m_content = nullptr;
};
