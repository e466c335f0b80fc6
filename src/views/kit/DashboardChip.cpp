/*
 * Draws a capsule chip through the label of its base button. The label's callback holds copies of
 * the title and both flags, so a change of state reaches the screen only when relabel() builds a
 * new label. Size depends on title and compactness alone, which is why selecting a chip never
 * resizes it.
 */
#include "views/kit/DashboardChip.h"

#include "views/kit/ContinuousShape.h"
#include "views/kit/DashboardInk.h"
#include "views/kit/PlainPressStyle.h"
#include "views/kit/Typeface.h"

#include <QFontMetricsF>

namespace {

QFont chipFont(bool compact)
{
    return Typeface::text(compact ? DashboardChip::kCompactFontPt : DashboardChip::kFontPt, QFont::DemiBold);
}

QSizeF padding(bool compact)
{
    return compact ? QSizeF(8, 3) : QSizeF(10, 4);
}

} // namespace

DashboardChip::DashboardChip(const QString &title, bool selected, bool compact, QWidget *parent)
    : StyledButton(ButtonLabel(), std::make_unique<PlainPressStyle>(), parent)
    , m_title(title)
    , m_selected(selected)
    , m_compact(compact)
{
    setAccessibleName(title);
    setCheckable(false);
    // The base was constructed with an empty label, so the real one has to be set here.
    relabel();
    setFixedSize(sizeFor(title, compact).toSize());
}

QSizeF DashboardChip::sizeFor(const QString &title, bool compact)
{
    const QFontMetricsF metrics(chipFont(compact));
    const QSizeF pad = padding(compact);
    // Rounded up so that the text is not squeezed: an advance of 30.2 in a regular chip becomes
    // 30.2 + 20 = 50.2, then 51.
    return {
        std::ceil(metrics.horizontalAdvance(title) + 2 * pad.width()), std::ceil(metrics.height() + 2 * pad.height())};
}

void DashboardChip::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    relabel();
}

void DashboardChip::relabel()
{
    ButtonLabel label;
    label.drawSize = sizeFor(m_title, m_compact);
    label.draw = [title = m_title, selected = m_selected, compact = m_compact](QPainter &painter, const QRectF &rect) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(selected ? DashboardInk::selectedFill() : DashboardInk::faintFill());
        painter.drawPath(ContinuousShape::capsule(rect));
        painter.setFont(chipFont(compact));
        painter.setPen(selected ? DashboardInk::strong() : DashboardInk::secondary());
        painter.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, title);
        painter.restore();
    };
    setLabel(label);
}
