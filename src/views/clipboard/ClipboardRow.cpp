/*
 * Shows one clipboard entry as a pin button, an elided preview and, while hovered, a remove
 * button. parts() states what each piece wants, placed() fits the pieces to the current width, and
 * both layoutButtons() and textRect() read that result, so buttons and text agree. Hover changes
 * from tracking, events and the context menu all pass through setHovering(), which lays out again
 * and starts the fade that paintEvent() reads. Copying, pinning and removing are left to the
 * controller.
 */
#include "views/clipboard/ClipboardRow.h"

#include "core/Graphemes.h"
#include "core/IcuFormat.h"
#include "core/WallClock.h"
#include "services/ClipboardController.h"
#include "views/kit/ElidedLine.h"
#include "views/kit/HoverTracking.h"
#include "views/kit/Ink.h"
#include "views/kit/NookMenu.h"
#include "views/kit/PlainPressStyle.h"
#include "views/kit/RowLayout.h"
#include "views/kit/StyledButton.h"
#include "views/kit/Symbol.h"
#include "views/kit/Typeface.h"

#include <QContextMenuEvent>
#include <QCursor>
#include <QPointer>
#include <QToolTip>
#include <QFontMetricsF>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

QColor rowText()
{
    return Ink::glass ? Ink::primary() : QColor(Qt::white);
}

QColor tertiary()
{
    return Ink::glass ? Ink::primary(0.3) : Ink::faint();
}

ButtonLabel pinLabel(bool pinned)
{
    const qreal pointSize = ClipboardRow::kPinSizePt;
    const QString symbol = pinned ? QStringLiteral("pin.fill") : QStringLiteral("doc.plaintext");
    const QColor color = pinned ? Ink::accent() : tertiary();
    ButtonLabel label;
    label.symbol = symbol;
    label.drawSize = QSizeF(Symbol::side(pointSize), Symbol::side(pointSize));
    // Captures by value, since the label keeps this function after the locals here are gone.
    label.draw = [=](QPainter &painter, const QRectF &rect) {
        painter.save();
        // A pinned entry's pin leans 45 degrees.
        if (pinned) {
            // Moving the origin to the centre and back makes the pin turn in place instead of
            // swinging round the painter's origin.
            painter.translate(rect.center());
            painter.rotate(45);
            painter.translate(-rect.center());
        }
        Symbol::paint(painter, symbol, rect, pointSize, color);
        painter.restore();
    };
    return label;
}

// Pins or unpins; a pin refused (too many pinned) is said where it was asked for: at the
// row's pin, or at the pointer when the row's menu asked.
void pin(ClipboardController *clipboard, const ClipboardEntry &entry, QWidget *at)
{
    // Toggling can change the history and so replace the rows. The guarded pointer turns null if
    // the button is destroyed, and the message then goes to the pointer's position.
    const QPointer<QWidget> button(at);
    const QMetaObject::Connection told
        = QObject::connect(clipboard, &ClipboardController::pinRefused, [button](const QString &why) {
              if (button)
                  QToolTip::showText(button->mapToGlobal(QPoint(0, button->height())), why, button);
              else
                  QToolTip::showText(QCursor::pos(), why);
          });
    // The connection lasts only for this call, so only a refusal emitted during it is shown.
    // Without the disconnect, each use would leave another handler behind and later refusals would
    // be told several times.
    clipboard->togglePin(entry);
    QObject::disconnect(told);
}

} // namespace

