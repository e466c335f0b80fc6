/*
 * Lists the permissions as rows inside cards, each row showing a status and, where something can
 * be done, a pill button. Buttons call act() on the PermissionCenter and change nothing in the row
 * themselves. The centre's statusesChanged signal leads to refresh(), which has the rows re-read
 * their status and updates the count; settingsPageUnavailable puts a message into the matching
 * row. The rows lay themselves out by hand, while the cards, header and footer use Qt layouts. The
 * list scrolls in an area of fixed height with black fades over its edges.
 */
#include "views/onboarding/NotchPermissionsList.h"

#include "services/Permission.h"
#include "services/PermissionCenter.h"
#include "services/PermissionWatch.h"
#include "views/kit/ContinuousShape.h"
#include "views/kit/Ink.h"
#include "views/kit/KitLabel.h"
#include "views/kit/PeekInk.h"
#include "views/kit/RenderableScrollView.h"
#include "views/kit/StyledButton.h"
#include "views/kit/Symbol.h"
#include "views/kit/Typeface.h"
#include "views/onboarding/OnboardingFooter.h"
#include "views/peeks/HelloButtonStyle.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPointer>
#include <QTextLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

constexpr qreal kWidthPt = 392;
constexpr qreal kListPaddingHPt = 14;
constexpr qreal kRowPaddingHPt = 10;
constexpr qreal kRowPaddingVPt = 7;
constexpr qreal kRowSpacingPt = 9;
constexpr qreal kIconSidePt = 22;
constexpr qreal kTrailingGapPt = 6;
constexpr qreal kDividerInsetPt = 44;
constexpr qreal kTopFadePt = 8;
constexpr qreal kBottomFadePt = 10;
constexpr Spring kCheckSpring {0.3, 1.0};

QColor dividerColour()
{
    return Ink::glass ? Ink::primary(0.1) : QColor::fromRgbF(1, 1, 1, 0.1);
}

QColor grantedGreen()
{
    return QColor::fromRgbF(0.3, 0.85, 0.39);
}

QFont titleFont()
{
    return Typeface::text(12, QFont::Medium);
}

QFont purposeFont()
{
    return Typeface::text(10);
}

// Lines of `text` wrapped to `width`, at most `maxLines`, the last one elided.
QStringList wrapped(const QString &text, const QFont &font, qreal width, int maxLines)
{
    QStringList lines;
    QTextLayout layout(text, font);
    layout.beginLayout();
    while (lines.size() < maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The width has to be set before the line is read or the next one created, because it
        // decides where the text breaks.
        line.setLineWidth(width);
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
        // Text left over after the last allowed line is elided together with that line: with
        // maxLines 2 and text needing three lines, the second becomes everything from its start,
        // cut with an ellipsis.
        if (lines.size() == maxLines && line.textStart() + line.textLength() < text.size())
            lines.last() = QFontMetricsF(font).elidedText(text.mid(line.textStart()), Qt::ElideRight, width);
    }
    layout.endLayout();
    return lines;
}

