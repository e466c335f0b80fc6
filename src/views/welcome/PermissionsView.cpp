/*
 * Builds a fixed-size page with one row for each offered permission and a button where the
 * permission center offers an action. A row takes its texts and action from the center once, when
 * it is made, and its button hands the click back to the center. When the statuses change, the
 * page throws the whole list away and builds a new one instead of updating rows. The page paints
 * the header itself, the list scrolls below it, and the footer lies over the list's lower end with
 * the granted count and Done.
 */
#include "views/welcome/PermissionsView.h"

#include "core/SystemColours.h"
#include "services/Permission.h"
#include "services/PermissionCenter.h"
#include "services/PermissionWatch.h"
#include "views/kit/ContinuousShape.h"
#include "views/kit/CoolButtonStyle.h"
#include "views/kit/FilledButtonStyle.h"
#include "views/kit/QuietButtonStyle.h"
#include "views/kit/RenderableScrollView.h"
#include "views/kit/Skin.h"
#include "views/kit/StyledButton.h"
#include "views/kit/Symbol.h"
#include "views/kit/Typeface.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace {

// The margin left and right of the card; the footer's count and the Done button line up with it
// too.
constexpr qreal kCardPaddingH = 28;
constexpr qreal kRowPaddingH = 14;
constexpr qreal kRowPaddingV = 11;
constexpr qreal kIconSide = 30;
constexpr qreal kRowSpacing = 12;
// Used by both headerHeight() and the page's paintEvent(), which have to agree on where the header
// ends.
constexpr qreal kHeaderTop = 34;
constexpr qreal kHeaderBottom = 22;

QColor secondary()
{
    return Skin::secondaryLabel();
}

