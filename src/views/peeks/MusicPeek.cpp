/*
 * Shows the view model's current track as artwork, equaliser bars and a scrolling line. The
 * constructor builds the children, then refresh copies the media state into them, once at the end
 * of construction and again whenever the observer registered with NotchViewing calls back.
 * TrackLine sizes itself to its texts, and layoutChildren reads that size to place the marquee, so
 * it has to run after the texts change as well as after a resize.
 */
#include "views/peeks/MusicPeek.h"

#include "model/NotchViewModel.h"
#include "services/MediaController.h"
#include "views/kit/Marquee.h"
#include "views/kit/Symbol.h"
#include "views/kit/Typeface.h"
#include "views/kit/Visualizer.h"
#include "views/notch/CutoutRow.h"
#include "views/notch/NotchViewing.h"
#include "views/peeks/Artwork.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

// The marquee's content: the title, then a microphone and the artist when there is one.
class TrackLine : public QWidget
{
public:
    static constexpr qreal kSpacing = 8;
    static constexpr qreal kMicSize = 12;

    TrackLine() { setAttribute(Qt::WA_TranslucentBackground); }

    void setTexts(const QString &title, const QString &artist)
    {
        // Unchanged texts leave early, so a refresh caused by something else, such as play or
        // pause, neither resizes nor repaints the line.
        if (title == m_title && artist == m_artist)
            return;
        m_title = title;
        m_artist = artist;
        // The line takes its full natural width itself, however narrow the peek is. paintEvent
        // depends on this, since it gives the artist what remains up to width().
        resize(sizeHint());
        updateGeometry();
        update();
    }

    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(font15());
        qreal width = metrics.horizontalAdvance(m_title);
        // These are the same steps by which paintEvent advances x: gap, microphone, gap, artist.
        // Changing one without the other cuts the artist off or leaves a blank tail.
        if (!m_artist.isEmpty())
            width += kSpacing + Symbol::side(kMicSize) + kSpacing + metrics.horizontalAdvance(m_artist);
        return {int(std::ceil(width)), int(std::ceil(qMax(metrics.height(), Symbol::side(kMicSize))))};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        const QFontMetricsF metrics(font15());
        painter.setFont(font15());
        painter.setPen(CutoutPeek::primaryInk());
        qreal x = 0;
        const qreal titleWidth = metrics.horizontalAdvance(m_title);
        // The extra unit gives the title slack against rounding. It does not shift the artist, as
        // x advances by titleWidth alone.
        painter.drawText(QRectF(x, 0, titleWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, m_title);
        if (m_artist.isEmpty())
            return;
        x += titleWidth + kSpacing;
        const qreal mic = Symbol::side(kMicSize);
        Symbol::paint(painter, QStringLiteral("music.mic"), QRectF(x, (height() - mic) / 2, mic, mic), kMicSize,
            CutoutPeek::secondaryInk());
        x += mic + kSpacing;
        painter.setPen(CutoutPeek::secondaryInk());
        painter.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, m_artist);
    }

private:
    static QFont font15() { return Typeface::text(15, QFont::Bold); }

    QString m_title;
    QString m_artist;
};

MusicPeek::MusicPeek(NotchViewModel &vm, QWidget *parent)
    : CutoutPeek(vm, kPadding, parent)
    , m_artwork(new Artwork(vm.media().artwork(), kArtworkCornerRadius))
    , m_visualizer(new Visualizer(vm.media().isPlaying(), vm.media().accent(), kBarCount, kBarsHeight))
    , m_line(new TrackLine)
    , m_marquee(new Marquee(marqueeKey(), m_line, this))
{
    // A notch 32 high gives art of 32 - 8 = 24; one lower than the inset gives 0 instead of a
    // negative size.
    const qreal side = qMax<qreal>(0, vm.geometry().notchHeight - kArtworkInset);
    m_artwork->setFixedSize(QSizeF(side, side).toSize());
    m_row->setLeading(m_artwork);
    m_row->setTrailing(m_visualizer);
    m_marquee->setSpacing(Marquee::kDefaultSpacing);
    m_marquee->setSpeed(Marquee::kDefaultSpeed);
    m_marquee->setStartDelay(Marquee::kDefaultStartDelaySeconds);
    NotchViewing::observe(vm, this, [this] { refresh(); });
    // TrackLine starts without texts, so this first call is what fills it and gives the marquee
    // its first geometry.
    refresh();
}

QString MusicPeek::marqueeKey() const
{
    const auto &track = m_vm.media().track();
    return track ? track->identity() : QStringLiteral("none");
}

QString MusicPeek::titleText() const
{
    const auto &track = m_vm.media().track();
    return track ? track->title : QStringLiteral("Not playing");
}

bool MusicPeek::showsArtist() const
{
    const auto &track = m_vm.media().track();
    // Also guards refresh, which dereferences the track for its artist only when this is true.
    return track && !track->artist.isEmpty();
}

void MusicPeek::refresh()
{
    const MediaController &media = m_vm.media();
    m_artwork->setImage(media.artwork());
    m_visualizer->setActive(media.isPlaying());
    m_visualizer->setColor(media.accent());
    m_line->setTexts(titleText(), showsArtist() ? media.track()->artist : QString());
    // The key is passed on only when it differs, so updates within one track do not hand the
    // marquee its key again.
    if (m_marquee->key() != marqueeKey())
        m_marquee->setKey(marqueeKey());
    layoutChildren();
}

void MusicPeek::resizeEvent(QResizeEvent *event)
{
    CutoutPeek::resizeEvent(event);
    layoutChildren();
}

void MusicPeek::layoutChildren()
{
    const qreal notchHeight = m_vm.geometry().notchHeight;
    // The marquee draws its line at its top: centre the line in the row.
    const qreal lineHeight = m_line->sizeHint().height();
    // With a notch height of 32 and a line height of 20, the top is 32 + (40 - 20) / 2 = 42.
    m_marquee->setGeometry(QRectF(
        kPadding, notchHeight + (kMarqueeHeight - lineHeight) / 2, qMax<qreal>(0, width() - 2 * kPadding), lineHeight)
                               .toRect());
}
