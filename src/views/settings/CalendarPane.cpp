/*
 * Builds the calendar settings page and keeps its list of calendars in step with the controller.
 * The stored selection is a list of identifiers in which an empty list means every calendar;
 * isShown() and choose() hold that rule, and binding() ties it to the live settings for one
 * switch. A new list from the controller runs refreshCalendars(), which discards the old card,
 * builds another and then lets refreshEmpty() decide whether an explanation takes its place. A
 * change of permission runs refreshEmpty() alone, since the rows do not depend on it.
 */
#include "views/settings/CalendarPane.h"

#include "core/Paths.h"
#include "platform/CalendarStore.h"
#include "services/CalendarController.h"
#include "services/PermissionCenter.h"
#include "services/Settings.h"
#include "views/kit/KitLabel.h"
#include "views/kit/PillSwitch.h"
#include "views/kit/RowValue.h"
#include "views/kit/SettingsCard.h"
#include "views/kit/SettingsRawRow.h"
#include "views/kit/SettingsRow.h"
#include "views/kit/Skin.h"
#include "views/kit/StyledButton.h"
#include "views/kit/Typeface.h"
#include "views/settings/PaneBuilding.h"
#include "views/settings/PermissionLine.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

using namespace PaneBuilding;

namespace {

constexpr int kColourDot = 10;

// The calendar's own colour, as a filled circle.
class ColourDot final : public QWidget
{
public:
    explicit ColourDot(const QColor &colour)
        : m_colour(colour)
    {
        // A fixed size keeps the row's layout from stretching the dot into an oval.
        setFixedSize(kColourDot, kColourDot);
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Without a pen the ellipse fills the widget's rectangle exactly; an outline would be
        // centred on the edge and lose its outer half to clipping.
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_colour);
        painter.drawEllipse(QRectF(rect()));
    }

private:
    QColor m_colour;
};

// Keeps the order of the given list; an empty list gives an empty result, which as a selection
// means every calendar.
QStringList identifiers(const QList<CalendarChoice> &calendars)
{
    QStringList list;
    for (const CalendarChoice &calendar : calendars)
        list << calendar.identifier;
    return list;
}

} // namespace

// Once anything is selected, only the named calendars show. A selection holding just an identifier
// that is no longer listed therefore makes every listed switch read off.
bool CalendarPane::isShown(const QStringList &selected, const QString &identifier)
{
    return selected.isEmpty() || selected.contains(identifier);
}

// With A, B and C listed and nothing selected, turning B off first expands the selection to A, B,
// C and then leaves A, C. Turning A and C off as well empties the list, and by the empty rule all
// three show again.
QStringList CalendarPane::choose(
    QStringList selected, const QList<CalendarChoice> &available, const QString &identifier, bool on)
{
    // The first switch turned off while every calendar shows picks all the others explicitly.
    if (selected.isEmpty())
        selected = identifiers(available);
    // The check keeps an identifier from entering twice. It also makes turning on a calendar that
    // already shows harmless.
    if (on && !selected.contains(identifier))
        selected << identifier;
    // Removes every occurrence, so a stored list with duplicates still turns the calendar off; an
    // identifier that is absent changes nothing.
    if (!on)
        selected.removeAll(identifier);
    return selected;
}

// Both functions hold a copy of the identifier and look up the shared objects when called. They do
// not refer to the pane or to the row they were made for.
CalendarPane::Binding CalendarPane::binding(const QString &identifier) const
{
    return {[identifier] { return isShown(Settings::shared().selectedCalendars(), identifier); },
        [identifier](bool on) {
            Settings &settings = Settings::shared();
            // The available list is read at the moment of the switch, so expanding an empty
            // selection uses the calendars listed now, not those from when the row was built.
            settings.setSelectedCalendars(
                choose(settings.selectedCalendars(), CalendarController::shared().available(), identifier, on));
        }};
}