ClipboardRow::ClipboardRow(const ClipboardEntry &entry, ClipboardController &clipboard, QWidget *parent)
    : QWidget(parent)
    , m_entry(entry)
    , m_clipboard(clipboard)
{
    setAttribute(Qt::WA_Hover);
    // The preview and its widths are measured once, because parts() needs them for every layout
    // and every paint.
    m_preview = entry.preview(kPreviewLength);
    const QFontMetricsF metrics(Typeface::text(kTextSizePt, QFont::Medium));
    m_previewWidth = metrics.horizontalAdvance(m_preview);
    m_previewLeast = RowLayout::leastTextWidth(metrics, m_preview);
    m_pin = new StyledButton(pinLabel(entry.pinned), std::make_unique<PlainPressStyle>(), this);
    m_pin->setToolTip(entry.pinned ? QStringLiteral("Unpin") : QStringLiteral("Pin so it is never dropped"));
    connect(m_pin, &QAbstractButton::clicked, this, [this] { pin(&m_clipboard, m_entry, m_pin); });
    m_remove = new StyledButton(ButtonLabel::ofSymbol(QStringLiteral("xmark.circle.fill"), kRemoveSizePt, tertiary()),
        std::make_unique<PlainPressStyle>(), this);
    // Stays hidden until layoutButtons() finds room for it on a hovered row.
    m_remove->hide();
    connect(m_remove, &QAbstractButton::clicked, this, [this] { m_clipboard.remove(m_entry); });
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Must follow the creation of the pin button, because sizeHint() goes through parts(), which
    // asks that button for its size.
    setFixedHeight(sizeHint().height());
    // Rows are made anew, and so land under a still pointer, each time the history changes.
    HoverTracking::follow(*this, [this](bool hovering) { setHovering(hovering); });
    // Each animation frame only asks for a repaint; the fade's value is read while painting.
    m_hover.setOnFrame([this] { update(); });
}

QSize ClipboardRow::sizeHint() const
{
    const qreal line
        = std::max(QFontMetricsF(Typeface::text(kTextSizePt, QFont::Medium)).height(), Symbol::side(kRemoveSizePt));
    const QList<RowLayout::Part> wanted = parts();
    // Spacing falls between parts, so there is one less than there are parts: one gap for pin and
    // text, two once the remove button joins. Sizes are rounded up so that no fraction of a point
    // is cut off.
    qreal natural = 2 * kPaddingHPt + kSpacingPt * (wanted.size() - 1);
    for (const RowLayout::Part &part : wanted)
        natural += part.natural + part.gapAfter;
    return QSize(int(std::ceil(natural)), int(std::ceil(line + 2 * kPaddingVPt)));
}

QSize ClipboardRow::minimumSizeHint() const
{
    // A minimum width of zero lets the row become narrower than its content; parts() then decides
    // what gives way.
    return QSize(0, sizeHint().height());
}

QList<RowLayout::Part> ClipboardRow::parts() const
{
    // Pin, the text, and while hovered the remove button at the end; in a narrow row the
    // remove button goes first, then the pin, before the text is cut below a few letters,
    // except on a hovered row, whose text is cut first.
    const qreal pin = m_pin->sizeHint().width();
    // While hovered the text gives way to the remove button, however long it is.
    QList<RowLayout::Part> wanted {{pin, pin, kPinImportance, false, 0},
        {m_previewWidth, m_hovering ? 0 : m_previewLeast, 0, true, kSpacerMinPt}};
    if (m_hovering) {
        const qreal remove = m_remove->sizeHint().width();
        wanted << RowLayout::Part {remove, remove, kRemoveImportance, false, 0};
    }
    // Callers read the placed parts by position: 0 is the pin, 1 the text, and 2 the remove
    // button, which exists only while hovered. A new part must keep these positions or change
    // layoutButtons() and textRect() too.
    return wanted;
}

QList<RowLayout::Placed> ClipboardRow::placed() const
{
    const qreal side = RowLayout::padding(width(), kPaddingHPt);
    return RowLayout::lay(parts(), side, width() - 2 * side, kSpacingPt);
}

void ClipboardRow::setHovering(bool hovering)
{
    // Several sources may report the same state; repeats stop here so they don't restart the fade.
    if (m_hovering == hovering)
        return;
    // Set before the layout, because parts() reads it to decide whether the remove button takes
    // part.
    m_hovering = hovering;
    layoutButtons();
    m_hover.easeTo(hovering ? 1 : 0, Animator::easeOut(), kHoverFadeMs);
    update();
}