// One permission: icon, title and purpose, and the control its status asks for.
class PermissionRow final : public QWidget
{
public:
    // The width is fixed before refresh() runs, because layoutRow() wraps the text against
    // width(). refresh() also fills m_shown, which the painting and summary() dereference without
    // checking.
    PermissionRow(Permission permission, PermissionCenter &center, qreal width)
        : m_permission(permission)
        , m_center(center)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        setFixedWidth(int(width));
        m_check.setOnFrame([this] { update(); });
        refresh();
    }

    Permission permission() const { return m_permission; }
    // Null while the status offers no action. The button is replaced when the status changes, so a
    // caller should not hold on to the pointer.
    StyledButton *button() const { return m_button; }

    // Rebuilds the row when its status differs from the one shown. An unchanged status returns
    // early, which keeps the current button and any note in place.
    void refresh()
    {
        const PermissionStatus status = m_center.status(m_permission);
        if (m_shown && *m_shown == status)
            return;
        // Both flags describe the state before this call, so they are taken before m_shown is
        // overwritten.
        const bool first = !m_shown;
        const bool wasGranted = m_shown && m_shown->isGranted();
        m_shown = status;
        // A new status replaces the sentence a missing settings page left.
        m_note.clear();
        delete m_button;
        m_button = nullptr;
        // The same answer as every other view of this permission; where nothing here can
        // change it, the row says what to do instead of offering a button.
        const PermissionOffer offer = m_center.offer(m_permission);
        switch (offer.action) {
        case PermissionOffer::Action::None:
            m_note = offer.sentence;
            break;
        case PermissionOffer::Action::Allow:
            m_button = pill(QStringLiteral("Allow"), true, [this] { m_center.act(m_permission); });
            break;
        case PermissionOffer::Action::OpenSettings:
            // A page the desktop lacks comes back as the centre's sentence, shown in the row.
            m_button = pill(QStringLiteral("Settings"), false, [this] { m_center.act(m_permission); });
            break;
        case PermissionOffer::Action::Check:
            m_button = pill(QStringLiteral("Check"), false, [this] { m_center.act(m_permission); });
            break;
        }
        if (status.isGranted() && !wasGranted) {
            // A row already granted when first built starts at 1, so its check appears without
            // moving. One granted later starts at 0 and springs in.
            m_check.jumpTo(first ? 1 : 0);
            m_check.springTo(1, kCheckSpring);
        }
        // Runs last because the text width depends on the button chosen above and the text on the
        // note.
        layoutRow();
    }

    // Shows a message in place of the purpose text until the next status change clears it. An
    // empty or repeated message is ignored, which spares a new layout.
    void showNote(const QString &note)
    {
        if (note.isEmpty() || note == m_note)
            return;
        m_note = note;
        layoutRow();
    }

    // Describes the row as text, such as "Title: Allow", or "Title: Settings (note)" when a note
    // is showing. For a status other than granted, the word comes from the button itself, and is
    // empty without one.
    QString summary() const
    {
        QString control;
        switch (m_shown->kind) {
        case PermissionStatus::Kind::Granted:
            control = QStringLiteral("Granted");
            break;
        default:
            control = m_button ? m_button->label().text : QString();
        }
        QString text = permissionInfo(m_permission).title + QStringLiteral(": ") + control;
        if (!m_note.isEmpty())
            text += QStringLiteral(" (") + m_note + QLatin1Char(')');
        return text;
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        const PermissionInfo &info = permissionInfo(m_permission);
        const bool granted = m_shown->isGranted();
        const QRectF icon(kRowPaddingHPt, (height() - kIconSidePt) / 2, kIconSidePt, kIconSidePt);
        painter.save();
        painter.setOpacity(granted ? 1.0 : 0.55);
        painter.fillPath(ContinuousShape::roundedRect(icon, 6), info.tint);
        Symbol::paint(painter, info.symbol, icon, 10.5, Qt::white);
        painter.restore();

        const qreal left = icon.right() + kRowSpacingPt;
        const QFontMetricsF titleMetrics(titleFont());
        const QFontMetricsF purposeMetrics(purposeFont());
        // Title and text lines are centred as one block, using the same textHeight() that sized
        // the row.
        const qreal top = (height() - textHeight()) / 2;
        painter.setFont(titleFont());
        painter.setPen(PeekInk::strongText());
        painter.drawText(QRectF(left, top, m_textWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
            titleMetrics.elidedText(info.title, Qt::ElideRight, m_textWidth));
        painter.setFont(purposeFont());
        painter.setPen(PeekInk::faintText());
        // The 1 pt between title and text is also counted in textHeight(); the two have to change
        // together.
        qreal y = top + titleMetrics.height() + 1;
        for (const QString &line : m_lines) {
            painter.drawText(
                QRectF(left, y, m_textWidth, purposeMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter, line);
            y += purposeMetrics.height();
        }

        if (granted) {
            const qreal side = Symbol::side(14);
            const QRectF mark(width() - kRowPaddingHPt - side, (height() - side) / 2, side, side);
            // The scale may follow the spring a little past its target while the opacity stops at
            // 1. The check grows from 0.7 at the start to 1.0 at rest, and can reach 0.7 + 0.3 *
            // 1.2 = 1.06 at most.
            const qreal grow = std::clamp(m_check.value(), 0.0, 1.2);
            const qreal scale = 0.7 + 0.3 * grow;
            painter.save();
            painter.setOpacity(std::clamp(m_check.value(), 0.0, 1.0));
            // Scales the check about its own centre, so it grows in place.
            painter.translate(mark.center());
            painter.scale(scale, scale);
            painter.translate(-mark.center());
            Symbol::paint(painter, QStringLiteral("checkmark.circle.fill"), mark, 14, grantedGreen());
            painter.restore();
        }
    }

private:
    StyledButton *pill(const QString &title, bool filled, std::function<void()> action)
    {
        auto *button
            = new StyledButton(ButtonLabel::ofText(title), std::make_unique<PeekPillButtonStyle>(filled), this);
        connect(button, &QAbstractButton::clicked, this, std::move(action));
        // A child created after its parent is on screen stays hidden until shown, and refresh()
        // can create one at that point.
        button->show();
        return button;
    }

    // Without a button the check's width is reserved, even in rows that are not granted, so the
    // text never runs under the mark.
    qreal trailingWidth() const
    {
        if (m_button)
            return m_button->sizeHint().width();
        return Symbol::side(14);
    }

    qreal textHeight() const
    {
        return QFontMetricsF(titleFont()).height() + 1 + m_lines.size() * QFontMetricsF(purposeFont()).height();
    }

    // The order is fixed: the button gives the text width, the width gives the lines, the lines
    // give the height, and the height centres the button.
    void layoutRow()
    {
        // In a 364 pt row this leaves 307 pt less the trailing control, so a 60 pt button leaves
        // 247 pt for the text.
        m_textWidth = width() - 2 * kRowPaddingHPt - kIconSidePt - kRowSpacingPt - kTrailingGapPt - trailingWidth();
        // A settings page the desktop lacks says so where the purpose was.
        const QString text = m_note.isEmpty() ? permissionInfo(m_permission).purpose : m_note;
        // A note may take three lines, one more than a purpose, before it is elided.
        m_lines = wrapped(text, purposeFont(), m_textWidth, m_note.isEmpty() ? 2 : 3);
        // The icon sets a floor of 22 + 14 = 36 pt; taller text makes the row grow.
        setFixedHeight(int(std::ceil(std::max(kIconSidePt, textHeight()) + 2 * kRowPaddingVPt)));
        if (m_button) {
            const QSize size = m_button->sizeHint();
            m_button->setGeometry(int(width() - kRowPaddingHPt - size.width()), (height() - size.height()) / 2,
                size.width(), size.height());
        }
        update();
    }

    Permission m_permission;
    PermissionCenter &m_center;
    // Empty only until the constructor's refresh(); that is how the first status is told apart
    // from a later change.
    std::optional<PermissionStatus> m_shown;
    QPointer<StyledButton> m_button;
    QString m_note;
    QStringList m_lines;
    qreal m_textWidth = 0;
    Animator m_check {0};
};

// A card of rows with dividers under the texts, on a rounded fill; empty, it takes no height.
class Card final : public QWidget
{
public:
    // Builds the rows in the order given, with a divider before each one but the first. The layout
    // makes the card their parent, so the pointers in rows() are valid only as long as the card.
    Card(const QList<Permission> &permissions, PermissionCenter &center, qreal width)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        for (int i = 0; i < permissions.size(); ++i) {
            if (i > 0) {
                auto *divider = new Divider;
                column->addWidget(divider);
            }
            auto *row = new PermissionRow(permissions[i], center, width);
            m_rows << row;
            column->addWidget(row);
        }
        setFixedWidth(int(width));
        if (permissions.isEmpty())
            setFixedHeight(0);
    }

    const QList<PermissionRow *> &rows() const { return m_rows; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (m_rows.isEmpty())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(ContinuousShape::roundedRect(QRectF(rect()), 10), PeekInk::surfaceFill());
    }

private:
    class Divider final : public QWidget
    {
    public:
        Divider()
        {
            setAttribute(Qt::WA_TranslucentBackground);
            setFixedHeight(1);
        }

    protected:
        void paintEvent(QPaintEvent *) override
        {
            QPainter painter(this);
            painter.fillRect(QRectF(kDividerInsetPt, 0, width() - kDividerInsetPt, 1), dividerColour());
        }
    };

    QList<PermissionRow *> m_rows;
};

