/*
 * Shows the playing track as a tile and turns clicks into playback commands. Changes published by
 * the view model reach refresh(), which starts the animations, updates the scrubber and buttons,
 * lays them out and asks for repaints. The art's size sets the column's width, and the scrubber's
 * height sets the room for the texts, so layoutChildren() settles the times before painting asks
 * showsAlbumLine(). The glow takes its own path: paintUnderlay() draws it on request, and
 * refreshUnderlay() remembers its last place in the window. Single clicks wait in m_singleClick,
 * where a double click can still cancel them.
 */
#include "views/music/MusicWidget.h"

#include "model/NotchViewModel.h"
#include "services/MediaController.h"
#include "services/Settings.h"
#include "views/kit/Blur.h"
#include "views/kit/ContinuousShape.h"
#include "views/kit/Ink.h"
#include "views/kit/NotchIconButtonStyle.h"
#include "views/kit/StyledButton.h"
#include "views/kit/Typeface.h"
#include "views/music/PlayerApplication.h"
#include "views/music/ProgressScrubber.h"
#include "views/notch/NotchViewing.h"
#include "views/peeks/Artwork.h"
#include "views/peeks/SourceBadge.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleHints>
#include <cmath>
#include <utility>

namespace {

constexpr qreal kTextSpacing = 1;
constexpr qreal kSpacerMinimum = 4;
constexpr qreal kTransportTopSpace = 2;
constexpr qreal kTransportHeight = 28; // the tallest button
constexpr qreal kModeGlyph = 11;
constexpr qreal kModeHit = 22;
// The closest the transport's buttons come to each other.
constexpr qreal kTightTransportSpacing = 4;

QFont titleFont()
{
    return Typeface::text(14, QFont::Bold);
}

QFont subtitleFont()
{
    return Typeface::text(12, QFont::DemiBold);
}

QFont albumFont()
{
    return Typeface::text(11, QFont::Normal);
}

} // namespace