QString ClipboardRow::tooltip() const
{
    // Cuts by whole graphemes, so an emoji or accented letter made of several code units is not
    // split. The ellipsis is added only when something was cut.
    QString text = m_entry.text;
    if (Graphemes::count(text) > kTooltipCharacters)
        text = Graphemes::prefix(text, kTooltipCharacters) + QChar(0x2026);
    return text + QStringLiteral("\n\n") + m_entry.shapeText() + QStringLiteral(" \u00B7 ")
        + IcuFormat::relative(m_entry.copiedAt, WallClock::current());
}

bool ClipboardRow::event(QEvent *event)
{
    if (const std::optional<bool> hovering = NookMenu::hoverFor(*this, *event))
        setHovering(*hovering);
    // Built when shown, so the time is relative to now.
    if (event->type() == QEvent::ToolTip)
        setToolTip(tooltip());
    // The base class shows the tooltip, so the text has to be set before this call.
    return QWidget::event(event);
}

void ClipboardRow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutButtons();
}

void ClipboardRow::layoutButtons()
{
    const QList<RowLayout::Placed> at = placed();
    const auto place = [&](StyledButton *button, const RowLayout::Placed &where) {
        button->setVisible(where.shown);
        if (!where.shown)
            return;
        const QSize size = button->sizeHint();
        // Centres the button vertically, then widens to whole pixels: in a row 30 high, a button
        // 21 high spans 4.5 to 25.5 and gets 4 to 26.
        button->setGeometry(
            QRectF(where.left, (height() - size.height()) / 2.0, where.width, size.height()).toAlignedRect());
    };
    place(m_pin, at[0]);
    // Without hover the list has no third element, so it must not be indexed then.
    place(m_remove, m_hovering ? at[2] : RowLayout::Placed {});
}

QRectF ClipboardRow::textRect() const
{
    const RowLayout::Placed text = placed()[1];
    return QRectF(text.left, 0, text.width, height());
}

void ClipboardRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_hover.value() > 0) {
        QPainterPath background;
        background.addRoundedRect(QRectF(rect()), kCornerRadiusPt, kCornerRadiusPt);
        QColor fill = Ink::glass ? Ink::primary(0.06) : QColor::fromRgbF(1, 1, 1, 0.05f);
        // Scales the fill's own opacity by the fade: half-way through, 0.05 becomes 0.025.
        fill.setAlphaF(fill.alphaF() * float(m_hover.value()));
        painter.fillPath(background, fill);
    }
    const QFont font = Typeface::text(kTextSizePt, QFont::Medium);
    const QRectF area = textRect();
    painter.setFont(font);
    painter.setPen(rowText());
    drawElidedLine(painter, area, Qt::AlignLeft | Qt::AlignVCenter, m_preview);
}

void ClipboardRow::mouseReleaseEvent(QMouseEvent *event)
{
    // Copies on release, and only inside the row, so a press can be abandoned by dragging off it.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        m_clipboard.copyBack(m_entry);
    QWidget::mouseReleaseEvent(event);
}

void ClipboardRow::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = NookMenu::make(this);
    // The rows may be rebuilt while the menu is up: the actions act on the entry as it was.
    ClipboardController *clipboard = &m_clipboard;
    const ClipboardEntry entry = m_entry;
    menu->addAction(QStringLiteral("Copy"), menu, [clipboard, entry] { clipboard->copyBack(entry); });
    // No widget is passed, so a refused pin is explained at the pointer rather than beside a row
    // that may be gone.
    menu->addAction(entry.pinned ? QStringLiteral("Unpin") : QStringLiteral("Pin"), menu,
        [clipboard, entry] { pin(clipboard, entry, nullptr); });
    menu->addSeparator();
    menu->addAction(QStringLiteral("Remove"), menu, [clipboard, entry] { clipboard->remove(entry); });
    NookMenu::popUp(menu, event->globalPos(), [this] { followPointer(); });
}

void ClipboardRow::followPointer()
{
    // Asks where the pointer really is, since it may have left the row or still be over it after
    // the menu was used.
    setHovering(NookMenu::pointerOver(*this));
}