// The list stores its rows as plain QWidget pointers, because the row class is local to this file.
// The cast holds as long as addCard() is the only place that fills m_rows.
PermissionRow *asRow(QWidget *row)
{
    return static_cast<PermissionRow *>(row);
}

KitLabel *sectionLabel(const QString &title)
{
    QFont font = Typeface::text(9, QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    auto *label = new KitLabel(title.toUpper(), font, PeekInk::faintText());
    // sectionLabels() finds the headings by this name, so the two strings have to match.
    label->setObjectName(QStringLiteral("sectionLabel"));
    label->setContentsMargins(4, 0, 0, 5);
    return label;
}

// Rows fade out under both edges of the list: the notch's black drawn over them.
class EdgeFades final : public QWidget
{
public:
    explicit EdgeFades(QWidget *parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        // The fades lie over the whole list; without this they would take the clicks and scrolling
        // meant for the rows.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        QLinearGradient top(0, 0, 0, kTopFadePt);
        top.setColorAt(0, Qt::black);
        // Qt::transparent is black with zero alpha, so the fade stays black along its length.
        top.setColorAt(1, Qt::transparent);
        painter.fillRect(QRectF(0, 0, width(), kTopFadePt), top);
        // The gradient uses the widget's coordinates, so it starts where the strip does: from 208
        // to 218 in a 218 pt area.
        QLinearGradient bottom(0, height() - kBottomFadePt, 0, height());
        bottom.setColorAt(0, Qt::transparent);
        bottom.setColorAt(1, Qt::black);
        painter.fillRect(QRectF(0, height() - kBottomFadePt, width(), kBottomFadePt), bottom);
    }
};

// The list's fixed 218 points: the scroll view, or under the render flag the whole list cut
// off at the bottom, with the fades over it.
class ListArea final : public QWidget
{
public:
    explicit ListArea(RenderableScrollView *list)
        : m_list(list)
        , m_fades(new EdgeFades(this))
    {
        setAttribute(Qt::WA_TranslucentBackground);
        setFixedHeight(int(NotchPermissionsList::kListHeightPt));
        list->setParent(this);
        // Giving the list its new parent puts it on top of the fades, which were created earlier,
        // so they are raised again.
        m_fades->raise();
    }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        // A list drawn whole must keep its rows' heights rather than be squeezed into the area.
        const int listHeight = m_list->scrollArea() ? height() : qMax(height(), m_list->sizeHint().height());
        // Without a scroll area, a list wanting 400 pt gets all 400, and this widget's own bounds
        // cut it off at 218. The fades take the visible rect, so the lower one stays at the cut.
        m_list->setGeometry(0, 0, width(), listHeight);
        m_fades->setGeometry(rect());
    }

private:
    RenderableScrollView *m_list;
    QWidget *m_fades;
};

} // namespace