// The scrubber and the five buttons must exist before refresh() runs, since it updates and lays
// out all of them.
MusicWidget::MusicWidget(NotchViewModel &vm, AppLauncher &launcher, qreal extrasNeed, QWidget *parent)
    : QWidget(parent)
    , m_vm(vm)
    , m_launcher(launcher)
    , m_extrasNeed(extrasNeed)
    , m_scrubber(new ProgressScrubber(vm.media(), ProgressScrubber::Style::widget, this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The button actions keep a reference to the controller, so it has to outlive the tile's
    // buttons.
    MediaController &media = vm.media();
    m_shuffle = modeButton(QStringLiteral("shuffle"), [&media] { media.toggleShuffle(); });
    m_previous = button(QStringLiteral("backward.fill"), 13, 26, [&media] { media.previous(); });
    m_playPause = button(QStringLiteral("play.fill"), 16, 28, [&media] { media.playPause(); });
    m_next = button(QStringLiteral("forward.fill"), 13, 26, [&media] { media.next(); });
    m_repeat = modeButton(QStringLiteral("repeat"), [&media] { media.toggleRepeat(); });

    // Each frame repaints the tile alone; none of these values changes the glow, so the window is
    // not asked to repaint it.
    for (Animator *animator : {&m_playScale, &m_veil, &m_trackFade})
        animator->setOnFrame([this] { update(); });
    // The view model re-publishes the controller's and the settings' changes as its own.
    NotchViewing::observe(vm, this, [this] { refresh(); });
    refresh();
    // Play and pause morph into each other; the first state simply shows.
    m_playPause->setReplaceTransition(true);
}

MusicWidget::~MusicWidget() = default;

// The fixed size matters to layoutChildren(), which adds up the buttons' widths to decide which of
// them fit. The tile is the parent and so owns the button.
StyledButton *MusicWidget::button(const QString &symbol, qreal glyphSize, qreal hit, std::function<void()> action)
{
    auto *b = new StyledButton(ButtonLabel::ofSymbol(symbol, glyphSize, Ink::primary()),
        std::make_unique<NotchIconButtonStyle>(hit, NotchIconButtonStyle::kDefaultPressedScale), this);
    b->setFixedSize(int(hit), int(hit));
    connect(b, &QAbstractButton::clicked, this, std::move(action));
    return b;
}

StyledButton *MusicWidget::modeButton(const QString &symbol, std::function<void()> action)
{
    return button(symbol, kModeGlyph, kModeHit, std::move(action));
}

// Below 48 points the column stops shrinking, so on a lower tile its contents run past the bottom
// edge.
qreal MusicWidget::columnHeight() const
{
    return qMax<qreal>(height(), kMinimumArtworkSide);
}

// With a height of 120, a width of 300 leaves 300 - 12 - 88 = 200, so the art takes the full 120.
// At 160 wide only 60 is left and the art is 60. At 80 wide the room is negative, the minimum
// gives 48, and the last step cuts it to 80 - 12 - 28 = 40.
qreal MusicWidget::artworkSide() const
{
    // A narrow tile draws its art smaller, leaving the column room for the transport.
    const qreal room = width() - kColumnGap - kTransportNeed;
    const qreal side = qMin(columnHeight(), qMax<qreal>(room, kMinimumArtworkSide));
    // Narrower still, the art gives way to play and pause.
    return qMax<qreal>(0, qMin(side, width() - kColumnGap - kPlayNeed));
}

// Compares the need with the column beside the art. With a need of 165 and art of 120, a width of
// 300 leaves 168 and passes, while 290 leaves 158 and does not.
bool MusicWidget::showsExtras() const
{
    return m_extrasNeed <= width() - artworkSide() - kColumnGap;
}

QString MusicWidget::title(const std::optional<Track> &track)
{
    return track ? track->title : QStringLiteral("Not playing");
}

// Falls from artist to album to the player's name. When the album is used here, albumLine() sees
// the repeat and returns nothing, so it is not printed twice.
QString MusicWidget::subtitle(const std::optional<Track> &track)
{
    if (!track)
        return QStringLiteral("Nothing is playing");
    if (!track->artist.isEmpty())
        return track->artist;
    if (!track->album.isEmpty())
        return track->album;
    return track->source.displayName;
}

// Measures the fonts that paintEvent() draws with, in the same order and with the same spacing; a
// change to one has to be made in the other.
qreal MusicWidget::textsHeight(bool withAlbum)
{
    qreal height = QFontMetricsF(titleFont()).height() + kTextSpacing + QFontMetricsF(subtitleFont()).height();
    if (withAlbum)
        height += kTextSpacing + QFontMetricsF(albumFont()).height();
    return height;
}

bool MusicWidget::showsAlbumLine() const
{
    // The spacer between the texts and the bar keeps its 4 points, with the stack's spacing on
    // both sides; a tile too low for that loses the album line rather than crowding the bar.
    return albumLine(m_vm.media().track())
        && textsHeight(true) + kTextSpacing + kSpacerMinimum + kTextSpacing <= scrubberTop();
}

// An artist named like the album also counts as a repeat, because the comparison is with the
// subtitle actually shown.
std::optional<QString> MusicWidget::albumLine(const std::optional<Track> &track)
{
    if (!track || track->album.isEmpty() || track->album == subtitle(track) || track->album == track->title)
        return std::nullopt;
    return track->album;
}

bool MusicWidget::showsGlow() const
{
    const MediaController &media = m_vm.media();
    return m_vm.settings().albumArtTint() && media.isPlaying() && !media.artwork().isNull();
}

// Mirrors the condition under which paintArtwork() draws the badge, so the two have to change
// together.
bool MusicWidget::showsBadge() const
{
    return m_vm.media().track().has_value();
}

// Safe to call for a change that does not concern the tile: animations start only when their
// target or the track differs, and refreshUnderlay() compares before it repaints.
void MusicWidget::refresh()
{
    const MediaController &media = m_vm.media();
    const bool playing = media.isPlaying();
    const bool hasArtwork = !media.artwork().isNull();
    // An empty m_shownPlaying differs from both true and false, so the first call always enters
    // here and jumps to its scale instead of springing from 1.
    if (m_shownPlaying != playing) {
        if (m_shownPlaying) {
            m_playScale.springTo(playing ? 1 : kPausedScale, kPlaySpring);
        } else {
            m_playScale.jumpTo(playing ? 1 : kPausedScale);
        }
        m_shownPlaying = playing;
    }
    // The veil also follows the artwork coming and going, on the same spring.
    const double veil = !playing && hasArtwork ? kVeilOpacity : 0;
    // Compared with the target, not the current value, so a refresh in mid-spring does not start
    // the movement again.
    if (veil != m_veil.target())
        m_veil.springTo(veil, kPlaySpring);

    const QString identity = media.track() ? media.track()->identity() : QString();
    // Having no track counts as an empty identity, so losing a track is a change like any other.
    // m_shownPlaying is tested for holding a value, not for playing.
    if (identity != m_shownIdentity) {
        // The texts of a new track fade in; the first ones simply show.
        if (m_shownPlaying && !m_firstRefresh) {
            // Jumping to 0 first makes a track that changes during a fade start from invisible
            // again.
            m_trackFade.jumpTo(0);
            m_trackFade.easeTo(1, Animator::easeInOut(), kTrackChangeMs);
        }
        m_shownIdentity = identity;
    }
    m_firstRefresh = false;

    const bool hasTrack = media.track().has_value();
    m_scrubber->setEnabled(hasTrack);
    m_scrubber->setContentOpacity(hasTrack ? 1 : kDisabledOpacity);

    // Starting from the current label keeps its size and ink; only the symbol is exchanged.
    ButtonLabel playLabel = m_playPause->label();
    playLabel.symbol = playing ? QStringLiteral("pause.fill") : QStringLiteral("play.fill");
    m_playPause->setLabel(playLabel);

    const QString player = hasTrack ? media.track()->source.displayName : QStringLiteral("This player");
    updateModeButton(m_shuffle, QStringLiteral("shuffle"), media.shuffling(),
        player + QStringLiteral(" cannot be shuffled from here"));
    updateModeButton(m_repeat, QStringLiteral("repeat"), media.repeating(),
        player + QStringLiteral(" cannot be set to repeat from here"));
    // The layout depends on the track as well as the size: a longer duration widens the times and
    // can make them no longer fit.
    layoutChildren();
    update();
    refreshUnderlay();
}

// The disabled look is made by scaling the ink's alpha, so an active mode keeps its accent hue at
// 0.35 of its strength.
void MusicWidget::updateModeButton(StyledButton *button, const QString &symbol, bool on, const QString &unsupportedHelp)
{
    const bool supported = m_vm.media().supportsShuffleRepeat();
    QColor ink = on ? Ink::accent() : (Ink::glass ? Ink::primary(0.55) : Ink::faint());
    if (!supported)
        ink.setAlphaF(ink.alphaF() * kDisabledOpacity);
    button->setLabel(ButtonLabel::ofSymbol(symbol, kModeGlyph, ink));
    button->setEnabled(supported);
    button->setToolTip(supported ? QString() : unsupportedHelp);
}

void MusicWidget::resizeEvent(QResizeEvent *)
{
    layoutChildren();
    refreshUnderlay();
}

// Moving changes nothing inside the tile, but the glow lies in the window's coordinates and has to
// follow.
void MusicWidget::moveEvent(QMoveEvent *)
{
    refreshUnderlay();
}

// Counts up from the bottom. With a column of 120 and a scrubber 30 high, the result is 120 - 28 -
// 2 - 1 - 30 = 59. It changes when the scrubber's times are switched, so read it after that.
qreal MusicWidget::scrubberTop() const
{
    // The playback bar and the transport sit at the bottom of the column; the texts at its top.
    const qreal transportTop = columnHeight() - kTransportHeight;
    return transportTop - kTransportTopSpace - kTextSpacing - m_scrubber->sizeHint().height();
}

// Art first, then the times, then the scrubber's place, then the buttons: each step uses what the
// one before has settled.
void MusicWidget::layoutChildren()
{
    const qreal side = artworkSide();
    const qreal columnX = side + kColumnGap;
    const qreal columnWidth = qMax<qreal>(0, width() - columnX);
    const qreal transportTop = columnHeight() - kTransportHeight;
    // A tile too low for the title and artist above the bar with its times under it (the
    // shortest Nook), or too narrow for the two times side by side, drops the times: the bar
    // still shows how far the track has played.
    m_scrubber->setShowsTimes(true);
    // Both tests measure the scrubber with its times on. Left off from an earlier pass, its
    // smaller height would make the texts seem to fit, and the times would switch at every other
    // layout.
    if (textsHeight(false) + kTextSpacing + kSpacerMinimum + kTextSpacing > scrubberTop()
        || !m_scrubber->timesFit(columnWidth))
        m_scrubber->setShowsTimes(false);
    m_scrubber->setGeometry(QRectF(columnX, scrubberTop(), columnWidth, m_scrubber->sizeHint().height()).toRect());

    // The transport stays in the column, off the art: what does not fit goes, the mode buttons
    // first, then the skips; the spacing closes up before anything goes.
    const auto rowWidth = [](const QList<StyledButton *> &row, qreal spacing) {
        // An empty row gives a negative width, which fits any column. The empty last choice is
        // therefore always accepted and the search below always ends with a match.
        qreal sum = spacing * qreal(row.size() - 1);
        for (StyledButton *b : row)
            sum += b->width();
        return sum;
    };
    // Ordered from fullest to emptiest; the first that fits at the tightest spacing wins. The five
    // buttons need 124 + 4 * 4 = 140, the three 80 + 2 * 4 = 88, play alone 28.
    QList<QList<StyledButton *>> choices;
    if (showsExtras())
        choices << QList<StyledButton *> {m_shuffle, m_previous, m_playPause, m_next, m_repeat};
    choices << QList<StyledButton *> {m_previous, m_playPause, m_next} << QList<StyledButton *> {m_playPause}
            << QList<StyledButton *> {};
    QList<StyledButton *> row;
    for (const QList<StyledButton *> &choice : std::as_const(choices)) {
        if (rowWidth(choice, kTightTransportSpacing) <= columnWidth) {
            row = choice;
            break;
        }
    }
    for (StyledButton *b : {m_shuffle, m_previous, m_playPause, m_next, m_repeat})
        b->setVisible(row.contains(b));
    // The preferred spacing shrinks only as far as needed. Three buttons at 18 take 116; in a
    // column of 100 the spacing becomes (100 - 80) / 2 = 10. It cannot fall below 4, since the row
    // was chosen to fit at that. The size check keeps a lone button from dividing by zero.
    qreal spacing = transportSpacing();
    if (row.size() > 1 && rowWidth(row, spacing) > columnWidth)
        spacing = (columnWidth - rowWidth(row, 0)) / qreal(row.size() - 1);
    // Centres the row in the column, so a closed-up row starts exactly at the column's left edge.
    qreal x = columnX + (columnWidth - rowWidth(row, spacing)) / 2;
    for (StyledButton *b : std::as_const(row)) {
        b->move(QPointF(x, transportTop + (kTransportHeight - b->height()) / 2).toPoint());
        x += b->width() + spacing;
    }
}

// Blurring is costly and paints are frequent, so one image is kept and made again only when the
// art, its side or the pixel scale changes.
QImage MusicWidget::glowImage(qreal side, qreal deviceScale)
{
    const QImage &art = m_vm.media().artwork();
    // The scale's part is shifted by 40 bits to keep it apart from the side's, which is counted in
    // thousandths of a point.
    const qint64 key = art.cacheKey() ^ qint64(side * 1000) ^ (qint64(deviceScale * 100) << 40);
    if (key == m_glowKey && !m_glow.isNull())
        return m_glow;
    // The art filling the scaled square, blurred, with room for the blur to spread.
    const qreal scaled = side * kGlowScale;
    const qreal margin = kGlowBlurRadius * 2;
    // For a side of 100 at scale 2: the art is 120, the margin 52 on each side, so (120 + 104) * 2
    // = 448 pixels.
    const int pixels = int(std::ceil((scaled + 2 * margin) * deviceScale));
    QImage glow(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    glow.fill(Qt::transparent);
    {
        QPainter painter(&glow);
        painter.scale(deviceScale, deviceScale);
        Artwork::paint(painter, QRectF(margin, margin, scaled, scaled), art, 0);
    }
    Blur::blurImage(glow, Blur::sigmaForRadius(kGlowBlurRadius) * deviceScale);
    // Set only after the painting and blurring, which work in raw pixels with an explicit scale;
    // from here on the image measures itself in points.
    glow.setDevicePixelRatio(deviceScale);
    m_glow = glow;
    m_glowKey = key;
    return m_glow;
}

QRectF MusicWidget::underlayRect() const
{
    if (!showsGlow())
        return {};
    // The scaled art's square with room for the blur, centred on the art.
    const qreal side = artworkSide();
    // Must match the margin in glowImage(), or the image would sit off centre. For a side of 100
    // the reach is 10 + 52 = 62, giving a square of 224 points, the same as the image.
    const qreal reach = (side * kGlowScale - side) / 2 + kGlowBlurRadius * 2;
    return QRectF(0, 0, side, side).adjusted(-reach, -reach, reach, reach);
}

// Expects a painter whose origin is the tile's top left corner. An empty rectangle stands for a
// glow that is not shown.
void MusicWidget::paintUnderlay(QPainter &painter)
{
    const QRectF area = underlayRect();
    if (area.isEmpty())
        return;
    painter.save();
    painter.setOpacity(kGlowOpacity);
    painter.drawImage(area.topLeft(), glowImage(artworkSide(), Blur::deviceScale(painter)));
    painter.restore();
}

void MusicWidget::refreshUnderlay()
{
    // The glow reaches past this tile and past the Nook body, so the window repaints it.
    QWidget *top = window();
    if (top == this)
        return;
    const QRect now = underlayRect().translated(mapTo(top, QPoint(0, 0))).toAlignedRect();
    // The art's key reveals a new cover at an unchanged place; 0 stands for no glow.
    const qint64 state = showsGlow() ? m_vm.media().artwork().cacheKey() : 0;
    if (now == m_underlayInWindow && state == m_underlayState)
        return;
    // The old place is included so that a glow which moved, shrank or vanished is wiped there.
    top->update(QRegion(m_underlayInWindow) + now);
    m_underlayInWindow = now;
    m_underlayState = state;
}

void MusicWidget::paintArtwork(QPainter &painter)
{
    const MediaController &media = m_vm.media();
    const qreal side = artworkSide();
    const QRectF square(0, 0, side, side);
    const qreal radius = kArtworkCornerFraction * side;

    painter.save();
    const qreal scale = m_playScale.value();
    // Moves the origin to the centre so the art shrinks evenly: at a scale of 0.9 a side of 100
    // leaves 5 points free all round.
    painter.translate(square.center());
    painter.scale(scale, scale);
    painter.translate(-square.center());
    Artwork::paint(painter, square, media.artwork(), radius);
    // A spring may swing past its target; a value at or below the threshold, even a negative one,
    // draws nothing.
    if (m_veil.value() > 0.001)
        painter.fillPath(ContinuousShape::roundedRect(square, radius), QColor::fromRgbF(0, 0, 0, m_veil.value()));
    painter.restore();

    if (const auto &track = media.track()) {
        // Drawn after the restore, so the badge neither shrinks nor darkens with paused art. For a
        // side of 100 it is 17 wide and starts at 100 - 4.5 - 17 = 78.5.
        const qreal badge = kBadgeFraction * side;
        const qreal inset = kBadgeInsetFraction * side;
        SourceBadge::paint(
            painter, QPointF(side - inset - badge, side - inset - badge), m_launcher, track->source, badge);
    }
}

void MusicWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    paintArtwork(painter);

    const auto &track = m_vm.media().track();
    const qreal columnX = artworkSide() + kColumnGap;
    const qreal columnWidth = qMax<qreal>(0, width() - columnX);
    // Set after the art is painted, so only the texts fade on a track change.
    painter.setOpacity(m_trackFade.value());
    qreal y = 0;
    // Each call draws at y and moves it down for the next, so the order of the calls is the order
    // on screen.
    auto line = [&](const QString &text, const QFont &font, const QColor &color) {
        const QFontMetricsF metrics(font);
        painter.setFont(font);
        painter.setPen(color);
        painter.drawText(QRectF(columnX, y, columnWidth, metrics.height()), Qt::AlignLeft | Qt::AlignTop,
            metrics.elidedText(text, Qt::ElideRight, columnWidth));
        y += metrics.height() + kTextSpacing;
    };
    line(title(track), titleFont(), Ink::primary());
    line(subtitle(track), subtitleFont(), Ink::glass ? Ink::primary(0.72) : Ink::secondary());
    // showsAlbumLine() is true only when albumLine() holds a value, which the dereference relies
    // on.
    if (showsAlbumLine())
        line(*albumLine(track), albumFont(), Ink::glass ? Ink::primary(0.55) : Ink::faint());
}

// QWidget's own handler ignores the press, which would hand it to the parent, and the release
// would then not arrive here.
void MusicWidget::mousePressEvent(QMouseEvent *event)
{
    event->accept();
}

// A double click arrives as press, release, double click, release. The first release starts the
// wait, the double click cancels it, and the last release is swallowed by the flag.
void MusicWidget::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
        return;
    if (std::exchange(m_endingDoubleClick, false))
        return;
    // Wait for a possible second click: the double click takes precedence.
    m_singleClick.schedule(doubleClickWaitMs(), [this] {
        // Checked when the wait ends, as the notch can have closed in the meantime.
        if (m_vm.status() == NotchStatus::opened)
            m_vm.openTakeover(NotchViewModel::Takeover::music);
    });
}

qint64 MusicWidget::doubleClickWaitMs()
{
    return QGuiApplication::styleHints()->mouseDoubleClickInterval();
}

void MusicWidget::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_singleClick.cancel();
    m_endingDoubleClick = true;
    openPlayer();
}

void MusicWidget::openPlayer()
{
    PlayerApplication::open(m_launcher, m_vm.media().track());
}
