/*
 * Builds a page of three cards: which player to read, how long a new track is shown, and whether
 * shuffle and repeat are available. The two pickers read and write the shared Settings object
 * directly, and a handler registered at the end shows or dims what depends on it. A stored value
 * that a picker does not offer is left untouched; the duration picker shows the nearest stop in
 * its place.
 */
#include "views/settings/MediaPane.h"

#include "core/SystemColours.h"
#include "services/MediaController.h"
#include "services/Settings.h"
#include "views/kit/KitLabel.h"
#include "views/kit/PillSwitch.h"
#include "views/kit/SettingsCard.h"
#include "views/kit/SettingsRow.h"
#include "views/kit/Skin.h"
#include "views/kit/Typeface.h"
#include "views/settings/PaneBuilding.h"

#include <QComboBox>
#include <QVBoxLayout>
#include <cmath>

using namespace PaneBuilding;

double MediaPane::snap(double seconds)
{
    // Needs at least one stop. The strict comparison keeps the earlier stop on a tie: between
    // neighbours 1 and 2, 1.5 gives 1 and 1.6 gives 2. NaN compares false throughout and so gives
    // the first stop.
    double best = kStops.first();
    for (double stop : kStops) {
        if (std::abs(stop - seconds) < std::abs(best - seconds))
            best = stop;
    }
    return best;
}

MediaPane::MediaPane(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    Settings &settings = Settings::shared();

    // No Linux player answers to the Music application's name, so it is no choice here; a stored
    // "music" is kept, selects nothing and is explained under the picker.
    m_source = picker(
        {{QStringLiteral("Now Playing"), QStringLiteral("system")},
            {QStringLiteral("Spotify"), QStringLiteral("spotify")}},
        170, [&settings] { return QVariant(settings.preferredMediaSource()); },
        [&settings](const QVariant &source) { settings.setPreferredMediaSource(source.toString()); }, this);
    auto *sourceRow = new SettingsRow(QStringLiteral("music.note"), QColor(SystemColour::pink),
        QStringLiteral("Read Now Playing From"), QString(), m_source);
    auto *unavailable
        = new KitLabel(QStringLiteral("The player chosen before is not available on this system. Pick one above."),
            Typeface::text(11.5), Skin::secondaryLabel(), KitLabel::Wrap::Yes);
    auto *sourceCard = new SettingsCard(QStringLiteral("Media Source"), {},
        QStringLiteral("Now Playing follows whatever is actually making sound, browsers included. Naming a single app "
                       "instead is more precise but ignores everything else."));
    sourceCard->addRow(sourceRow);
    // This label is added to the card without a SettingsRow around it, so it has to bring the
    // row's side padding itself.
    unavailable->setContentsMargins(SettingsRow::kPaddingH, 0, SettingsRow::kPaddingH, 8);
    sourceCard->addRow(unavailable);

    auto *peekCard = new SettingsCard(QStringLiteral("Playback Peek"), {},
        QStringLiteral("A glimpse of the new track slides down as it starts, then retracts on its own."));
    peekCard->addRow(new SettingsRow(QStringLiteral("play.rectangle.fill"), QColor(SystemColour::red),
        QStringLiteral("Show on Track Change"), QString(),
        boolSwitch(
            this, [&settings] { return settings.musicLiveActivity(); },
            [&settings](bool on) { settings.setMusicLiveActivity(on); })));
    Entries durations;
    // Each entry carries the stop itself as its value. snap() returns one of the same numbers, so
    // the picker can find its entry by plain equality. The singular needs its own case; a stop of
    // 2 gives "2 seconds".
    for (double stop : kStops)
        durations.append({stop == 1 ? QStringLiteral("1 second") : QStringLiteral("%1 seconds").arg(stop), stop});
    // Only the picker snaps; the stored value stays until the user picks.
    m_duration = picker(
        durations, 130, [&settings] { return QVariant(snap(settings.activityDuration())); },
        [&settings](const QVariant &seconds) { settings.setActivityDuration(seconds.toDouble()); }, this);
    auto *durationRow = new SettingsRow(QString(), Skin::accent(), QStringLiteral("Show For"), QString(), m_duration);
    peekCard->addRow(durationRow);

    auto *controlsCard = new SettingsCard(QStringLiteral("Media Controls"), {},
        QStringLiteral(
            "The player shows shuffle, previous, play, next and repeat. Shuffle and repeat are driven over "
            "MPRIS, so they work with players that offer them, Spotify among them; with anything else playing "
            "(a browser, say) they are shown dimmed, because that player has no command for them."));
    // One reading decides both the word and its colour, so the two cannot disagree.
    const bool supported = MediaController::shared().supportsShuffleRepeat();
    controlsCard->addRow(new SettingsRow(QString(), Skin::accent(), QStringLiteral("Shuffle and Repeat"), {},
        new KitLabel(supported ? QStringLiteral("Available") : QStringLiteral("Not available"), Typeface::text(12.5),
            supported ? Skin::positive() : Skin::secondaryLabel())));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(column({sourceCard, peekCard, controlsCard}));

    // A stored "auto" or "music" is none of them: the source picker selects nothing.
    onSettingsChange(this, [unavailable, durationRow, &settings] {
        // Only "music" brings up the note. A stored "auto" also leaves the picker empty, but it
        // never named a particular player, so the note would not fit.
        unavailable->setVisible(settings.preferredMediaSource() == QLatin1String("music"));
        // The duration means nothing while the peek is off, so its row is dimmed and the stored
        // value kept.
        durationRow->setEnabled(settings.musicLiveActivity());
    });
}
