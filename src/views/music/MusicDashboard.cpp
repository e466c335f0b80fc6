/*
 * Lays out and paints a full music view over the view model's MediaController. The constructor
 * builds the child controls and registers refresh() with NotchViewing; refresh() reads the
 * player's state, starts the shadow and album fades, replaces the button labels, then lays out and
 * repaints. Transport clicks go straight to the controller, and the buttons show what it reports
 * back. Title, scrubber and buttons are children, while artwork, shadow, artist and album are
 * painted by the dashboard itself. The artist and album lines take their places from the
 * children's geometry, so layoutChildren() has to run before a paint.
 */
#include "views/music/MusicDashboard.h"

#include "core/RenderMode.h"
#include "model/NotchViewModel.h"
#include "services/Haptics.h"
#include "services/MediaController.h"
#include "views/kit/Blur.h"
#include "views/kit/ContinuousShape.h"
#include "views/kit/DashboardBackButton.h"
#include "views/kit/Ink.h"
#include "views/kit/Marquee.h"
#include "views/kit/NookMenu.h"
#include "views/kit/PlainPressStyle.h"
#include "views/kit/StyledButton.h"
#include "views/kit/Symbol.h"
#include "views/kit/SymbolView.h"
#include "views/kit/Typeface.h"
#include "views/music/PlayerApplication.h"
#include "views/music/ProgressScrubber.h"
#include "views/notch/NotchViewing.h"
#include "views/peeks/Artwork.h"

#include <QClipboard>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPainter>

namespace {

constexpr qreal kTopStripOutdent = 6; // the top strip's margin is the inset less this
constexpr qreal kContentTop = 10;
constexpr qreal kContentBottom = 16;
constexpr qreal kMarqueeHeight = 24;
constexpr qreal kHeaderTextSpacing = 3;
constexpr qreal kHeaderSpacerMinimum = 8;
constexpr QSizeF kMenuGlyph {30, 26};
constexpr qreal kScrubberTop = 18;
constexpr qreal kSecondLineTop = 12;
constexpr qreal kSecondLineHeight = 17;
constexpr qreal kTransportHeight = 40;
constexpr QSizeF kBackSize {26, 26};
constexpr QSizeF kPlaySize {44, 40};
constexpr QSizeF kSkipSize {40, 36};
constexpr QSizeF kModeSize {34, 30};
constexpr qreal kModeCornerRadius = 8;
constexpr qreal kModeFillOpacity = 0.16;

QColor mutedInk()
{
    return Ink::glass ? Ink::primary(0.72) : Ink::secondary();
}

// Multiplies the alpha instead of setting it, so a translucent color keeps its proportion: alpha
// 0.72 at opacity 0.4 becomes 0.288.
QColor faded(QColor color, qreal opacity)
{
    color.setAlphaF(color.alphaF() * opacity);
    return color;
}

QFont artistFont()
{
    return Typeface::text(13.5, QFont::Normal);
}

QFont albumFont()
{
    return Typeface::text(13.5, QFont::DemiBold);
}

// Sets only the size and the drawing; a caller that wants the replace effect sets `symbol`
// afterwards, as refresh() does for play and pause.
ButtonLabel drawnLabel(QSizeF size, std::function<void(QPainter &, const QRectF &)> draw)
{
    ButtonLabel label;
    label.drawSize = size;
    label.draw = std::move(draw);
    return label;
}

// Shared by the menu button and the static glyph, so that both look the same.
void paintMenuGlyph(QPainter &painter, const QRectF &rect)
{
    Symbol::paint(painter, QStringLiteral("ellipsis"), rect, 15, mutedInk());
}

// The static ellipsis drawn in place of the menu while rendering off screen.
class MenuGlyph : public QWidget
{
public:
    explicit MenuGlyph(QWidget *parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        setFixedSize(kMenuGlyph.toSize());
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        paintMenuGlyph(painter, rect());
    }
};

} // namespace

