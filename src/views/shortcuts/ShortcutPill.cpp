/*
 * Paints one pinned shortcut as a pill and derives its glyph, colours, subtitle and tooltip from
 * two inputs: the run state and whether the library lacks the name. setState() stores both and
 * hands over to refresh(), which brings the tooltip, the hover fade and the spinner child in line
 * and asks for a repaint. heightFor() and paintPill() measure through the same subtitle(),
 * textWidth() and wrapped(), so the height asked for fits what is drawn. The pill never resizes
 * itself: whoever changes its state has to lay it out again.
 */
#include "views/shortcuts/ShortcutPill.h"

#include "core/RenderMode.h"
#include "views/kit/ContinuousShape.h"
#include "views/kit/Ink.h"
#include "views/kit/PlainPressStyle.h"
#include "views/kit/Spinner.h"
#include "views/kit/Symbol.h"
#include "views/kit/Typeface.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

namespace {

constexpr qreal kGlyphSizePt = 12;
constexpr qreal kRenderGlyphSizePt = 11;
constexpr qreal kSubtitleSpacingPt = 1;
constexpr int kSubtitleLines = 2;

QColor primaryText()
{
    return Ink::glass ? Ink::primary() : QColor(Qt::white);
}

QColor secondaryText()
{
    return Ink::glass ? Ink::primary(0.6) : Ink::secondary();
}

QColor tertiaryText()
{
    return Ink::glass ? Ink::primary(0.3) : Ink::faint();
}

QColor srgb(qreal r, qreal g, qreal b)
{
    return QColor::fromRgbF(float(r), float(g), float(b));
}

// The text laid out in at most `maxLines` lines of `width`, the last one cut with an ellipsis.
QStringList wrapped(const QString &text, const QFont &font, qreal width, int maxLines)
{
    QStringList lines;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // A line has no length until it gets its width, so this comes before textStart() and
        // textLength() are read.
        line.setLineWidth(width);
        if (lines.size() == maxLines - 1) {
            lines << QFontMetricsF(font).elidedText(text.mid(line.textStart()).simplified(), Qt::ElideRight, width);
            break;
        }
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

} // namespace

ShortcutPill::ShortcutPill(const QString &name, const ShortcutRunState &state, bool isMissing,
    std::function<void()> run, std::function<void()> stop, QWidget *parent)
    : StyledButton(ButtonLabel {}, std::make_unique<PlainPressStyle>(), parent)
    , m_name(name)
    , m_run(std::move(run))
    , m_stop(std::move(stop))
{
    // The label is set here and not passed to the base class because its draw callback needs this
    // object. 200 by 34 is only a starting size; resizeEvent() puts the real one in its place.
    ButtonLabel label;
    label.draw = [this](QPainter &painter, const QRectF &rect) { paintPill(painter, rect); };
    label.drawSize = QSizeF(200, 34);
    setLabel(label);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_hover.setOnFrame([this] { update(); });
    // The state is read at the moment of the click, so one connection serves both actions: a
    // running pill stops, while an idle, succeeded or failed one runs.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_state.kind == ShortcutRunState::Kind::running)
            m_stop();
        else
            m_run();
    });
    setState(state, isMissing);
}

void ShortcutPill::setState(const ShortcutRunState &state, bool isMissing)
{
    m_state = state;
    m_isMissing = isMissing;
    refresh();
}

QString ShortcutPill::subtitle() const
{
    // A failure goes before a missing pin: a missing shortcut that failed shows the failure's
    // message.
    if (m_state.kind == ShortcutRunState::Kind::failed)
        return m_state.message;
    // Only an idle pill says so; while a missing pin runs or after it succeeded there is no
    // subtitle.
    if (m_state.kind == ShortcutRunState::Kind::idle && m_isMissing)
        return QStringLiteral("Not in your library");
    return {};
}