// One permission: icon, title and purpose, and the control its status asks for.
class PermissionRow final : public QWidget
{
public:
    // Settles the row's texts, control and size once for the given width. The order matters: the
    // control and the note must be known before trailingExtent() can measure them, that leaves the
    // text width, and the wrapped text gives the height. The button keeps a reference to the
    // center, which therefore has to outlive the row.
    PermissionRow(Permission permission, const PermissionStatus &status, PermissionCenter &center, qreal width)
        : m_permission(permission)
        , m_status(status)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        const PermissionInfo &info = permissionInfo(permission);
        QWidget *trailing = nullptr;
        // The same answer as every other view of this permission.
        const PermissionOffer offer = center.offer(permission);
        switch (offer.action) {
        case PermissionOffer::Action::None:
            // No button can mean two things: already granted, or nothing that can be done from
            // here, and then the offer's sentence says why.
            m_summary = status.isGranted() ? QStringLiteral("Granted") : offer.sentence;
            break;
        case PermissionOffer::Action::Allow:
            m_summary = QStringLiteral("Allow");
            trailing = button(QStringLiteral("Allow"), std::make_unique<FilledButtonStyle>(Skin::accent()),
                [&center, permission] { center.act(permission); });
            break;
        case PermissionOffer::Action::OpenSettings:
            m_summary = QStringLiteral("Off \u00b7 Open Settings");
            trailing = button(QStringLiteral("Open Settings"), std::make_unique<QuietButtonStyle>(Skin::accent()),
                [&center, permission] { center.act(permission); });
            break;
        case PermissionOffer::Action::Check:
            m_summary = status.reason + QStringLiteral(" \u00b7 Check");
            trailing = button(QStringLiteral("Check"), std::make_unique<QuietButtonStyle>(Skin::accent()),
                [&center, permission] { center.act(permission); });
            break;
        }
        m_trailing = trailing;
        // The leading word ("Off") or the reason sits left of the button, 8 apart.
        m_note = !trailing                                   ? QString()
            : status.kind == PermissionStatus::Kind::Denied  ? QStringLiteral("Off")
            : status.kind == PermissionStatus::Kind::Unknown ? status.reason
                                                             : QString();
        // Without a button, what to do instead takes the purpose's place.
        m_text = offer.action == PermissionOffer::Action::None && !status.isGranted() ? offer.sentence : info.purpose;
        // What the control leaves over goes to the texts. In a row 500 wide with a control of 90
        // that is 500 - 28 - 30 - 12 - 12 - 90 = 328, the second 12 being the gap before the
        // control.
        const qreal trailingWidth = trailingExtent();
        m_textWidth = width - 2 * kRowPaddingH - kIconSide - kRowSpacing - 12 - trailingWidth;
        const qreal purposeHeight = QFontMetricsF(purposeFont())
                                        .boundingRect(QRectF(0, 0, m_textWidth, 10000),
                                            Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, m_text)
                                        .height();
        const qreal textHeight = QFontMetricsF(titleFont()).height() + 2 + purposeHeight;
        // The taller of icon and texts sets the height, so a row is at least 30 + 22 = 52 high.
        // Rounding up keeps a fraction of a unit from cutting the last line.
        setFixedSize(int(width), int(std::ceil(std::max(kIconSide, textHeight) + 2 * kRowPaddingV)));
        if (m_trailing) {
            // Placed by hand, as the row has no layout: against the right padding and centred in
            // the height just fixed.
            const QSize size = m_trailing->sizeHint();
            m_trailing->setGeometry(
                int(width - kRowPaddingH - size.width()), (height() - size.height()) / 2, size.width(), size.height());
        }
    }

    // The row in words, such as a title followed by ": Allow". It is built from the state the row
    // was made with and is not painted.
    QString summary() const { return permissionInfo(m_permission).title + QStringLiteral(": ") + m_summary; }

    // The constructor measures with these fonts and paintEvent() draws with them; a different font
    // in one of the two would make the texts overrun the row's fixed height.
    static QFont titleFont() { return Typeface::text(13.5, QFont::DemiBold); }
    static QFont purposeFont() { return Typeface::text(11.5); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        const PermissionInfo &info = permissionInfo(m_permission);
        const QRectF icon(kRowPaddingH, (height() - kIconSide) / 2, kIconSide, kIconSide);
        painter.fillPath(ContinuousShape::roundedRect(icon, 7), info.tint);
        Symbol::paint(painter, info.symbol, icon, 14, Qt::white);

        const qreal left = icon.right() + kRowSpacing;
        const QFontMetricsF titleMetrics(titleFont());
        // Measured with the same text and width as in the constructor, so the title, the gap of 2
        // and the purpose fill the height reserved for them and sit centred.
        const qreal purposeHeight
            = QFontMetricsF(purposeFont())
                  .boundingRect(QRectF(0, 0, m_textWidth, 10000), Qt::TextWordWrap | Qt::AlignLeft, m_text)
                  .height();
        const qreal top = (height() - titleMetrics.height() - 2 - purposeHeight) / 2;
        painter.setFont(titleFont());
        painter.setPen(Skin::label());
        painter.drawText(
            QRectF(left, top, m_textWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter, info.title);
        painter.setFont(purposeFont());
        painter.setPen(secondary());
        painter.drawText(QRectF(left, top + titleMetrics.height() + 2, m_textWidth, purposeHeight),
            Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, m_text);

        const qreal right = width() - kRowPaddingH;
        // Drawn from the right edge inwards: the word, a gap of 5, the check mark.
        // trailingExtent() reserves exactly these widths, so a change of font, gap or symbol size
        // belongs in both places.
        if (m_status.kind == PermissionStatus::Kind::Granted) {
            const QFont font = Typeface::text(12, QFont::Medium);
            const qreal textWidth = QFontMetricsF(font).horizontalAdvance(QStringLiteral("Granted"));
            const qreal side = Symbol::side(15);
            painter.setFont(font);
            painter.setPen(secondary());
            painter.drawText(
                QRectF(right - textWidth, 0, textWidth, height()), Qt::AlignVCenter, QStringLiteral("Granted"));
            Symbol::paint(painter, QStringLiteral("checkmark.circle.fill"),
                QRectF(right - textWidth - 5 - side, (height() - side) / 2, side, side), 15, Skin::positive());
            return;
        }
        if (!m_note.isEmpty() && m_trailing) {
            const bool off = m_status.kind == PermissionStatus::Kind::Denied;
            const QFont font = off ? Typeface::text(12, QFont::Medium) : Typeface::text(11.5);
            // Measured from the button's real position, so the note ends 8 before it whatever the
            // button's title. The fonts must match those in trailingExtent(), or the note runs
            // into the texts.
            const qreal noteRight = m_trailing->geometry().left() - 8;
            const qreal noteWidth = QFontMetricsF(font).horizontalAdvance(m_note) + 1;
            painter.setFont(font);
            painter.setPen(off ? QColor(SystemColour::orange) : Skin::tertiaryLabel());
            painter.drawText(QRectF(noteRight - noteWidth, 0, noteWidth, height()), Qt::AlignVCenter, m_note);
        }
    }

private:
    // The row is the button's parent and deletes it. The button is also the connection's context,
    // so the action goes away together with it.
    QWidget *button(const QString &title, std::unique_ptr<ButtonStyle> style, std::function<void()> action)
    {
        auto *control = new StyledButton(ButtonLabel::ofText(title), std::move(style), this);
        QObject::connect(control, &QAbstractButton::clicked, control, std::move(action));
        return control;
    }

    // The width kept free at the right edge. A button 100 wide with a note of 20 needs 100 + 8 +
    // 20 = 128; a row with neither gives 0 and leaves the space to its texts.
    qreal trailingExtent() const
    {
        if (m_status.kind == PermissionStatus::Kind::Granted) {
            return Symbol::side(15) + 5
                + QFontMetricsF(Typeface::text(12, QFont::Medium)).horizontalAdvance(QStringLiteral("Granted"));
        }
        qreal extent = m_trailing ? m_trailing->sizeHint().width() : 0;
        if (!m_note.isEmpty()) {
            const QFont font = m_status.kind == PermissionStatus::Kind::Denied ? Typeface::text(12, QFont::Medium)
                                                                               : Typeface::text(11.5);
            extent += 8 + QFontMetricsF(font).horizontalAdvance(m_note);
        }
        return extent;
    }

    Permission m_permission;
    // A copy taken when the row was made. It does not follow the center; a new status reaches the
    // screen through a new row.
    PermissionStatus m_status;
    QString m_summary;
    QString m_note;
    // The purpose, or the offer's sentence when the permission is neither granted nor has an
    // action. Measuring and drawing both use this string.
    QString m_text;
    QWidget *m_trailing = nullptr;
    qreal m_textWidth = 0;
};