CalendarPane::CalendarPane(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    Settings &settings = Settings::shared();

    auto *general = new SettingsCard(QStringLiteral("General"), {},
        QStringLiteral("The widget shows the week across the top and today's events underneath. Its width is set in "
                       "Widgets."));
    general->addRow(
        new SettingsRow(QStringLiteral("calendar"), SystemColor::red, QStringLiteral("Show the Calendar Widget"), {},
            boolSwitch(
                this, [&settings] { return settings.showCalendar(); },
                [&settings](bool on) { settings.setShowCalendar(on); })));
    // The stepper works in doubles while the setting is a whole number, hence the conversions both
    // ways. The step of 1 between whole limits keeps the cast from dropping a fraction.
    general->addRow(new SettingsRow({}, Skin::accent(), QStringLiteral("Days Across the Top"), {},
        stepper(
            kMinimumDays, kMaximumDays, 1, 28, 6, [&settings] { return double(settings.calendarDaysShown()); },
            [&settings](double days) { settings.setCalendarDaysShown(qint64(days)); }, this)));
    general->addRow(new SettingsRow({}, Skin::accent(), QStringLiteral("Show Today's Past Events"), {},
        boolSwitch(
            this, [&settings] { return settings.calendarShowPastEvents(); },
            [&settings](bool on) { settings.setCalendarShowPastEvents(on); })));
    general->addRow(new SettingsRow({}, Skin::accent(), QStringLiteral("Show All-Day Events"), {},
        boolSwitch(
            this, [&settings] { return settings.calendarShowAllDay(); },
            [&settings](bool on) { settings.setCalendarShowAllDay(on); })));

    // No calendar to list: where calendars come from, unless the folder cannot be read.
    m_emptyCard = new SettingsCard(QStringLiteral("Calendars"), {},
        QStringLiteral("Quillbeam reads your calendars to list today's events. Nothing is written and nothing leaves "
                       "this computer."));
    m_emptyCard->addRow(new SettingsRow(
        QStringLiteral("calendar"), SystemColor::red, QStringLiteral("No Calendars Yet"), emptyText(), nullptr));
    // This card and the empty one are both built here and stay for the pane's life; refreshEmpty()
    // shows at most one of them.
    m_permissionCard = new SettingsCard(QStringLiteral("Permission"), {},
        QStringLiteral("Quillbeam reads your calendars to list today's events. Nothing is written and nothing leaves "
                       "this computer."));
    m_access = new PermissionLine(Permission::Calendars, QStringLiteral("calendar.badge.exclamationmark"),
        SystemColor::orange, QStringLiteral("Calendar Access"), emptyText());
    m_permissionCard->addRow(m_access);

    auto *cards = new QWidget;
    cards->setAttribute(Qt::WA_TranslucentBackground);
    // Kept in a member because the calendars card is inserted and removed while the page is open.
    m_cards = new QVBoxLayout(cards);
    m_cards->setContentsMargins(0, 0, 0, 0);
    m_cards->setSpacing(18);
    // The general card must stay first: refreshCalendars() inserts the calendars card at index 1,
    // directly below it.
    m_cards->addWidget(general);
    m_cards->addWidget(m_emptyCard);
    m_cards->addWidget(m_permissionCard);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(cards);

    connect(&CalendarController::shared(), &CalendarController::availableChanged, this, [this] { refreshCalendars(); });
    connect(&PermissionCenter::shared(), &PermissionCenter::statusesChanged, this, [this] { refreshEmpty(); });
    // Comes last because it uses the layout and both explanation cards created above.
    refreshCalendars();
}

// The returned pointer lasts only until the next refreshCalendars(), which deletes the card and
// its switches.
PillSwitch *CalendarPane::calendarSwitch(const QString &identifier) const
{
    for (const auto &[id, control] : m_switches) {
        if (id == identifier)
            return control;
    }
    return nullptr;
}