MusicDashboard::MusicDashboard(NotchViewModel &vm, AppLauncher &launcher, qreal inset, QWidget *parent)
    : QWidget(parent)
    , m_vm(vm)
    , m_launcher(launcher)
    , m_inset(inset)
    , m_scrubber(new ProgressScrubber(vm.media(), ProgressScrubber::Style::takeover, this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The click handlers below capture this reference, so the controller has to outlive the
    // buttons.
    MediaController &media = vm.media();

    m_back
        = new StyledButton(drawnLabel(kBackSize,
                               [](QPainter &painter, const QRectF &rect) {
                                   painter.save();
                                   painter.setRenderHint(QPainter::Antialiasing);
                                   painter.setPen(Qt::NoPen);
                                   painter.setBrush(Ink::glass ? Ink::primary(0.1) : QColor::fromRgbF(1, 1, 1, 0.11));
                                   painter.drawEllipse(rect);
                                   painter.restore();
                                   Symbol::paint(painter, QStringLiteral("chevron.left"), rect, 12, mutedInk());
                               }),
            std::make_unique<PlainPressStyle>(), this);
    m_back->setToolTip(QStringLiteral("Back to the widgets"));
    m_back->setAccessibleName(QStringLiteral("Back"));
    connect(m_back, &QAbstractButton::clicked, this, [this] { m_vm.closeTakeover(); });

    m_title = new QLabel;
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(Typeface::text(19, QFont::Bold));
    m_title->setAttribute(Qt::WA_TranslucentBackground);
    QPalette palette = m_title->palette();
    palette.setColor(QPalette::WindowText, Ink::primary());
    m_title->setPalette(palette);
    // m_title is kept beside the marquee because refresh() sets the label's text and size
    // directly.
    m_marquee = new Marquee(QString(), m_title, this);

    // m_overflow is a plain QWidget pointer, so layoutChildren() places either kind without asking
    // which one it is.
    if (RenderMode::isActive) {
        m_overflow = new MenuGlyph(this);
    } else {
        auto *menuButton
            = new StyledButton(drawnLabel(kMenuGlyph, paintMenuGlyph), std::make_unique<PlainPressStyle>(), this);
        menuButton->setToolTip(QStringLiteral("More"));
        menuButton->setAccessibleName(QStringLiteral("More options"));
        connect(menuButton, &QAbstractButton::clicked, this, &MusicDashboard::popUpMenu);
        m_overflow = menuButton;
    }

    m_shuffle = modeButton([&media] { media.toggleShuffle(); }, [&media] { return media.shuffling(); });
    m_previous = skip(QStringLiteral("backward.fill"), QStringLiteral("Previous"), [&media] { media.previous(); });
    // Made without a label: the first refresh() supplies its symbol, tooltip, accessible name and
    // enabled state.
    m_playPause = new StyledButton(ButtonLabel(), std::make_unique<PlainPressStyle>(), this);
    connect(m_playPause, &QAbstractButton::clicked, this, [&media] { media.playPause(); });
    m_next = skip(QStringLiteral("forward.fill"), QStringLiteral("Next"), [&media] { media.next(); });
    m_repeat = modeButton([&media] { media.toggleRepeat(); }, [&media] { return media.repeating(); });

    // Both values are read in this widget's own paintEvent(), so their frames repaint the
    // dashboard and not a child.
    for (Animator *animator : {&m_shadow, &m_albumOpacity})
        animator->setOnFrame([this] { update(); });
    NotchViewing::observe(vm, this, [this] { refresh(); });
    // Every child must exist by now, since refresh() fills in and places all of them.
    refresh();
    // Play and pause morph into each other; the first state simply shows.
    m_playPause->setReplaceTransition(true);
}

MusicDashboard::~MusicDashboard() = default;

StyledButton *MusicDashboard::skip(const QString &symbol, const QString &help, std::function<void()> action)
{
    auto *button = new StyledButton(ButtonLabel(), std::make_unique<PlainPressStyle>(), this);
    // refresh() relabels both skip buttons in one loop and reads each one's symbol back from this
    // property.
    button->setProperty("symbol", symbol);
    button->setToolTip(help);
    button->setAccessibleName(help);
    connect(button, &QAbstractButton::clicked, this, std::move(action));
    return button;
}

StyledButton *MusicDashboard::modeButton(std::function<void()> action, std::function<bool()> isOn)
{
    auto *button = new StyledButton(ButtonLabel(), std::make_unique<PlainPressStyle>(), this);
    // Checkable, so accessibility reports the mode as a checked state. A click toggles the
    // check on its own; what shows is always what the player reports.
    button->setCheckable(true);
    // The order counts: the action first, then the player's answer. If the player has not changed
    // yet, the flipped check goes back, and the next refresh() sets it from the player again.
    // setChecked() emits toggled, not clicked, so the handler does not call itself.
    connect(button, &QAbstractButton::clicked, this, [button, action = std::move(action), isOn = std::move(isOn)] {
        action();
        button->setChecked(isOn());
    });
    return button;
}

QColor MusicDashboard::accent() const
{
    return m_vm.media().accent();
}

QString MusicDashboard::titleText() const
{
    const auto &track = m_vm.media().track();
    return track ? track->title : QStringLiteral("Not playing");
}

QString MusicDashboard::artistLine() const
{
    const auto &track = m_vm.media().track();
    return track && !track->artist.isEmpty() ? track->artist : QStringLiteral("Nothing is playing");
}

// Empty means no line to show: no track, no album name, or an album named exactly like the title,
// which would only say the same words twice. refresh() turns an empty result into a fade-out.
QString MusicDashboard::albumLine() const
{
    const auto &track = m_vm.media().track();
    if (!track || track->album.isEmpty() || track->album == track->title)
        return QString();
    return track->album;
}

// Follows the track's identity instead of the title text, so a new track can count as new to the
// marquee even when its title is the same.
QString MusicDashboard::marqueeKey() const
{
    const auto &track = m_vm.media().track();
    return track ? track->identity() : QStringLiteral("none");
}

// Runs at the end of construction and again on each notification, so it has to bear being repeated
// with nothing changed: fades start only on a change, and the title and marquee key are set only
// when they differ.
void MusicDashboard::refresh()
{
    const MediaController &media = m_vm.media();
    const bool playing = media.isPlaying();
    const bool hasTrack = media.track().has_value();

    const double shadow = playing ? kPlayingShadowOpacity : kPausedShadowOpacity;
    // An empty m_shownPlaying marks the first run, where the shadow takes its value at once. After
    // that only a flip eases it: pausing goes from 0.5 to 0.24 in 350 ms.
    if (!m_shownPlaying)
        m_shadow.jumpTo(shadow);
    else if (*m_shownPlaying != playing)
        m_shadow.easeTo(shadow, Animator::easeOut(), kShadowMs);
    m_shownPlaying = playing;

    const QString album = albumLine();
    const double albumOpacity = album.isEmpty() ? 0 : 1;
    // The text is compared, not the opacity. With the line fully shown, a change from one album to
    // another eases from 1 to 1, so the words simply swap; only a change to or from an empty line
    // fades visibly.
    if (!m_shownAlbum)
        m_albumOpacity.jumpTo(albumOpacity);
    else if (*m_shownAlbum != album)
        m_albumOpacity.easeTo(albumOpacity, Animator::easeOut(), kAlbumFadeMs);
    m_shownAlbum = album;
    // m_shownAlbum tells what is current and may be empty; m_fadingAlbum tells what to draw and
    // never goes back to empty.
    if (!album.isEmpty())
        m_fadingAlbum = album;

    if (m_title->text() != titleText()) {
        m_title->setText(titleText());
        // The label takes the size of its whole text here, however little room layoutChildren()
        // gives the marquee around it.
        m_title->adjustSize();
    }
    if (m_marquee->key() != marqueeKey())
        m_marquee->setKey(marqueeKey());

    // The transport row is disabled and faded without a track.
    const qreal rowOpacity = hasTrack ? 1 : kNoTrackOpacity;
    const QColor primary = faded(Ink::primary(), rowOpacity);
    // The draw callbacks hold copies of the symbol and color, so a button goes on drawing the old
    // state until its label is replaced. That is why labels are rebuilt on each refresh.
    for (StyledButton *button : {m_previous, m_next}) {
        const QString symbol = button->property("symbol").toString();
        button->setLabel(drawnLabel(kSkipSize, [symbol, primary](QPainter &painter, const QRectF &rect) {
            Symbol::paint(painter, symbol, rect, 19, primary);
        }));
        button->setEnabled(hasTrack);
    }
    const QString playSymbol = playing ? QStringLiteral("pause.fill") : QStringLiteral("play.fill");
    ButtonLabel playLabel = drawnLabel(kPlaySize, [playSymbol, primary](QPainter &painter, const QRectF &rect) {
        Symbol::paint(painter, playSymbol, rect, 26, primary);
    });
    playLabel.symbol = playSymbol; // what the button's replace effect follows
    m_playPause->setLabel(playLabel);
    m_playPause->setToolTip(playing ? QStringLiteral("Pause") : QStringLiteral("Play"));
    m_playPause->setAccessibleName(m_playPause->toolTip());
    m_playPause->setEnabled(hasTrack);
    updateModeButton(m_shuffle, QStringLiteral("shuffle"), QStringLiteral("Shuffle"), media.shuffling());
    updateModeButton(m_repeat, QStringLiteral("repeat"), QStringLiteral("Repeat"), media.repeating());

    // Needed here as well as on a resize: the notch height comes from the view model, so it can
    // change while this widget keeps its size. The update() after it repaints the artwork, artist
    // and album, which no child draws.
    layoutChildren();
    update();
}

void MusicDashboard::updateModeButton(StyledButton *button, const QString &symbol, const QString &word, bool on)
{
    const MediaController &media = m_vm.media();
    const bool hasTrack = media.track().has_value();
    const bool supported = media.supportsShuffleRepeat();
    // The two factors multiply: an unsupported mode shows at 0.35 with a track and at 0.4 * 0.35 =
    // 0.14 without one. While the mode is on, the fill gets a further 0.16 of that.
    const qreal opacity = (hasTrack ? 1 : kNoTrackOpacity) * (supported ? 1 : kUnsupportedOpacity);
    const QColor ink = faded(on ? accent() : mutedInk(), opacity);
    const QColor fill = on ? faded(accent(), kModeFillOpacity * opacity) : QColor(Qt::transparent);
    button->setLabel(drawnLabel(kModeSize, [symbol, ink, fill](QPainter &painter, const QRectF &rect) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(ContinuousShape::roundedRect(rect, kModeCornerRadius), fill);
        painter.restore();
        Symbol::paint(painter, symbol, rect, 15, ink);
    }));
    button->setProperty("symbol", symbol);
    button->setProperty("on", on);
    button->setEnabled(hasTrack && supported);
    button->setToolTip(supported ? word : word + QStringLiteral(" is not available for this player"));
    button->setAccessibleName(word);
    button->setChecked(on);
}