// The card of rows with dividers under all but the last.
class PermissionList final : public QWidget
{
public:
    // Stacks the rows from the top and sizes itself to their sum, so the scroll view has a fixed
    // content height. The bottom padding lies below the card and is empty room for whatever covers
    // the list's end.
    PermissionList(PermissionCenter &center, qreal width, qreal bottomPadding)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        const qreal inner = width - 2 * kCardPaddingH;
        qreal y = 0;
        const QList<Permission> &offered = offeredPermissions();
        for (qsizetype i = 0; i < offered.size(); ++i) {
            // Made without a parent and adopted right after, so the list owns its rows and deletes
            // them with itself.
            auto *row = new PermissionRow(offered.at(i), center.status(offered.at(i)), center, inner);
            row->setParent(this);
            row->move(int(kCardPaddingH), int(y));
            m_rows << row;
            y += row->height();
            if (i + 1 < offered.size()) {
                // Starts 58 inside the card, near the texts' left edge at 14 + 30 + 12 = 56, which
                // leaves the icon column without a line. The next row begins 1 lower to make room
                // for it.
                m_dividers << QRectF(kCardPaddingH + 58, y, inner - 58, 1);
                y += 1;
            }
        }
        m_card = QRectF(kCardPaddingH, 0, inner, y);
        setFixedSize(int(width), int(std::ceil(y + bottomPadding)));
    }

    QStringList summaries() const
    {
        QStringList out;
        for (const PermissionRow *row : m_rows)
            out << row->summary();
        return out;
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(ContinuousShape::roundedRect(m_card, 14), Skin::card());
        for (const QRectF &divider : m_dividers)
            painter.fillRect(divider, Skin::divider());
        painter.setPen(QPen(Skin::border(), 1));
        painter.setBrush(Qt::NoBrush);
        // A pen of width 1 is centred on its path; half a unit inwards keeps the whole line inside
        // the card, and the corner radius shrinks by the same half from 14 to 13.5.
        painter.drawPath(ContinuousShape::roundedRect(m_card.adjusted(0.5, 0.5, -0.5, -0.5), 13.5));
    }

private:
    QList<PermissionRow *> m_rows;
    QList<QRectF> m_dividers;
    QRectF m_card;
};

// The bar over the page's bottom: a hairline, the granted count and Done.
class FooterBar final : public QWidget
{
public:
    FooterBar(QWidget *parent, std::function<QString()> count)
        : QWidget(parent)
        , m_count(std::move(count))
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Skin::ground());
        painter.fillRect(QRectF(0, 0, width(), 1), Skin::border());
        painter.setFont(Typeface::digits(12.5, QFont::Medium));
        painter.setPen(Skin::secondaryLabel());
        // Leaves out the hairline and 18 above and below. rebuild() places Done with the same
        // numbers, which puts the two on one middle line. The count is asked for at each paint, so
        // no number is stored that could go stale.
        painter.drawText(
            QRectF(kCardPaddingH, 1 + 18, width(), height() - 1 - 36), Qt::AlignLeft | Qt::AlignVCenter, m_count());
    }

private:
    std::function<QString()> m_count;
};

// Adds up the steps that the page's paintEvent() takes from the top down to the detail text. The
// gaps, fonts, the column of 440 and the sentence itself are repeated there; if only one side
// changes, the list starts too high or too low.
qreal headerHeight()
{
    const qreal detail = QFontMetricsF(Typeface::text(13))
                             .boundingRect(QRectF(0, 0, 440, 1000), Qt::TextWordWrap | Qt::AlignHCenter,
                                 QStringLiteral("Nothing here is required. Each one switches on a feature, and this "
                                                "list is always in Settings."))
                             .height();
    return kHeaderTop + Symbol::side(30) + 4 + 6 + QFontMetricsF(Typeface::text(24, QFont::Bold)).height() + 6 + detail
        + kHeaderBottom;
}

} // namespace

