/*
 * Shows one tray item as a rounded picture over a label of one or two lines, and lets the user
 * drag it out, open it or remove it. Hover events ease m_hover between 0 and 1, and that value
 * drives both the label's colour and the remove badge's size and opacity. setSizes() fixes the
 * chip's size, from which pictureRect() derives the place of the picture, the badge and the label.
 * A left press is remembered until the pointer has moved far enough for dragOut() to start.
 */
#include "views/tray/TrayChip.h"

#include "services/FileNames.h"
#include "services/TrayController.h"
#include "views/kit/Ink.h"
#include "views/kit/NookMenu.h"
#include "views/kit/PlainPressStyle.h"
#include "views/kit/StyledButton.h"
#include "views/kit/Symbol.h"
#include "views/kit/Typeface.h"
#include "views/tray/AirDropButton.h"
#include "views/tray/TrayColors.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QDrag>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>

namespace {

constexpr qreal kBorderPt = 1.5;
constexpr qreal kDragPixmapPx = 64;

// The remove badge: a white cross on a black disc at 0.75, scaled about its centre and faded
// by `shown` (0…1) as it comes and goes.
ButtonLabel removeLabel(std::function<qreal()> shown)
{
    ButtonLabel label;
    label.symbol = QStringLiteral("xmark.circle.fill");
    const qreal side = Symbol::side(TrayChip::kRemoveSymbolPt) * 0.85;
    label.drawSize = QSizeF(side, side);
    label.draw = [shown = std::move(shown)](QPainter &painter, const QRectF &rect) {
        // The scale does not go below the smallest one, so at a hover value of 0 a small badge
        // would still be drawn; the constructor's finished callback is what hides it.
        const qreal t = std::max(shown(), TrayChip::kRemoveSmallestScale);
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(rect.center());
        painter.scale(t, t);
        painter.translate(-rect.center());
        // Multiplied into the painter's opacity, so that a fade already set on it still counts.
        painter.setOpacity(painter.opacity() * t);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 191));
        painter.drawEllipse(rect);
        Symbol::paint(painter, QStringLiteral("xmark"), rect, TrayChip::kRemoveSymbolPt * 0.6, Qt::white);
        painter.restore();
    };
    return label;
}

// The label's centred lines.
void drawLines(QPainter &painter, const QRectF &box, const QStringList &lines)
{
    const qreal height = QFontMetricsF(painter.font()).height();
    qreal y = box.top();
    for (const QString &line : lines) {
        painter.drawText(QRectF(box.left(), y, box.width(), height), Qt::AlignHCenter | Qt::AlignTop, line);
        y += height;
    }
}

// Where a line may end before position `i`: after a space, hyphen or underscore, or before a
// dot, so an extension is never split.
bool breaksBefore(const QString &name, qsizetype i)
{
    // Needs 0 < i < name.size(), since the characters on both sides of the position are read.
    const QChar before = name.at(i - 1);
    return before == u' ' || before == u'-' || before == u'_' || name.at(i) == u'.';
}

// The first line's end: the last boundary whose line fits, else the last grapheme that fits
// (a name without boundaries), at least one grapheme.
qsizetype firstLineEnd(const QString &name, const QFontMetricsF &metrics, qreal width)
{
    // In "my-report.pdf" a line may end at 3, after the hyphen, or at 9, before the dot. If
    // "my-report" fits, the result is 9 and ".pdf" goes to the second line; if only "my-" fits, it
    // is 3.
    qsizetype best = -1;
    for (qsizetype i = 1; i < name.size(); ++i) {
        if (!breaksBefore(name, i))
            continue;
        // Measured trimmed because labelLines() trims the line as well, so a space at the break
        // does not count. The first line that is too wide ends the search, as later ones are
        // longer still.
        if (metrics.horizontalAdvance(name.left(i).trimmed()) > width)
            break;
        best = i;
    }
    if (best > 0)
        return best;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, name);
    // The first grapheme is taken unmeasured, so the line is not empty even in a very narrow box.
    // Stepping by graphemes keeps characters made of several code units whole.
    qsizetype end = graphemes.toNextBoundary();
    for (qsizetype next = graphemes.toNextBoundary(); next > 0 && next < name.size();
         next = graphemes.toNextBoundary()) {
        if (metrics.horizontalAdvance(name.left(next)) > width)
            break;
        end = next;
    }
    return end;
}

} // namespace