// For a 500 by 300 widget with an inset of 24 and a notch height of 32, the top is 42, the width
// 452 and the height 300 - 42 - 16 = 242.
QRectF MusicDashboard::contentRect() const
{
    const qreal top = m_vm.geometry().notchHeight + kContentTop;
    return QRectF(m_inset, top, width() - 2 * m_inset, height() - top - kContentBottom);
}

QRectF MusicDashboard::artworkRect() const
{
    const QRectF content = contentRect();
    return {content.left(), content.top(), kArtworkSide, kArtworkSide};
}

void MusicDashboard::resizeEvent(QResizeEvent *)
{
    layoutChildren();
}

// The track may have played on while the dashboard was hidden, so the position is asked for anew
// at each show.
void MusicDashboard::showEvent(QShowEvent *)
{
    m_vm.media().refreshPosition();
}

void MusicDashboard::layoutChildren()
{
    const qreal notchHeight = m_vm.geometry().notchHeight;
    // The strip starts 6 further left than the content: with an inset of 24 the back button's left
    // edge is at 18.
    const QPointF backAt(m_inset - kTopStripOutdent, DashboardBackButton::topIn(notchHeight, kBackSize.height()));
    m_back->setGeometry(QRectF(backAt, kBackSize).toRect());

    const QRectF content = contentRect();
    const QRectF art = artworkRect();
    const qreal menuLeft = content.right() - kMenuGlyph.width();
    m_overflow->setGeometry(QRectF(QPointF(menuLeft, art.center().y() - kMenuGlyph.height() / 2), kMenuGlyph).toRect());
    const qreal columnLeft = art.right() + kHeaderSpacing;
    // The text column gets what is left between artwork and menu, less two gaps of 14 and a spacer
    // of 8. At a width of 500 and an inset of 24 the column starts at 116 and the menu at 446,
    // which leaves 294. In a narrow widget it stops at 0 instead of turning negative.
    const qreal columnWidth
        = qMax<qreal>(0, menuLeft - kHeaderSpacing - kHeaderSpacerMinimum - kHeaderSpacing - columnLeft);
    const qreal artistHeight = QFontMetricsF(artistFont()).height();
    // Title and artist are centred on the artwork as one block, though the artist line is only
    // painted. paintEvent() uses the same font and spacing below the marquee, so a change to
    // either has to be made in both places.
    const qreal columnHeight = kMarqueeHeight + kHeaderTextSpacing + artistHeight;
    const qreal columnTop = art.center().y() - columnHeight / 2;
    m_marquee->setGeometry(QRectF(columnLeft, columnTop, columnWidth, kMarqueeHeight).toRect());

    const qreal scrubberHeight = m_scrubber->sizeHint().height();
    m_scrubber->setGeometry(
        QRectF(content.left(), art.bottom() + kScrubberTop, content.width(), scrubberHeight).toRect());

    // Five controls spread over the width, the first and last at the edges.
    const QList<StyledButton *> row {m_shuffle, m_previous, m_playPause, m_next, m_repeat};
    const QList<QSizeF> sizes {kModeSize, kSkipSize, kPlaySize, kSkipSize, kModeSize};
    qreal used = 0;
    for (const QSizeF &size : sizes)
        used += size.width();
    // The widths add up to 34 + 40 + 44 + 40 + 34 = 192; in a content width of 452 the four gaps
    // are (452 - 192) / 4 = 65 each.
    const qreal gap = qMax<qreal>(0, (content.width() - used) / (row.size() - 1));
    // The row is measured from the bottom of the content and the scrubber from the artwork, so
    // extra height opens up between the two.
    const qreal rowTop = content.bottom() - kTransportHeight;
    qreal x = content.left();
    for (qsizetype i = 0; i < row.size(); ++i) {
        row[i]->setGeometry(QRectF(QPointF(x, rowTop + (kTransportHeight - sizes[i].height()) / 2), sizes[i]).toRect());
        x += sizes[i].width() + gap;
    }
}