QString ShortcutPill::helpText() const
{
    switch (m_state.kind) {
    case ShortcutRunState::Kind::running:
        return QStringLiteral("Running %1\u2026 click to stop").arg(m_name);
    case ShortcutRunState::Kind::failed:
        return m_state.message;
    default:
        return m_isMissing ? m_name + QStringLiteral(" is no longer in your Shortcuts library. Re-pin it in Settings.")
                           : QStringLiteral("Run ") + m_name;
    }
}

QString ShortcutPill::glyph() const
{
    switch (m_state.kind) {
    case ShortcutRunState::Kind::idle:
        return m_isMissing ? QStringLiteral("questionmark.circle") : QStringLiteral("sparkles");
    case ShortcutRunState::Kind::running:
        if (RenderMode::isActive)
            return QStringLiteral("arrow.triangle.2.circlepath");
        // The empty string is what makes refresh() put up the spinner, so hovering swaps the
        // spinner for the stop sign and leaving brings it back.
        return state().hovering ? QStringLiteral("stop.circle.fill") : QString();
    case ShortcutRunState::Kind::succeeded:
        return QStringLiteral("checkmark.circle.fill");
    case ShortcutRunState::Kind::failed:
        return QStringLiteral("exclamationmark.triangle.fill");
    }
    return {};
}

qreal ShortcutPill::textWidth(qreal width) const
{
    // Both side paddings, the glyph column and the gap after it come off: a 200 wide pill leaves
    // 200 - 24 - 14 - 7 = 155 for text. A pill narrower than 45 gives 0, not a negative width.
    return std::max<qreal>(0, width - 2 * kPaddingHPt - kGlyphWidthPt - kSpacingPt);
}

int ShortcutPill::heightFor(int width) const
{
    const qreal name = QFontMetricsF(Typeface::text(kNameSizePt, QFont::Bold)).height();
    const QString sub = subtitle();
    if (sub.isEmpty())
        return int(std::ceil(name + 2 * kPaddingVPt));
    const QFont font = Typeface::text(kSubtitleSizePt);
    const qsizetype lines = wrapped(sub, font, textWidth(width), kSubtitleLines).size();
    // With a subtitle the vertical padding drops from 9 to 7 on each side, so the pill grows by
    // less than the added lines. Rounding up keeps the last line from being cut.
    return int(
        std::ceil(name + kSubtitleSpacingPt + lines * QFontMetricsF(font).lineSpacing() + 2 * kPaddingVWithSubtitlePt));
}

QRectF ShortcutPill::glyphRect() const
{
    return QRectF(kPaddingHPt, 0, kGlyphWidthPt, height());
}

void ShortcutPill::refresh()
{
    setToolTip(helpText());
    // The fade starts only when hovering really changed; refresh() also runs on resizes and state
    // changes, which must not restart it.
    if (state().hovering != m_wasHovering) {
        m_wasHovering = state().hovering;
        m_hover.easeTo(m_wasHovering ? 1 : 0, Animator::easeOut(), kHoverFadeMs);
    }
    // The spinner exists exactly while the glyph is empty. The pointer is cleared on deletion
    // because the next refresh() decides by it.
    const bool spins = glyph().isEmpty();
    if (spins && !m_spinner) {
        m_spinner = new Spinner(secondaryText(), this);
        m_spinner->show();
    } else if (!spins && m_spinner) {
        delete m_spinner;
        m_spinner = nullptr;
    }
    if (m_spinner) {
        // Placed again on each refresh, since the pill's height, and with it the centre, can
        // change while it runs.
        const QPointF centre = glyphRect().center();
        m_spinner->setGeometry(
            QRectF(centre.x() - kSpinnerSidePt / 2, centre.y() - kSpinnerSidePt / 2, kSpinnerSidePt, kSpinnerSidePt)
                .toAlignedRect());
    }
    // The tab lays the pills out at heightFor(width) after every change of state.
    update();
}

void ShortcutPill::resizeEvent(QResizeEvent *event)
{
    StyledButton::resizeEvent(event);
    ButtonLabel grown = label();
    grown.drawSize = size();
    setLabel(grown);
    refresh();
}

