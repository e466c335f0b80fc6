/*
 * Lays out one section's controls in a row and ties them to the shared settings. A stepper press
 * writes the width there, and the settings callback reads the stored width back into the stepper;
 * the remove button switches the section off in the same store. Choosing and moving take another
 * path: the key handler only emits chosen and moveAsked, and the owner acts on them. One animator,
 * m_hover, drives both the grip's opacity in paintEvent and the remove button's colour in
 * refreshRemove.
 */
#include "views/settings/widgets/DeskRow.h"

#include "services/Haptics.h"
#include "services/Settings.h"
#include "views/kit/ElidedLine.h"
#include "views/kit/FocusRing.h"
#include "views/kit/KitLabel.h"
#include "views/kit/PlainPressStyle.h"
#include "views/kit/Skin.h"
#include "views/kit/StyledButton.h"
#include "views/kit/Symbol.h"
#include "views/kit/Typeface.h"
#include "views/settings/PaneBuilding.h"
#include "views/settings/widgets/CellStepper.h"
#include "views/settings/widgets/SectionIcon.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>

namespace {

constexpr qreal kGripSymbolPt = 10;
constexpr qreal kRemoveSymbolPt = 13;
constexpr qreal kFocusRadiusPt = 6;
const QColor kRemoveHoverColour = QColor::fromRgbF(1.0, 0.42, 0.38);

// The row's title, which gives up its end ("…") before the stepper or the remove button loses
// any room: it asks for its whole text but makes do with none.
class RowTitle final : public KitLabel
{
public:
    explicit RowTitle(const QString &text)
        : KitLabel(text, Typeface::text(13), Skin::label())
    {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

    QSize minimumSizeHint() const override { return QSize(0, KitLabel::minimumSizeHint().height()); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Painted by hand but with the label's own font and palette, so the weight set by
        // DeskRow::setSelected shows here without further wiring.
        QPainter painter(this);
        painter.setFont(font());
        painter.setPen(palette().color(QPalette::WindowText));
        drawElidedLine(painter, QRectF(contentsRect()), Qt::AlignLeft | Qt::AlignVCenter, text());
    }
};

} // namespace

DeskRow::DeskRow(NookSection section, QWidget *parent)
    : QWidget(parent)
    , m_section(section)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);
    FocusRing::drawsItself(*this);
    setAccessibleName(section.title());
    setAccessibleDescription(QStringLiteral("Space chooses it; Alt+Up and Alt+Down move it"));
    setFixedHeight(kHeightPt);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    // The grip is painted in a column of its own; a spacer takes no layout spacing after it,
    // so the gap to the icon tile is part of it.
    layout->addSpacing(int(kGripWidthPt + kGripGapPt));
    // The tile starts at x = 22, which is 12 for the grip and 10 for the gap. paintEvent centres
    // the grip in the first 12, so the two have to change together.
    layout->addWidget(new SectionIcon(section, SectionIcon::kSmall));
    m_title = new RowTitle(section.title());
    layout->addWidget(m_title);
    layout->addStretch(1); // at least the row's spacing wide
    m_stepper = new CellStepper(section.minimumCells(), section.maximumCells());
    layout->addWidget(m_stepper);
    m_remove = new StyledButton(
        ButtonLabel::ofSymbol(QStringLiteral("minus.circle.fill"), kRemoveSymbolPt, Skin::tertiaryLabel()),
        std::make_unique<PlainPressStyle>());
    const QString removeText = QStringLiteral("Remove %1 from the Desk").arg(section.title());
    m_remove->setToolTip(removeText);
    m_remove->setAccessibleName(removeText);
    layout->addWidget(m_remove);

    // The lambdas capture this reference by reference, which binds the shared object and not the
    // local name, so they stay valid after the constructor returns as long as that object lives.
    Settings &settings = Settings::shared();
    connect(
        m_stepper, &CellStepper::stepped, this, [section, &settings](int cells) { settings.setCells(cells, section); });
    connect(m_remove, &QAbstractButton::clicked, this, [section, &settings] {
        settings.setEnabled(false, section);
        Haptics::alignment();
    });
    // The stepper shows what was stored (clamped by the store), whatever wrote it.
    PaneBuilding::onSettingsChange(this, [this, section, &settings] { m_stepper->setValue(settings.cells(section)); });
    // A frame of the fade changes two things: the remove button needs a new label in the new
    // colour, while the grip only needs the row repainted.
    m_hover.setOnFrame([this] {
        refreshRemove();
        update();
    });
}