void MusicDashboard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const MediaController &media = m_vm.media();

    const QRectF art = artworkRect();
    const QPainterPath tile = ContinuousShape::roundedRect(art, kArtworkCornerRadius);
    // Painted before the artwork, which then covers the part of the shadow that lies under it.
    Blur::paintShadow(painter, tile, faded(accent(), m_shadow.value()), kShadowRadius, kShadowOffset);
    Artwork::paint(painter, art, media.artwork(), kArtworkCornerRadius);

    const QRect marquee = m_marquee->geometry();
    const QFontMetricsF artistMetrics(artistFont());
    painter.setFont(artistFont());
    painter.setPen(mutedInk());
    // QRect::bottom() is one less than top plus height, hence the + 1: a marquee at 60 with a
    // height of 24 has its bottom() at 83, and the artist line starts at 87.
    painter.drawText(
        QRectF(marquee.left(), marquee.bottom() + 1 + kHeaderTextSpacing, marquee.width(), artistMetrics.height()),
        Qt::AlignLeft | Qt::AlignTop, artistMetrics.elidedText(artistLine(), Qt::ElideRight, marquee.width()));

    // Last in the paint, so the opacity set inside needs no reset; anything drawn after it would
    // fade along with the album.
    if (m_albumOpacity.value() > 0) {
        const QRectF content = contentRect();
        const QRectF line(
            content.left(), m_scrubber->geometry().bottom() + 1 + kSecondLineTop, content.width(), kSecondLineHeight);
        const QFontMetricsF metrics(albumFont());
        painter.setOpacity(m_albumOpacity.value());
        painter.setFont(albumFont());
        painter.setPen(accent());
        // A line that just emptied fades out with its last text.
        painter.drawText(line, Qt::AlignCenter, metrics.elidedText(m_fadingAlbum, Qt::ElideRight, line.width()));
    }
}