bool ShortcutPill::event(QEvent *event)
{
    // The base class gets the event first, as refresh() reads state().hovering from it.
    const bool handled = StyledButton::event(event);
    // The glyph of a running pill turns into a stop sign under the pointer.
    if (event->type() == QEvent::Enter || event->type() == QEvent::Leave || event->type() == QEvent::HoverEnter
        || event->type() == QEvent::HoverLeave)
        refresh();
    return handled;
}

void ShortcutPill::paintPill(QPainter &painter, const QRectF &rect) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Resting 10 % (glass) or 11 %, hovered 16 % or 17 %, faded between.
    const qreal hover = m_hover.value();
    const QColor fill
        = Ink::glass ? Ink::primary(0.10 + 0.06 * hover) : QColor::fromRgbF(1, 1, 1, float(0.11 + 0.06 * hover));
    painter.fillPath(ContinuousShape::roundedRect(rect, kCornerRadiusPt), fill);

    // The glyph.
    const QString symbol = glyph();
    // Nothing is drawn for an empty glyph; the spinner is a child widget and paints itself in that
    // place.
    if (!symbol.isEmpty()) {
        QColor color;
        qreal size = kGlyphSizePt;
        switch (m_state.kind) {
        case ShortcutRunState::Kind::idle:
            color = m_isMissing ? tertiaryText() : srgb(1.0, 0.82, 0.25);
            break;
        case ShortcutRunState::Kind::running:
            color = secondaryText();
            if (RenderMode::isActive)
                size = kRenderGlyphSizePt;
            break;
        case ShortcutRunState::Kind::succeeded:
            color = srgb(0.19, 0.82, 0.35);
            break;
        case ShortcutRunState::Kind::failed:
            color = srgb(1.0, 0.42, 0.36);
            break;
        }
        // glyphRect() counts from the pill's own corner, so it is moved to where the label is
        // being drawn.
        Symbol::paint(painter, symbol, glyphRect().translated(rect.topLeft()), size, color);
    }

    // The name and the subtitle, as one block centred vertically.
    const QFont nameFont = Typeface::text(kNameSizePt, QFont::Bold);
    const QFont subFont = Typeface::text(kSubtitleSizePt);
    const qreal left = rect.left() + kPaddingHPt + kGlyphWidthPt + kSpacingPt;
    const qreal width = textWidth(rect.width());
    const QString sub = subtitle();
    const QStringList subLines = sub.isEmpty() ? QStringList() : wrapped(sub, subFont, width, kSubtitleLines);
    const qreal nameHeight = QFontMetricsF(nameFont).height();
    const qreal subHeight
        = subLines.isEmpty() ? 0 : kSubtitleSpacingPt + subLines.size() * QFontMetricsF(subFont).lineSpacing();
    // Without a subtitle subHeight is 0 and the name is centred alone. With a height of 40, a name
    // of 16 and a subtitle block of 13, the name starts at (40 - 29) / 2 = 5.5.
    qreal y = rect.top() + (rect.height() - nameHeight - subHeight) / 2;
    painter.setFont(nameFont);
    // A missing pin's name is dimmed in every state, also while it runs.
    painter.setPen(m_isMissing ? secondaryText() : primaryText());
    painter.drawText(QRectF(left, y, width, nameHeight), Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetricsF(nameFont).elidedText(m_name, Qt::ElideRight, width));
    y += nameHeight + kSubtitleSpacingPt;
    painter.setFont(subFont);
    painter.setPen(m_state.kind == ShortcutRunState::Kind::failed ? srgb(1.0, 0.58, 0.52) : tertiaryText());
    // wrapped() has already fitted these lines to the width, so they are drawn as they are.
    for (const QString &line : subLines) {
        const qreal lineHeight = QFontMetricsF(subFont).lineSpacing();
        painter.drawText(QRectF(left, y, width, lineHeight), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += lineHeight;
    }
    painter.restore();
}