// Besides building the card, this appends each switch to m_switches, so the caller has to clear
// that list first and place the returned card in the layout.
SettingsCard *CalendarPane::makeCalendarsCard()
{
    auto *card = new SettingsCard(
        QStringLiteral("Calendars"), {}, QStringLiteral("With none selected, every calendar is shown."));
    for (const CalendarChoice &calendar : CalendarController::shared().available()) {
        auto *content = new QWidget;
        content->setAttribute(Qt::WA_TranslucentBackground);
        // Across the row, so the switch sits at the far end like every other row's.
        content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        auto *line = new QHBoxLayout(content);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(10);
        line->addWidget(new ColourDot(calendar.colour), 0, Qt::AlignVCenter);
        if (calendar.note.isEmpty()) {
            line->addWidget(new KitLabel(calendar.title, Typeface::text(13), Skin::label()), 0, Qt::AlignVCenter);
        } else {
            // Under the name: the calendar lists only part of its events.
            auto *names = new QVBoxLayout;
            names->setContentsMargins(0, 0, 0, 0);
            names->setSpacing(2);
            names->addWidget(new KitLabel(calendar.title, Typeface::text(13), Skin::label()));
            names->addWidget(
                new KitLabel(calendar.note, Typeface::text(11), Skin::secondaryLabel(), KitLabel::Wrap::Yes));
            line->addLayout(names, 1);
        }
        // The stretch takes the free width and pushes the switch to the far end; the fixed space
        // after it keeps a gap even when a long name uses up the line.
        line->addStretch(1);
        line->addSpacing(12);
        const Binding shown = binding(calendar.identifier);
        PillSwitch *control = boolSwitch(nullptr, shown.get, shown.set);
        line->addWidget(control, 0, Qt::AlignVCenter);
        m_switches.append({calendar.identifier, control});
        card->addRow(new SettingsRawRow(content));
    }
    StyledButton *selectAll = quietButton(QStringLiteral("Select All"), Skin::label());
    // Stores each identifier explicitly. Every switch reads on, as with an empty selection, but a
    // calendar that appears later is not in the list and starts off.
    connect(selectAll, &QAbstractButton::clicked, this,
        [] { Settings::shared().setSelectedCalendars(identifiers(CalendarController::shared().available())); });
    StyledButton *deselectAll = quietButton(QStringLiteral("Deselect All"), Skin::label());
    // Stores the empty selection, which isShown() reads as every calendar, including ones listed
    // later.
    connect(deselectAll, &QAbstractButton::clicked, this, [] { Settings::shared().setSelectedCalendars({}); });
    card->addRow(new SettingsRow(
        {}, Skin::accent(), QStringLiteral("All Calendars"), {}, sideBySide({selectAll, deselectAll}, 6)));
    return card;
}

void CalendarPane::refreshCalendars()
{
    // The rows follow the controller's list: the card is made again for each new one.
    m_switches.clear();
    // Deleting the widget also takes it out of the layout. The switch list is cleared beforehand
    // because its pointers refer to children of this card; on the first call the pointer is null,
    // which delete accepts.
    delete m_calendarsCard;
    // Stays null while nothing is listed, so calendarsCard() never returns the deleted card.
    m_calendarsCard = nullptr;
    const bool listed = !CalendarController::shared().available().isEmpty();
    if (listed) {
        m_calendarsCard = makeCalendarsCard();
        m_cards->insertWidget(1, m_calendarsCard);
    }
    // Runs in both cases, as the explanation cards must hide when calendars arrive and return when
    // the last one goes.
    refreshEmpty();
}

void CalendarPane::refreshEmpty()
{
    const bool listed = !CalendarController::shared().available().isEmpty();
    // Only a folder that cannot be read is a matter of permission; an absent or empty one is not.
    const PermissionStatus::Kind access = PermissionCenter::checkNow(Permission::Calendars).kind;
    // A status that could not be determined is treated like a refusal; every other kind leads to
    // the plain empty card.
    const bool refused = access == PermissionStatus::Kind::Denied || access == PermissionStatus::Kind::Unknown;
    // With calendars listed both cards are hidden. Otherwise the refusal picks between them, so
    // they never show together.
    m_emptyCard->setVisible(!listed && !refused);
    m_permissionCard->setVisible(!listed && refused);
}

QString CalendarPane::emptyText()
{
    QString folder = Paths::applicationSupport() + QStringLiteral("/calendars");
    const QString home = Paths::homeDir();
    // The added slash makes the match end at a folder name: with home /home/user, /home/user/x
    // becomes ~/x while /home/user2/x stays whole. An empty home is ruled out first, since the
    // lone slash would match any absolute path.
    if (!home.isEmpty() && folder.startsWith(home + QLatin1Char('/')))
        folder = QStringLiteral("~") + folder.mid(home.size());
    // Both values go into one arg() call, which replaces the markers in a single pass, so a folder
    // name that contains %2 is not filled in by mistake.
    return QStringLiteral("Calendars come from iCalendar (.ics) files in %1, and from the https or webcal "
                          "subscriptions listed one per line in its %2.")
        .arg(folder, QLatin1String(CalendarStore::kSubscriptionsFile));
}