// The footer and Done must exist before rebuild(), which raises the one and places the other. The
// center is kept by reference and has to outlive the page.
PermissionsView::PermissionsView(
    PermissionCenter &center, std::function<void()> onDone, qreal footerHeight, QWidget *parent)
    : QWidget(parent)
    , m_center(center)
    , m_footerHeight(footerHeight)
{
    setFixedSize(kWidthPt, kHeightPt);
    m_footer = new FooterBar(this, [this] { return countText(); });
    m_footer->setGeometry(0, int(kHeightPt - footerHeight), kWidthPt, int(footerHeight));
    m_done
        = new StyledButton(ButtonLabel::ofText(QStringLiteral("Done")), std::make_unique<CoolButtonStyle>(), m_footer);
    connect(m_done, &QAbstractButton::clicked, this, [onDone = std::move(onDone)] {
        // Calling an empty std::function throws, so a page made without a handler simply ignores
        // the click.
        if (onDone)
            onDone();
    });
    connect(&center, &PermissionCenter::statusesChanged, this, &PermissionsView::rebuild);
    // The page is passed as the watch's parent and no other pointer to it is kept. The written
    // return type matters: without it the lambda would return the center by value.
    new PermissionWatch([&center]() -> PermissionCenter & { return center; }, this);
    rebuild();
}

// Runs once from the constructor and again at every statusesChanged. Row heights depend on the
// texts, and those on the status, so all positions are worked out anew.
void PermissionsView::rebuild()
{
    // The rows go with the old list, so no pointer to a row may be kept across a rebuild.
    delete m_list;
    const qreal top = headerHeight();
    // The footer covers the lower end of the scroll view. With its height and 16 more as padding,
    // the last row can be scrolled clear of it.
    auto *list = new PermissionList(m_center, kWidthPt, m_footerHeight + 16);
    auto *scroll = new RenderableScrollView(Qt::Vertical, list, RenderableScrollView::Indicators::Hidden, this);
    scroll->setGeometry(0, int(top), kWidthPt, int(kHeightPt - top));
    // A child added to a parent that is already visible stays hidden until it is shown.
    scroll->show();
    m_list = scroll;
    // A new child is stacked above its older siblings, so after each rebuild the list would cover
    // the footer without this.
    m_footer->raise();
    const QSize size = m_done->sizeHint();
    const int reach = int(std::ceil(CoolButtonStyle::glowReach()));
    // The widget is larger than the visible button by the glow's reach on each side, and moved out
    // by as much. With a width of 80 and a reach of 10 it is 100 wide, yet the button's own right
    // edge still ends 28 from the page's edge.
    m_done->setGeometry(int(kWidthPt - kCardPaddingH - size.width()) - reach,
        int(1 + 18 + (m_footerHeight - 1 - 36 - size.height()) / 2) - reach, size.width() + 2 * reach,
        size.height() + 2 * reach);
    update();
}

QString PermissionsView::countText() const
{
    return QStringLiteral("%1 of %2 granted").arg(m_center.grantedCount()).arg(offeredPermissions().size());
}

QStringList PermissionsView::rowSummaries() const
{
    const auto *list = m_list ? m_list->findChild<PermissionList *>() : nullptr;
    return list ? list->summaries() : QStringList();
}

// Paints the header only; list and footer are children and draw themselves. The steps down the
// page must stay the same as in headerHeight().
void PermissionsView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.fillRect(rect(), Skin::ground());
    qreal y = kHeaderTop;
    const qreal symbolSide = Symbol::side(30);
    Symbol::paint(painter, QStringLiteral("checklist"), QRectF((width() - symbolSide) / 2, y, symbolSide, symbolSide),
        30, Skin::accent());
    y += symbolSide + 4 + 6;
    const QFont title = Typeface::text(24, QFont::Bold);
    painter.setFont(title);
    painter.setPen(Skin::label());
    const qreal titleHeight = QFontMetricsF(title).height();
    painter.drawText(QRectF(0, y, width(), titleHeight), Qt::AlignCenter, QStringLiteral("Permissions"));
    y += titleHeight + 6;
    painter.setFont(Typeface::text(13));
    painter.setPen(Skin::secondaryLabel());
    // Wrapping depends on the width alone, so 440 has to match the column measured in
    // headerHeight(), while the height of 1000 is only loose room.
    painter.drawText(QRectF((width() - 440) / 2.0, y, 440, 1000), Qt::TextWordWrap | Qt::AlignHCenter | Qt::AlignTop,
        QStringLiteral(
            "Nothing here is required. Each one switches on a feature, and this list is always in Settings."));
}
