/*
 * Lays out a fixed-width question from a title, a message and an action word, paints its ground
 * and turns the buttons into the dialog's result. The constructor that takes only a parent passes
 * the reset wording to the general one, which builds everything. Cancel rejects and the action
 * button accepts, and a plain Return or Enter ends in a click on one of them, so pointer and
 * keyboard answers take the same route.
 */
#include "views/settings/ResetConfirmation.h"

#include "views/kit/KitLabel.h"
#include "views/kit/Skin.h"
#include "views/kit/StyledButton.h"
#include "views/kit/Typeface.h"
#include "views/settings/PaneBuilding.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace {

constexpr int kWidthPt = 360;
constexpr int kPaddingPt = 20;

} // namespace

const QString ResetConfirmation::kTitle = QStringLiteral("Reset all settings?");
const QString ResetConfirmation::kMessage
    = QStringLiteral("Every preference goes back to how it shipped. Your pinned Shortcuts and widget arrangement are "
                     "cleared. Files in the Tray and your to-dos are kept.");

ResetConfirmation::ResetConfirmation(QWidget *parent)
    : ResetConfirmation(kTitle, kMessage, QStringLiteral("Reset"), parent)
{
}

ResetConfirmation::ResetConfirmation(
    const QString &title, const QString &message, const QString &action, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(title);
    setWindowModality(Qt::WindowModal);
    setFixedWidth(kWidthPt);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(kPaddingPt, kPaddingPt, kPaddingPt, kPaddingPt);
    layout->setSpacing(8);
    layout->addWidget(new KitLabel(title, Typeface::text(14, QFont::Bold), Skin::label(), KitLabel::Wrap::Yes));
    layout->addWidget(new KitLabel(message, Typeface::text(12), Skin::secondaryLabel(), KitLabel::Wrap::Yes));
    layout->addSpacing(10);
    m_cancel = PaneBuilding::quietButton(QStringLiteral("Cancel"), Skin::label());
    m_reset = PaneBuilding::filledButton(action, Skin::destructive());
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_reset);
    layout->addLayout(buttons);
    connect(m_cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(m_reset, &QAbstractButton::clicked, this, &QDialog::accept);
}

void ResetConfirmation::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Skin::ground());
    // Painted after the ground, which would otherwise cover this one-pixel line along the top
    // edge.
    painter.fillRect(QRect(0, 0, width(), 1), Skin::border());
}

void ResetConfirmation::keyPressEvent(QKeyEvent *event)
{
    const bool answer = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Enter on the number pad arrives with KeypadModifier set, so that bit is masked out before
    // the test. Ctrl+Return still counts as modified and is left to QDialog, as is Escape, which
    // rejects.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (!answer || modifiers != Qt::NoModifier) {
        QDialog::keyPressEvent(event);
        return;
    }
    (focusWidget() == m_reset ? m_reset : m_cancel)->click();
}