// PeekPillButtonStyle --------------------------------------------------------------------

PeekPillButtonStyle::PeekPillButtonStyle(bool filled)
    : m_filled(filled)
{
    m_hover.setOnFrame([this] { requestUpdate(); });
    m_press.setOnFrame([this] { requestUpdate(); });
}

QSizeF PeekPillButtonStyle::sizeFor(const ButtonLabel &label) const
{
    const QFont font = Typeface::text(kFontSize, QFont::DemiBold);
    // The padding added here on both sides is taken off again in paint(), which leaves the label
    // its natural size.
    return label.naturalSize(&font) + QSizeF(2 * kPaddingH, 2 * kPaddingV);
}

// Hover changes only the unfilled pill, blending between two strengths of its fill; a filled one
// keeps the accent colour.
QColor PeekPillButtonStyle::fill(qreal hover) const
{
    if (m_filled)
        return Ink::accent();
    if (Ink::glass)
        return Animator::mix(Ink::primary(0.1), Ink::primary(0.16), hover);
    return Animator::mix(QColor::fromRgbF(1, 1, 1, 0.11), QColor::fromRgbF(1, 1, 1, 0.17), hover);
}

// The button state goes unused: hover and press arrive through the two change handlers and are
// read here as animated values.
void PeekPillButtonStyle::paint(QPainter &painter, const QRectF &rect, const ButtonLabel &label, const ButtonState &)
{
    const QFont font = Typeface::text(kFontSize, QFont::DemiBold);
    const QColor ink = m_filled ? QColor(Qt::white) : PeekInk::softText();
    const qreal press = m_press.value();
    // Runs from 1 at rest to kPressedScale when fully pressed; the opacity below follows the same
    // pattern.
    const qreal scale = 1 + (kPressedScale - 1) * press;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(painter.opacity() * (1 + (kPressedOpacity - 1) * press));
    painter.translate(rect.center());
    painter.scale(scale, scale);
    painter.translate(-rect.center());
    painter.fillPath(ContinuousShape::capsule(rect), fill(m_hover.value()));
    label.paint(painter, rect.adjusted(kPaddingH, kPaddingV, -kPaddingH, -kPaddingV), &font, &ink);
    painter.restore();
}