// Without a track the open item is left out, while the copy item stays but is disabled. Both
// actions look up the track again when triggered, so if it changes while the menu is open, they
// act on the new one.
void MusicDashboard::fillMenu(QMenu &menu)
{
    const auto &track = m_vm.media().track();
    if (track) {
        QAction *open = menu.addAction(QStringLiteral("Open in ") + track->source.displayName);
        connect(open, &QAction::triggered, this, &MusicDashboard::openPlayer);
    }
    QAction *copy = menu.addAction(QStringLiteral("Copy Title and Artist"));
    copy->setEnabled(track.has_value());
    connect(copy, &QAction::triggered, this, &MusicDashboard::copyTrack);
}

void MusicDashboard::popUpMenu()
{
    // A new menu is filled at each click, so its items match the track of that moment. It opens at
    // the lower left corner of the control.
    QMenu *menu = NookMenu::make(this);
    fillMenu(*menu);
    NookMenu::popUp(menu, m_overflow->mapToGlobal(QPoint(0, m_overflow->height())));
}

void MusicDashboard::copyTrack()
{
    const auto &track = m_vm.media().track();
    if (!track)
        return;
    // With an empty artist the title is copied alone, without a trailing dash.
    QString text = track->title;
    if (!track->artist.isEmpty())
        text += QStringLiteral(" \u2014 ") + track->artist;
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
    Haptics::alignment();
}

void MusicDashboard::openPlayer()
{
    PlayerApplication::open(m_launcher, m_vm.media().track());
}