QString TrayChip::elideKeepingExtension(const QString &text, const QFontMetricsF &metrics, qreal width)
{
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    const QString tail = FileNames::extension(text);
    // Holds the dot as well, so that its size is the exact length to chop off the text below. A
    // missing or overlong extension leaves it empty, and the whole text is then elided in the
    // middle.
    const QString extension = tail.isEmpty() || tail.size() > kLongestExtension ? QString() : u'.' + tail;
    const qreal stemWidth = width - metrics.horizontalAdvance(extension);
    // With a width of 100 and an extension taking 20, the stem gets 80. If the stem would get less
    // than two ellipses' width, keeping the extension is given up.
    if (extension.isEmpty() || stemWidth < 2 * metrics.horizontalAdvance(QStringLiteral("\u2026")))
        return metrics.elidedText(text, Qt::ElideMiddle, width);
    return metrics.elidedText(text.chopped(extension.size()), Qt::ElideMiddle, stemWidth) + extension;
}

QStringList TrayChip::labelLines(const QString &name, const QFontMetricsF &metrics, qreal width)
{
    if (metrics.horizontalAdvance(name) <= width)
        return {name};
    const qsizetype end = firstLineEnd(name, metrics, width);
    const QString rest = name.mid(end).trimmed();
    QStringList lines {name.left(end).trimmed()};
    // A rest of nothing but spaces is empty once trimmed and adds no second line.
    if (!rest.isEmpty())
        lines << elideKeepingExtension(rest, metrics, width);
    return lines;
}

TrayChip::TrayChip(const TrayItem &item, TrayController &tray, qreal thumb, qreal label, QWidget *parent)
    : QWidget(parent)
    , m_item(item)
    , m_tray(tray)
    , m_thumb(thumb)
    , m_label(label)
{
    // Makes Qt send the hover enter and leave events that event() waits for.
    setAttribute(Qt::WA_Hover);
    setToolTip(item.fileName());
    m_remove
        = new StyledButton(removeLabel([this] { return m_hover.value(); }), std::make_unique<PlainPressStyle>(), this);
    // The badge is a widget of its own that reads m_hover through its label, so it has to be
    // repainted along with the chip.
    m_hover.setOnFrame([this] {
        update();
        m_remove->update();
    });
    // The badge leaves once it has shrunk away.
    m_hover.setOnFinished([this] { m_remove->setVisible(m_hovering); });
    m_remove->hide();
    connect(m_remove, &QAbstractButton::clicked, this, [this] { m_tray.remove(m_item); });
    setSizes(thumb, label);
}

void TrayChip::setItem(const TrayItem &item)
{
    m_item = item;
    setToolTip(item.fileName());
    update();
}

void TrayChip::setSizes(qreal thumb, qreal label)
{
    m_thumb = thumb;
    m_label = label;
    setFixedSize(chipSize().toSize());
    // Comes after the resize, because pictureRect() centres the picture by the current width().
    placeRemoveButton();
    update();
}

QRectF TrayChip::pictureRect() const
{
    return QRectF((width() - m_thumb) / 2, kRemoveOffsetPt, m_thumb, m_thumb);
}

void TrayChip::placeRemoveButton()
{
    const QSize size = m_remove->sizeHint();
    const QRectF picture = pictureRect();
    // Aligned to the picture's top-right corner, then 5 pt further right and up.
    const qreal x = picture.right() + kRemoveOffsetPt - size.width();
    // The picture itself starts kRemoveOffsetPt down, so this comes to 0: the badge rises above
    // the picture but not out of the chip, which would clip it.
    const qreal y = picture.top() - kRemoveOffsetPt;
    m_remove->setGeometry(int(std::round(x)), int(std::round(y)), size.width(), size.height());
}

void TrayChip::setHovering(bool hovering)
{
    if (hovering == m_hovering)
        return;
    m_hovering = hovering;
    // Shown before the ease so that its growth is seen. On leaving it stays visible while it
    // shrinks, and the finished callback hides it.
    if (hovering)
        m_remove->setVisible(true);
    m_hover.easeTo(hovering ? 1 : 0, Animator::easeOut(), kHoverMs);
    update();
}

bool TrayChip::event(QEvent *event)
{
    if (event->type() == QEvent::HoverEnter)
        setHovering(true);
    else if (event->type() == QEvent::HoverLeave)
        setHovering(false);
    return QWidget::event(event);
}

void TrayChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF picture = pictureRect();
    const qreal radius = m_thumb * kCornerFraction;
    QPainterPath outline;
    outline.addRoundedRect(picture, radius, radius);

    painter.save();
    painter.setClipPath(outline);
    if (m_item.thumbnail && !m_item.thumbnail->isNull()) {
        // Scaled to fill the square, centred.
        const QImage &image = *m_item.thumbnail;
        // An image of 200 × 100 in a square of 50 becomes 100 × 50; centred, it loses 25 on either
        // side to the clip.
        const QSizeF filled = QSizeF(image.size()).scaled(picture.size(), Qt::KeepAspectRatioByExpanding);
        painter.drawImage(QRectF(picture.center() - QPointF(filled.width() / 2, filled.height() / 2), filled), image);
    } else {
        painter.fillRect(picture, Ink::primary(0.08));
        Symbol::paint(painter, QStringLiteral("doc"), picture, m_thumb * kPlaceholderFraction, TrayColors::tertiary());
    }
    // Lifts the clip before the border is drawn: the stroke is centred on the outline, and its
    // outer half would be cut off.
    painter.restore();
    painter.setPen(QPen(Ink::primary(0.85), kBorderPt));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(outline);

    painter.setFont(Typeface::text(kLabelFontPt, QFont::Medium));
    painter.setPen(Animator::mix(TrayColors::secondary(), Ink::primary(), m_hover.value()));
    const QRectF label(0, picture.bottom() + kSpacingPt, width(), m_label);
    drawLines(painter, label, labelLines(m_item.shortName(), QFontMetricsF(painter.font()), label.width()));
}

void TrayChip::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_pressAt = event->position();
    QWidget::mousePressEvent(event);
}

void TrayChip::mouseMoveEvent(QMouseEvent *event)
{
    // A release does not clear m_pressAt, so the button has to be checked too.
    if (!m_pressAt || !(event->buttons() & Qt::LeftButton))
        return;
    if ((event->position() - *m_pressAt).manhattanLength() < QApplication::startDragDistance())
        return;
    // Cleared first, so that one press starts at most one drag, and because the chip may no longer
    // exist when dragOut() returns.
    m_pressAt.reset();
    dragOut();
}

void TrayChip::dragOut()
{
    // A local reference, since exec() below runs an event loop in which the chip, and its m_tray
    // with it, may be destroyed.
    TrayController &tray = m_tray;
    tray.beginDragOut();
    // The drag and its data belong to the program, not to the chip: the Nook closes when the
    // button comes up, taking the chip with it, while the window the file was dropped on may
    // still be asking for it.
    auto *drag = new QDrag(QCoreApplication::instance());
    auto *mime = new QMimeData;
    mime->setUrls({m_item.url});
    drag->setMimeData(mime);
    if (m_item.thumbnail && !m_item.thumbnail->isNull())
        drag->setPixmap(QPixmap::fromImage(m_item.thumbnail->scaled(
            int(kDragPixmapPx), int(kDragPixmapPx), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    // Copying is the only action offered, so the drop target is not invited to move the file away.
    drag->exec(Qt::CopyAction);
    // The notch's poll may have ended it already, when it saw the button come up; this chip may
    // be gone by now.
    tray.endDragOut();
}

void TrayChip::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        open();
}

void TrayChip::open() const
{
    QDesktopServices::openUrl(m_item.url);
}

QMenu *TrayChip::makeMenu(QWidget *parent)
{
    auto *menu = new QMenu(parent);
    // Show in Folder, Share and Remove work on this copy, so a setItem() while the menu is open
    // does not change their file; Open reads m_item when chosen. The chip is the context of all
    // four, so none of them runs once it is gone.
    const TrayItem item = m_item;
    TrayController *tray = &m_tray;
    menu->addAction(QStringLiteral("Open"), this, [this] { open(); });
    menu->addAction(QStringLiteral("Show in Folder"), this, [tray, item] { tray->showInFolder(item); });
    QAction *share = menu->addAction(AirDropButton::title(), this, [tray, item] { tray->airDrop({item.url}); });
    share->setEnabled(m_tray.canAirDrop({item.url}));
    if (!share->isEnabled()) {
        share->setToolTip(AirDropButton::unavailableTip());
        // QMenu shows no action tooltips by default, and the reason for the disabled entry would
        // stay unseen.
        menu->setToolTipsVisible(true);
    }
    menu->addSeparator();
    menu->addAction(QStringLiteral("Remove"), this, [tray, item] { tray->remove(item); });
    return menu;
}

void TrayChip::contextMenuEvent(QContextMenuEvent *event)
{
    NookMenu::popUp(makeMenu(this), event->globalPos());
}