void PeekPillButtonStyle::hoveringChanged(bool hovering)
{
    // Hover fades over a set time, while a press moves on a spring; both repaint through the frame
    // callbacks set in the constructor.
    m_hover.easeTo(hovering ? 1 : 0, Animator::easeOut(), kHoverFadeMs);
}

void PeekPillButtonStyle::pressedChanged(bool pressed)
{
    m_press.springTo(pressed ? 1 : 0, kPressSpring);
}

// NotchPermissionsList -------------------------------------------------------------------

NotchPermissionsList::NotchPermissionsList(QList<Permission> recommended, std::optional<std::function<void()>> onBack,
    const QString &doneTitle, std::function<void()> onDone, PermissionCenter &center, QWidget *parent)
    : QWidget(parent)
    , m_center(center)
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QVBoxLayout;
    header->setContentsMargins(18, 8, 18, 8);
    header->setSpacing(1);
    header->addWidget(
        new KitLabel(QStringLiteral("Permissions"), Typeface::text(13.5, QFont::DemiBold), PeekInk::strongText()));
    header->addWidget(new KitLabel(QStringLiteral("None are required. Nothing is asked for until you press Allow."),
        Typeface::text(10.5), PeekInk::faintText(), KitLabel::Wrap::Yes));
    column->addLayout(header);

    // 392 less 14 on either side gives cards and rows 364 pt wide.
    const qreal cardWidth = kWidthPt - 2 * kListPaddingHPt;
    m_content = new QWidget;
    m_content->setAttribute(Qt::WA_TranslucentBackground);
    auto *sections = new QVBoxLayout(m_content);
    sections->setContentsMargins(int(kListPaddingHPt), 6, int(kListPaddingHPt), 4);
    sections->setSpacing(0);
    // With nothing recommended, the offered permissions go into one card without headings;
    // otherwise the recommended ones come first and the others follow in a second card.
    if (recommended.isEmpty()) {
        addCard(sections, offeredPermissions(), cardWidth);
    } else {
        sections->addWidget(sectionLabel(QStringLiteral("For what you chose")));
        addCard(sections, recommended, cardWidth);
        sections->addSpacing(10);
        sections->addWidget(sectionLabel(QStringLiteral("Everything else, which can wait")));
        addCard(sections, rest(recommended), cardWidth);
    }
    // Takes up the spare height when the cards are shorter than the list area, so they stay at the
    // top.
    sections->addStretch(1);
    column->addWidget(new ListArea(new RenderableScrollView(Qt::Vertical, m_content)));

    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(16, 8, 16, 10);
    footer->setSpacing(8);
    // A missing onBack leaves the button out altogether. An onBack that holds an empty function
    // still gets a button, and clicking it does nothing.
    if (onBack) {
        m_back = OnboardingFooter::makeBackButton();
        connect(m_back, &QAbstractButton::clicked, this, [action = *onBack] {
            if (action)
                action();
        });
        footer->addWidget(m_back);
    }
    m_count = new RollingText(countText(), Typeface::digits(11, QFont::Medium), PeekInk::faintText());
    footer->addWidget(m_count);
    footer->addStretch(1);
    m_done = new StyledButton(ButtonLabel::ofText(doneTitle), std::make_unique<HelloButtonStyle>());
    connect(m_done, &QAbstractButton::clicked, this, [action = std::move(onDone)] {
        if (action)
            action();
    });
    footer->addWidget(m_done);
    // Spare height goes between the list and the footer, which keeps the footer at the bottom.
    column->addStretch(1);
    column->addLayout(footer);

    // Both connections use the list as their context, so they end when it is destroyed.
    connect(&center, &PermissionCenter::statusesChanged, this, &NotchPermissionsList::refresh);
    connect(&center, &PermissionCenter::settingsPageUnavailable, this,
        [this](Permission permission, const QString &message) {
            for (QWidget *row : m_rows)
                if (asRow(row)->permission() == permission)
                    asRow(row)->showNote(message);
        });
    new PermissionWatch([&center]() -> PermissionCenter & { return center; }, this);
}