void DeskRow::setSelected(bool selected)
{
    m_selected = selected;
    // The row itself shows selection only by the title's weight; the tint behind it comes from
    // DeskList's item style.
    m_title->setFont(Typeface::text(13, selected ? QFont::DemiBold : QFont::Normal));
}

void DeskRow::setSeparator(bool shown)
{
    m_separator = shown;
    update();
}

void DeskRow::enterEvent(QEnterEvent *event)
{
    // Qt sends the row no leave event when the pointer moves onto one of its child controls, so
    // the hover holds across the whole row.
    setHovering(true);
    QWidget::enterEvent(event);
}

void DeskRow::leaveEvent(QEvent *event)
{
    setHovering(false);
    QWidget::leaveEvent(event);
}

void DeskRow::keyPressEvent(QKeyEvent *event)
{
    // Alt with an arrow moves the row a place up or down the Desk.
    if (event->modifiers() == Qt::AltModifier && (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)) {
        // Asked for at the ends of the Desk too: DeskList ignores a move that would go past either
        // one.
        Q_EMIT moveAsked(m_section, event->key() == Qt::Key_Up ? -1 : 1);
        return;
    }
    const bool choose = event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter
        || event->key() == Qt::Key_Select;
    // The keypad's Enter carries KeypadModifier, so that flag is masked out before the test. With
    // another modifier held, the key goes to QWidget, which leaves it for the parent.
    if (!choose || (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
        QWidget::keyPressEvent(event);
        return;
    }
    Q_EMIT chosen(m_section);
}

void DeskRow::focusInEvent(QFocusEvent *event)
{
    // The focus ring is drawn by paintEvent, so both gaining and losing the focus have to ask for
    // a repaint.
    QWidget::focusInEvent(event);
    update();
}

void DeskRow::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update();
}

void DeskRow::setHovering(bool hovering)
{
    // A repeated call with the same state must not start the fade again.
    if (hovering == m_hovering)
        return;
    m_hovering = hovering;
    m_hover.easeTo(hovering ? 1 : 0, Animator::easeOut(), kHoverFadeMs);
}

void DeskRow::refreshRemove()
{
    // m_hover follows the whole row, so the button takes its colour before the pointer reaches it.
    const QColor colour = Animator::mix(Skin::tertiaryLabel(), kRemoveHoverColour, m_hover.value());
    m_remove->setLabel(ButtonLabel::ofSymbol(QStringLiteral("minus.circle.fill"), kRemoveSymbolPt, colour));
}

void DeskRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = Symbol::side(kGripSymbolPt);
    // Runs from 0.35 at idle to 1 under the pointer; halfway it is 0.35 + 0.65 * 0.5 = 0.675. The
    // opacity is set back to 1 below so the separator and the ring aren't dimmed.
    painter.setOpacity(kIdleGripOpacity + (1 - kIdleGripOpacity) * m_hover.value());
    Symbol::paint(painter, QStringLiteral("line.3.horizontal"),
        QRectF((kGripWidthPt - side) / 2, (height() - side) / 2, side, side), kGripSymbolPt, Skin::tertiaryLabel());
    painter.setOpacity(1);
    if (m_separator)
        painter.fillRect(QRectF(0, height() - 1, width(), 1), Skin::divider());
    if (FocusRing::isShown(*this))
        FocusRing::paint(painter, FocusRing::around(QRectF(rect()), kFocusRadiusPt));
}
