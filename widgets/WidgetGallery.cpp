/*
 * Draws a sheet of fixed size with one section for each widget kind: name, description, then the
 * sample card in each family side by side. The constructor sizes the window from the same margins
 * and sectionHeight that paintEvent steps through, so a change to the layout in one must be
 * matched in the other. The time taken at construction serves both as the samples' time and as the
 * drawing time, so the playing bar stands still across repaints.
 */
#include "WidgetGallery.h"

#include "WidgetPainter.h"
#include "core/WallClock.h"
#include "views/kit/Typeface.h"

#include <QFontMetricsF>
#include <QPainter>

namespace {

constexpr int kMargin = 24;
constexpr int kGap = 16;
constexpr int kNameHeight = 22;
constexpr int kDescriptionHeight = 18;
constexpr int kSectionGap = 28;

// One section is 22 + 18 + 12 + 170 = 222 high. The 12 between description and cards is repeated
// in paintEvent and must stay equal there.
int sectionHeight()
{
    return kNameHeight + kDescriptionHeight + 12 + WidgetKinds::familySize(WidgetFamily::Medium).height();
}

} // namespace

WidgetGallery::WidgetGallery(QWidget *parent)
    : QWidget(parent)
    , m_sampledAt(WallClock::current())
{
    setWindowTitle(tr("Quillbeam Desktop Widgets"));
    // 48 + 170 + 16 + 364 = 598 wide, and below 48 + 2 * 222 + 28 = 520 high. The single section
    // gap fits two kinds; a further kind needs one more.
    const int width = kMargin * 2 + WidgetKinds::familySize(WidgetFamily::Small).width() + kGap
        + WidgetKinds::familySize(WidgetFamily::Medium).width();
    const int height = kMargin * 2 + int(WidgetKinds::kAll.size()) * sectionHeight() + kSectionGap;
    setFixedSize(width, height);
}

void WidgetGallery::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.fillRect(rect(), QColor(0x3A, 0x3D, 0x45));
    int y = kMargin;
    const NowPlayingEntry nowPlaying = WidgetEntries::placeholderNowPlaying(m_sampledAt);
    const TodoEntry todos = WidgetEntries::placeholderTodos(m_sampledAt);
    for (WidgetKind kind : WidgetKinds::kAll) {
        painter.setPen(Qt::white);
        painter.setFont(Typeface::text(15, QFont::DemiBold));
        painter.drawText(QRectF(kMargin, y, width() - 2 * kMargin, kNameHeight), Qt::AlignLeft | Qt::AlignVCenter,
            WidgetKinds::displayName(kind));
        painter.setPen(QColor(255, 255, 255, 170));
        painter.setFont(Typeface::text(12));
        painter.drawText(QRectF(kMargin, y + kNameHeight, width() - 2 * kMargin, kDescriptionHeight),
            Qt::AlignLeft | Qt::AlignVCenter, WidgetKinds::description(kind));
        int x = kMargin;
        const int top = y + kNameHeight + kDescriptionHeight + 12;
        for (WidgetFamily family : WidgetKinds::kFamilies) {
            const QRectF card(QPointF(x, top), QSizeF(WidgetKinds::familySize(family)));
            painter.save();
            // The card is painted in coordinates that start at zero, so the painter is moved to
            // its corner; restore() undoes the move before the next card.
            painter.translate(card.topLeft());
            const QRectF local(QPointF(), card.size());
            WidgetPainter::paintCard(painter, local);
            if (kind == WidgetKind::NowPlaying)
                WidgetPainter::paintNowPlaying(painter, local, family, nowPlaying, m_sampledAt);
            else
                WidgetPainter::paintTodos(painter, local, family, todos);
            painter.restore();
            x += int(card.width()) + kGap;
        }
        // The second section starts at 24 + 222 + 28 = 274 and ends at 496, which leaves the
        // bottom margin of 24.
        y += sectionHeight() + kSectionGap;
    }
}