// Adds the card's rows to m_rows as well, because refresh(), the notes and the lookups reach rows
// through that list and not through the cards.
void NotchPermissionsList::addCard(QVBoxLayout *sections, const QList<Permission> &permissions, qreal width)
{
    auto *card = new Card(permissions, m_center, width);
    for (PermissionRow *row : card->rows())
        m_rows << row;
    sections->addWidget(card);
}

// Keeps the order of offeredPermissions() and leaves out what the first card already shows, so no
// permission appears in both.
QList<Permission> NotchPermissionsList::rest(const QList<Permission> &recommended)
{
    QList<Permission> rest;
    for (Permission permission : offeredPermissions())
        if (!recommended.contains(permission))
            rest << permission;
    return rest;
}

// Counts through the centre and the offered permissions, not through the rows: three granted out
// of five offered reads "3 of 5 granted".
QString NotchPermissionsList::countText() const
{
    return QStringLiteral("%1 of %2 granted").arg(m_center.grantedCount()).arg(offeredPermissions().size());
}

QStringList NotchPermissionsList::rowSummaries() const
{
    QStringList summaries;
    for (QWidget *row : m_rows)
        summaries << asRow(row)->summary();
    return summaries;
}

// Returns the headings as they were given to the labels, in capitals; the list is empty when
// nothing was recommended.
QStringList NotchPermissionsList::sectionLabels() const
{
    QStringList labels;
    for (const KitLabel *label : m_content->findChildren<KitLabel *>(QStringLiteral("sectionLabel")))
        labels << label->text();
    return labels;
}

// Null has two meanings here: there is no row for the permission, or its row has no button at the
// moment.
StyledButton *NotchPermissionsList::rowButton(Permission permission) const
{
    for (QWidget *row : m_rows)
        if (asRow(row)->permission() == permission)
            return asRow(row)->button();
    return nullptr;
}

// Rows with an unchanged status return at once, so a signal about one permission rebuilds only the
// rows it affects.
void NotchPermissionsList::refresh()
{
    for (QWidget *row : m_rows)
        asRow(row)->refresh();
    m_count->setText(countText());
}
