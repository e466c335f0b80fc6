/*
 * Builds the option rows of one widget at a time: rows() looks the section up in a static table
 * and calls the builder found there, which returns new widgets in display order. The controls read
 * the shared Settings through small getters and write back through setters, while counts and
 * buttons follow signals of the shared controllers. Typed text passes through the pure helpers
 * (split, wholeNumber, manualLocation and the binding functions) before it is stored. The unsaved
 * API key draft lives in the WidgetOptions object and handlers in ai() capture that object, so it
 * must outlive the rows it made.
 */
#include "views/settings/widgets/WidgetOptions.h"

#include "core/IcuFormat.h"
#include "core/RenderMode.h"
#include "core/TaskSlot.h"
#include "platform/Pasteboard.h"
#include "services/APIKeyVault.h"
#include "services/BluetoothController.h"
#include "services/CalendarController.h"
#include "services/CircleSearchModel.h"
#include "services/ClipboardController.h"
#include "services/GlobalHotkey.h"
#include "services/LocalStore.h"
#include "services/MeetingController.h"
#include "services/NotesController.h"
#include "services/Settings.h"
#include "services/ShortcutsService.h"
#include "services/SportsGame.h"
#include "services/StocksController.h"
#include "services/SystemTunewire.h"
#include "services/TodoController.h"
#include "services/WeatherController.h"
#include "views/kit/HotKeyRecorderButton.h"
#include "views/kit/KitLabel.h"
#include "views/kit/PillSwitch.h"
#include "views/kit/RowValue.h"
#include "views/kit/SettingsCard.h"
#include "views/kit/SettingsRawRow.h"
#include "views/kit/SettingsRow.h"
#include "views/kit/Skin.h"
#include "views/kit/Spinner.h"
#include "views/kit/Symbol.h"
#include "views/kit/SymbolView.h"
#include "views/kit/Typeface.h"
#include "views/kit/ValueStepper.h"
#include "views/settings/PaneBuilding.h"
#include "views/settings/SettingsView.h"
#include "views/settings/widgets/LeagueToggle.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>
#include <cmath>
#include <limits>
#include <memory>

namespace {

Settings &settings()
{
    return Settings::shared();
}

// Tabs and Unicode space separators count as blank, so a no-break space is trimmed too. A line
// break is in neither group and stays part of the piece.
bool isBlank(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

// Rows whose number follows a controller, as one row of the card: the same hairlines
// between them, and hidden (taking the card's divider with it) while there are none.
class RowStack : public QWidget
{
public:
    // A spacing of one pixel between rows leaves the gap in which paintEvent draws the divider;
    // with a spacing of 0 the lines would fall under the rows.
    RowStack()
    {
        setAttribute(Qt::WA_TranslucentBackground);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        m_layout = new QVBoxLayout(this);
        m_layout->setContentsMargins(0, 0, 0, 0);
        m_layout->setSpacing(1);
    }

    // The old rows leave at once and are deleted once the event that asked for new ones
    // (perhaps a click on one of them) has returned.
    void setRows(const QList<QWidget *> &rows)
    {
        // Takes rows that are built already. Each is wrapped in a maker that just hands it over,
        // and passing the full count as the batch size places them in one pass, so no finished
        // widget is left waiting without a parent.
        QList<Maker> makers;
        for (QWidget *row : rows)
            makers << [row] { return row; };
        setRows(makers, rows.size());
    }

    using Maker = std::function<QWidget *()>;
    // Rows made a few at a time, each few on a turn of the event loop of its own, from the
    // first: many rows made at once would hold the window and the notch for as long as all of
    // them take. Under the render flag all at once.
    void setRows(const QList<Maker> &makers, qsizetype atOnce = kRowsAtOnce)
    {
        // Removing a row from the layout does not take it out of the stack's children, so it is
        // hidden and unparented as well. The delete is deferred because the row may hold the
        // control whose signal led here.
        for (QWidget *old : std::as_const(m_rows)) {
            m_layout->removeWidget(old);
            old->hide();
            old->setParent(nullptr);
            old->deleteLater();
        }
        m_rows.clear();
        // The new makers and the count go in before makeRows runs, since it continues from m_made.
        // A batch still pending from the previous list is cancelled, or it would draw on the new
        // makers out of turn.
        m_toMake = makers;
        m_made = 0;
        m_nextRows.cancel();
        makeRows(RenderMode::isActive ? makers.size() : atOnce);
    }

    static constexpr qsizetype kRowsAtOnce = 6;

protected:
    // Draws a one-pixel line in the gap above each row except the first, inset at both ends like
    // the card's own dividers. With rows 40 pixels high the second starts at 41 and its line is at
    // y = 40.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        for (int i = 1; i < m_rows.size(); ++i) {
            const int y = m_rows.at(i)->geometry().top() - 1;
            p.fillRect(
                QRectF(SettingsCard::kDividerInset, y, width() - 2 * SettingsCard::kDividerInset, 1), Skin::divider());
        }
    }

private:
    // Makes up to `count` further rows from where the last call stopped, and schedules itself
    // while makers remain. With 14 makers and batches of 6, m_made goes 6, 12, 14 over three
    // calls; the last is cut short by the min() with the list size.
    void makeRows(qsizetype count)
    {
        const qsizetype end = std::min(m_made + count, m_toMake.size());
        for (; m_made < end; ++m_made) {
            QWidget *row = m_toMake.at(m_made)();
            m_rows << row;
            m_layout->addWidget(row);
        }
        // Visibility is decided from the makers, so it has to be set before the list is cleared
        // below; afterwards a stack that has just been filled would look empty and be hidden.
        setVisible(!m_toMake.isEmpty());
        if (m_made < m_toMake.size()) {
            m_nextRows.schedule(0, [this] { makeRows(kRowsAtOnce); });
        } else {
            // Once the last row is made the makers go, and with them whatever they captured. The
            // index returns to 0 to match the empty list.
            m_toMake.clear();
            m_made = 0;
        }
        // The new rows' controls joined the window's Tab chain at its end.
        if (count > 0 && isVisible())
            SettingsView::refreshFocusOrder(this);
    }

    QVBoxLayout *m_layout;
    // Holds the rows made so far, not the ones still to come, so paintEvent draws no divider for a
    // row that does not exist yet.
    QList<QWidget *> m_rows;
    QList<Maker> m_toMake;
    // The index of the next maker to call; it is never past the end of m_toMake, because makeRows
    // and setRows reset the two together.
    qsizetype m_made = 0;
    TaskSlot m_nextRows;
};

// A filled circle 10 points across in a fixed colour; calendar() puts one before each calendar's
// title. It has no setter, as a changed calendar list gets new rows and new dots.
class ColourDot : public QWidget
{
public:
    explicit ColourDot(const QColor &colour)
        : m_colour(colour)
    {
        setFixedSize(10, 10);
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_colour);
        p.drawEllipse(QRectF(rect()));
    }

private:
    QColor m_colour;
};

// Makes a bare field of fixed width, returned without a parent or a handler. The caller decides
// what commits it: Return alone for the lists of symbols, teams and presets, or also leaving the
// field for numbers and places.
QLineEdit *textField(const QString &placeholder, int width)
{
    auto *field = new QLineEdit;
    field->setPlaceholderText(placeholder);
    field->setFixedWidth(width);
    return field;
}

// A field of a Double in the user's locale that commits on Return and on leaving it; text
// that is no number goes back to the stored value.
QLineEdit *numberField(
    const QString &title, int width, std::function<double()> get, std::function<void(double)> set, QObject *context)
{
    QLineEdit *field = textField(title, width);
    field->setAccessibleName(title);
    auto text = [get] { return WidgetOptions::localNumber(get()); };
    // The text is set again after every commit, from the getter and not from what was typed. So a
    // setter that changes or drops the value shows its result: for a holding, typing -3 removes
    // the entry and the field then shows the number for 0.
    QObject::connect(field, &QLineEdit::editingFinished, field, [field, set, text] {
        if (const std::optional<double> value = WidgetOptions::readLocalNumber(field->text()))
            set(*value);
        field->setText(text());
    });
    PaneBuilding::showStored(field, text, context);
    return field;
}

// Sets a row's input fields side by side with the field spacing; WidgetOptions::group does the
// same for counts and buttons with a spacing of its own.
QWidget *fieldGroup(const QList<QWidget *> &items)
{
    return PaneBuilding::sideBySide(items, WidgetOptions::kFieldSpacingPt);
}

} // namespace

// Keeps the two services that ai() passes on: the pasteboard for its Paste button and the
// registrar for the hot key recorder.
WidgetOptions::WidgetOptions(Pasteboard &pasteboard, HotKeyRegistrar &hotKeys, QObject *parent)
    : QObject(parent)
    , m_pasteboard(pasteboard)
    , m_hotKeys(hotKeys)
{
}

// One line per widget with options, in catalogue order.
const QList<WidgetOptions::Section> &WidgetOptions::sectionTable()
{
    // Pairs a section with the member function that builds its rows. hasSection() and rows() both
    // search this table, so a new widget's options need a method and a line here, and nothing else
    // in the lookup changes.
    static const QList<Section> table {
        {NookSection::music, &WidgetOptions::music},
        {NookSection::calendar, &WidgetOptions::calendar},
        {NookSection::shortcuts, &WidgetOptions::shortcutList},
        {NookSection::mirror, &WidgetOptions::mirror},
        {NookSection::todo, &WidgetOptions::todo},
        {NookSection::notes, &WidgetOptions::notes},
        {NookSection::timer, &WidgetOptions::timer},
        {NookSection::ai, &WidgetOptions::ai},
        {NookSection::meeting, &WidgetOptions::meeting},
        {NookSection::sports, &WidgetOptions::sports},
        {NookSection::stocks, &WidgetOptions::stocks},
        {NookSection::clipboard, &WidgetOptions::clipboard},
        {NookSection::weather, &WidgetOptions::weather},
        {NookSection::bluetooth, &WidgetOptions::bluetooth},
    };
    return table;
}

// Asks the same table that rows() uses, so a true answer means that rows() will call a builder and
// not fall back to its placeholder text.
bool WidgetOptions::hasSection(NookSection section)
{
    for (const Section &entry : sectionTable()) {
        if (entry.section == section.value())
            return true;
    }
    return false;
}

// Calls the builder through its member pointer on this object. Each call makes new widgets, so the
// caller gets a separate set every time and nothing here keeps hold of the old one.
QList<QWidget *> WidgetOptions::rows(NookSection section)
{
    for (const Section &entry : sectionTable()) {
        if (entry.section == section.value())
            return (this->*entry.build)();
    }
    // A section without a line in the table still gives one row, so the caller never has an empty
    // list from this path.
    return {helpText(QStringLiteral("The %1 widget's options are not built yet in this version of Quillbeam.")
                         .arg(section.title()))};
}

// --- row conventions ---

SettingsRow *WidgetOptions::row(const QString &title, QWidget *trailing, const QString &subtitle)
{
    return new SettingsRow(QString(), Skin::accent(), title, subtitle, trailing);
}

QWidget *WidgetOptions::helpText(const QString &text)
{
    auto *label = new KitLabel(text, Typeface::text(kHelpSizePt), Skin::secondaryLabel(), KitLabel::Wrap::Yes);
    // music() and ai() find the label again by this name, to change its text later. Renaming it
    // makes their findChild return null, and the handlers then use that pointer.
    label->setObjectName(QStringLiteral("helpText"));
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return new SettingsRawRow(label);
}

// An entry pairs the title shown with the value stored; `set` receives the value. Choosing "Any
// app" in music(), for example, stores "system".
QComboBox *WidgetOptions::picker(
    const Entries &entries, std::function<QVariant()> get, std::function<void(const QVariant &)> set, QObject *context)
{
    return PaneBuilding::picker(entries, kPickerWidthPt, std::move(get), std::move(set), context);
}

PillSwitch *WidgetOptions::toggle(std::function<bool()> get, std::function<void(bool)> set, QObject *context)
{
    return PaneBuilding::boolSwitch(context, std::move(get), std::move(set));
}

// Bridges whole-number settings to a stepper that works in doubles. The limits are ints, and a
// double holds every int exactly, so values within them lose nothing on the way there and back.
QWidget *WidgetOptions::valueStepper(
    std::function<qint64()> get, std::function<void(qint64)> set, int minimum, int maximum, int step, QObject *context)
{
    return PaneBuilding::stepper(
        minimum, maximum, step, 0, kStepperSpacingPt, [get] { return double(get()); },
        [set](double value) { set(qint64(value)); }, context);
}

QWidget *WidgetOptions::group(const QList<QWidget *> &items)
{
    return PaneBuilding::sideBySide(items, kGroupSpacingPt);
}

// A grey label that starts empty; the caller's refresh function fills it. Pass true for a bare
// number, which then gets the digits font, and false for a sentence.
KitLabel *WidgetOptions::summary(bool digits)
{
    const QFont font = digits ? Typeface::digits(12.5) : Typeface::text(12.5);
    return new KitLabel(QString(), font, Skin::secondaryLabel());
}

QPushButton *WidgetOptions::button(const QString &title, bool destructive)
{
    auto *control = new QPushButton(title);
    QPalette palette = control->palette();
    if (destructive) {
        // Red is set for the active and inactive groups only. The disabled group gets the faded
        // colour below, so a destructive button that cannot be pressed does not stand out in red.
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
            palette.setColor(group, QPalette::ButtonText, Skin::destructive());
    }
    // Disabled, it must look it on the dark page: faded text on a face sunk into the card.
    QColor faded = Skin::label();
    // Works on a copy of the label colour, so only its opacity changes for this palette.
    faded.setAlphaF(Skin::kDisabledTextOpacity);
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, faded);
    palette.setColor(QPalette::Disabled, QPalette::Button, Skin::card());
    control->setPalette(palette);
    return control;
}

// --- pure helpers ---

QStringList WidgetOptions::split(const QString &text)
{
    // Cuts at commas, trims blanks at both ends and drops pieces with nothing left: " LAL , ,BOS"
    // gives "LAL" and "BOS". Blanks inside a piece, the order and any duplicates are kept, so
    // callers that mind those have to deal with them.
    QStringList pieces;
    for (const QString &piece : text.split(QLatin1Char(','))) {
        qsizetype start = 0;
        qsizetype end = piece.size();
        // Both loops test start < end first, so a piece made only of blanks stops with the two
        // equal and is skipped, without reading outside the string.
        while (start < end && isBlank(piece.at(start)))
            ++start;
        while (end > start && isBlank(piece.at(end - 1)))
            --end;
        if (end > start)
            pieces << piece.mid(start, end - start);
    }
    return pieces;
}

// The open count is there even at 0; the other two appear only above 0. With 3 open, 1 overdue and
// none done the text is "3 open · 1 overdue".
QString WidgetOptions::todoSummary(int open, int overdue, int done)
{
    QStringList parts {QStringLiteral("%1 open").arg(open)};
    if (overdue > 0)
        parts << QStringLiteral("%1 overdue").arg(overdue);
    if (done > 0)
        parts << QStringLiteral("%1 done").arg(done);
    return parts.join(QStringLiteral(" \u00b7 "));
}

// The pinned part is left out at 0, so 5 entries give "5 copies", and with 2 of them pinned "5
// copies · 2 pinned". The first number already includes the pinned ones.
QString WidgetOptions::clipboardSummary(int entries, int pinned)
{
    QString text = QStringLiteral("%1 copies").arg(entries);
    if (pinned >= 1)
        text += QStringLiteral(" \u00b7 %1 pinned").arg(pinned);
    return text;
}

// music() passes in whether the system's Now Playing bridge is available; the function itself asks
// nothing, so the same flag always gives the same text.
QString WidgetOptions::musicHelp(bool bridgeAvailable)
{
    return bridgeAvailable
        ? QStringLiteral("Any app uses the system's Now Playing information, so browsers and other players appear too.")
        : QStringLiteral("The system's Now Playing information isn't available. Spotify still works.");
}

// Puts the pieces in upper case so that "aapl, msft" and "AAPL,MSFT" compare as the same list. No
// limit on the number is applied here; stocks() does that with StocksController::kept when it
// stores.
QStringList WidgetOptions::stockSymbols(const QString &draft)
{
    QStringList symbols = split(draft);
    for (QString &symbol : symbols)
        symbol = symbol.toUpper();
    return symbols;
}

// A symbol without an entry reads as 0, which matches holdingBinding: it stores no zeros, so an
// absent entry and a holding of 0 are the same thing.
double WidgetOptions::holding(const QMap<QString, double> &holdings, const QString &symbol)
{
    return holdings.value(symbol, 0);
}

// Works on its own copy of the map and returns it, so nothing changes until the caller stores the
// result. 12 for a symbol inserts or replaces its entry; 0 or -3 removes it, which keeps every
// value written here above zero.
QMap<QString, double> WidgetOptions::holdingBinding(QMap<QString, double> holdings, const QString &symbol, double value)
{
    if (value > 0)
        holdings.insert(symbol, value);
    else
        holdings.remove(symbol);
    return holdings;
}

// Returns the selection with one calendar added or taken out. Adding checks for the identifier
// first so that it appears once, and removing takes out every copy, so a list with duplicates is
// still cleared by one switch.
QStringList WidgetOptions::calendarBinding(QStringList selected, const QString &identifier, bool on)
{
    if (!on)
        selected.removeAll(identifier);
    else if (!selected.contains(identifier))
        selected << identifier;
    return selected;
}

// Returns the pins with one name added or removed. The list is in the order of pinning, oldest
// first, and that order is what decides which pin gives way at the limit.
QStringList WidgetOptions::pinned(QStringList names, const QString &name, bool on)
{
    if (!on) {
        names.removeAll(name);
        return names;
    }
    // A name already pinned leaves the list untouched: it is not moved to the end, so it keeps its
    // age and no other pin is dropped.
    if (names.contains(name))
        return names;
    names << name;
    // With the list full, the new name makes it one too long and the first, the oldest, goes. The
    // loop also brings down a stored list that was longer than the limit.
    while (names.size() > kPinLimit)
        names.removeFirst();
    return names;
}

// Gives the pins that the library no longer holds, in pin order. Names are compared with case, so
// "Backup" is missing when the library has only "backup".
QStringList WidgetOptions::missingPinned(const QStringList &pinned, const QStringList &available, bool hasLoaded)
{
    QStringList missing;
    // Before the first load, or with an empty library, nothing is reported; otherwise every pin
    // would be called missing while the folder has simply not been read.
    if (!hasLoaded || available.isEmpty())
        return missing;
    for (const QString &name : pinned) {
        if (!available.contains(name, Qt::CaseSensitive))
            missing << name;
    }
    return missing;
}

// The order of the tests matters. The reading text is for the first load alone: a later reload,
// with isLoading and hasLoaded both true, falls through and keeps the counts on show. With 12
// found and 3 pinned it reads "12 available · 3 pinned".
QString WidgetOptions::shortcutsSummary(bool isLoading, bool hasLoaded, int available, int pinned)
{
    if (isLoading && !hasLoaded)
        return QStringLiteral("Reading your shortcuts folder\u2026");
    if (!hasLoaded)
        return QStringLiteral("From your shortcuts folder.");
    if (available == 0)
        return QStringLiteral("None found. Put a program in your shortcuts folder, then refresh.");
    return QStringLiteral("%1 available \u00b7 %2 pinned").arg(available).arg(pinned);
}

// Takes the number from kPinLimit, the constant that pinned() enforces, so the text and the
// behaviour change together.
QString WidgetOptions::shortcutsFooter()
{
    return QStringLiteral(
        "Pin up to %1 shortcuts to the Nook. Turning on one more replaces the oldest. Click a pinned "
        "shortcut in the panel to run it. It shows a tick when it finishes, or the reason it stopped.")
        .arg(kPinLimit);
}

// Reads an optional sign followed by ASCII digits and nothing else, over the whole range of
// qint64. "+5" gives 5, while "5 min", "1.5" and digits of other scripts give no value; blanks are
// expected to be trimmed already, as split() does.
std::optional<qint64> WidgetOptions::wholeNumber(const QString &piece)
{
    qsizetype at = 0;
    bool negative = false;
    if (!piece.isEmpty() && (piece.front() == QLatin1Char('+') || piece.front() == QLatin1Char('-'))) {
        negative = piece.front() == QLatin1Char('-');
        at = 1;
    }
    // Catches both the empty piece and a sign standing alone; without it they would pass the loop
    // unread and come out as 0.
    if (at == piece.size())
        return std::nullopt;
    // Accumulated towards the negative end, which holds one more than the positive one.
    qint64 value = 0;
    constexpr qint64 lowest = std::numeric_limits<qint64>::min();
    for (; at < piece.size(); ++at) {
        const char16_t c = piece.at(at).unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c - u'0';
        // Tests before multiplying, as signed overflow is undefined. The lowest value ends in 8:
        // at -922337203685477580 a next digit of 8 gives a bound equal to the value and passes,
        // while 9 gives a bound of -922337203685477579 and is refused.
        if (value < (lowest + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (negative)
        return value;
    // The lowest value has no positive counterpart, so 9223372036854775808 without a minus sign is
    // refused here, before the negation that would overflow.
    if (value == lowest)
        return std::nullopt;
    return -value;
}

// Keeps the pieces that are whole numbers of at least 1 and passes over the rest: "5, abc, 0, 15"
// gives 5 and 15. If none is usable there is no value, which tells timer() to leave the stored
// presets alone.
std::optional<QList<qint64>> WidgetOptions::commitTimerPresets(const QString &draft)
{
    QList<qint64> minutes;
    for (const QString &piece : split(draft)) {
        if (const std::optional<qint64> number = wholeNumber(piece); number && *number >= 1)
            minutes << *number;
    }
    if (minutes.isEmpty())
        return std::nullopt;
    return minutes;
}

// Writes the list in the form that commitTimerPresets reads back, so showing the presets and
// committing them unchanged gives the same numbers.
QString WidgetOptions::presetsText(const QList<qint64> &minutes)
{
    QStringList pieces;
    for (qint64 value : minutes)
        pieces << QString::number(value);
    return pieces.join(QStringLiteral(", "));
}

// The presets that the Reset button stores. The placeholder of the presets field in timer() spells
// out the same six numbers, so change both together.
QList<qint64> WidgetOptions::factoryTimerPresets()
{
    return {1, 5, 10, 25, 30, 60};
}

QString WidgetOptions::localNumber(double value)
{
    return IcuFormat::decimal(value, 0, 6);
}

// The reading side of localNumber. No value means that the text is not a number, and callers must
// tell that apart from 0, which is a valid coordinate and clears a holding.
std::optional<double> WidgetOptions::readLocalNumber(const QString &text)
{
    return IcuFormat::parseDecimal(text);
}

// No value is returned for an empty clipboard text, which leaves the draft alone. Otherwise the
// ends are trimmed, as a copied key often brings a line break with it.
std::optional<QString> WidgetOptions::pastedKey(const QString &clipboardText)
{
    if (clipboardText.isEmpty())
        return std::nullopt;
    return clipboardText.trimmed();
}

QString WidgetOptions::aiHelp(const QString &gatewayURL)
{
    // Shows just the host of the gateway. A setting without a scheme, such as "gateway/v1", parses
    // as a path and has no host, so the stored text is shown whole instead.
    const QString host = QUrl(gatewayURL).host();
    return QStringLiteral(
        "Pulls text out of whatever you circle with on-device OCR, then asks the model to explain or solve it. The "
        "screenshot itself never leaves the device. The key is sealed in a file on this computer, never in Settings, "
        "under a secret your keyring keeps; where no keyring (Secret Service) runs at all, that secret is a file "
        "beside it that only your account can read (0600). "
        "Needs an OpenCode Go subscription (%1). Its key is separate from a free Zen key.")
        .arg(host.isEmpty() ? gatewayURL : host);
}

// Has three outcomes. Two blank fields give an empty map, meaning no manual location; a pair of
// numbers within 90 and 180 degrees gives a map with both; anything else gives no value. So "52.5"
// with a blank longitude is not a location yet.
std::optional<QMap<QString, double>> WidgetOptions::manualLocation(const QString &latitude, const QString &longitude)
{
    if (latitude.trimmed().isEmpty() && longitude.trimmed().isEmpty())
        return QMap<QString, double> {};
    const std::optional<double> north = readLocalNumber(latitude);
    const std::optional<double> east = readLocalNumber(longitude);
    if (!north || !east || std::abs(*north) > 90 || std::abs(*east) > 180)
        return std::nullopt;
    return QMap<QString, double> {{QStringLiteral("latitude"), *north}, {QStringLiteral("longitude"), *east}};
}

// The reason matters only when transcription is not ready; meeting() passes an empty one
// otherwise.
QString WidgetOptions::transcriptionText(bool ready, const QString &reason)
{
    return ready ? QStringLiteral("On-device") : reason;
}

// --- the sections ---

QList<QWidget *> WidgetOptions::music()
{
    QComboBox *source = picker(
        {
            {QStringLiteral("Any app"), QStringLiteral("system")},
            {QStringLiteral("Music or Spotify"), QStringLiteral("auto")},
            {QStringLiteral("Spotify only"), QStringLiteral("spotify")},
        },
        [] { return settings().preferredMediaSource(); },
        [](const QVariant &value) { settings().setPreferredMediaSource(value.toString()); }, nullptr);
    // No Linux player answers to the Music application's name (as on the Media page): it is no
    // choice here, and a stored "music" selects nothing.
    QWidget *help = helpText(musicHelp(SystemTunewire::shared().isAvailable()));
    // helpText returns the surrounding row, so the label inside has to be looked up before its
    // text can be replaced.
    auto *helpLabel = help->findChild<KitLabel *>(QStringLiteral("helpText"));
    PaneBuilding::onSettingsChange(
        helpLabel, [helpLabel] { helpLabel->setText(musicHelp(SystemTunewire::shared().isAvailable())); });
    return {row(QStringLiteral("Now playing from"), source), help};
}

QList<QWidget *> WidgetOptions::mirror()
{
    QComboBox *shape = picker(
        {{QStringLiteral("Circle"), QStringLiteral("circle")}, {QStringLiteral("Square"), QStringLiteral("square")}},
        [] { return settings().mirrorShape(); },
        [](const QVariant &value) { settings().setMirrorShape(value.toString()); }, nullptr);
    return {row(QStringLiteral("Shape"), shape),
        helpText(QStringLiteral("Click the mirror to start the camera; click again to stop. Its size follows the "
                                "Nook height, set in General."))};
}

QList<QWidget *> WidgetOptions::todo()
{
    // The stored values are hours, as doubles: one week is 7 times 24, or 168.
    QComboBox *archive = picker(
        {
            {QStringLiteral("1 hour"), 1.0},
            {QStringLiteral("12 hours"), 12.0},
            {QStringLiteral("1 day"), 24.0},
            {QStringLiteral("1 week"), 168.0},
        },
        [] { return settings().todoArchiveHours(); },
        [](const QVariant &value) { settings().setTodoArchiveHours(value.toDouble()); }, nullptr);

    KitLabel *counts = summary(false);
    QPushButton *clear = button(QStringLiteral("Clear Completed"));
    TodoController &todos = TodoController::shared();
    QObject::connect(clear, &QPushButton::clicked, clear, [&todos] { todos.clearCompleted(); });
    QWidget *tasks = group({counts, clear});
    // Writes the counts and turns Clear Completed off when there is nothing to clear. It is run
    // once by hand for the first display and then by the signal.
    auto refresh = [counts, clear, &todos] {
        counts->setText(todoSummary(todos.openCount(), todos.overdueCount(), todos.completedCount()));
        clear->setEnabled(todos.completedCount() > 0);
    };
    refresh();
    // The `tasks` widget is the context, so the connection ends with the row. The controller is
    // shared and lives on, and would otherwise call a handler whose label is gone.
    QObject::connect(&todos, &TodoController::itemsChanged, tasks, refresh);

    return {row(QStringLiteral("Keep completed for"), archive), row(QStringLiteral("Tasks"), tasks),
        helpText(QStringLiteral(
            "Type a task and press Enter. Ending the line with \"tomorrow\", a weekday or \"next week\" sets a due "
            "date and keeps the rest as the title; overdue tasks turn red. Double-click a task to rename it, "
            "right-click for due dates and favourites. Favourites sort to the top, then whatever is due soonest."))};
}

QList<QWidget *> WidgetOptions::notes()
{
    NotesController &note = NotesController::shared();
    KitLabel *length = summary(true);
    QPushButton *copy = button(QStringLiteral("Copy"));
    QPushButton *clear = button(QStringLiteral("Clear Note"), true);
    QObject::connect(copy, &QPushButton::clicked, copy, [&note] { note.copyAll(); });
    QObject::connect(clear, &QPushButton::clicked, clear, [&note] { note.clear(); });
    QWidget *contents = group({copy, clear});
    // Runs on each change of the note, so the length and both buttons follow what is typed in the
    // widget while this page is open.
    auto refresh = [length, copy, clear, &note] {
        length->setText(note.summary());
        // The stored text, untrimmed: a note of spaces is not empty.
        copy->setEnabled(!note.text().isEmpty());
        clear->setEnabled(!note.text().isEmpty());
    };
    refresh();
    QObject::connect(&note, &NotesController::textChanged, contents, refresh);

    return {row(QStringLiteral("Length"), length), row(QStringLiteral("Contents"), contents),
        helpText(QStringLiteral(
            "One scratch note that survives restarts. Type straight into the widget; it saves as you go, and again "
            "on quit so the last line typed is never the one that is lost. Hover the widget for its word count, a "
            "copy button and a clear button."))};
}

QList<QWidget *> WidgetOptions::clipboard()
{
    // The getter and setter go straight to the settings, and the three constants bound the number
    // and give the size of a step.
    QWidget *keep = valueStepper([] { return settings().clipboardHistoryLimit(); },
        [](qint64 limit) { settings().setClipboardHistoryLimit(limit); }, kClipboardLimitMinimum,
        kClipboardLimitMaximum, kClipboardLimitStep, nullptr);

    ClipboardController &history = ClipboardController::shared();
    KitLabel *counts = summary(false);
    QPushButton *clear = button(QStringLiteral("Clear"), true);
    QPushButton *clearAll = button(QStringLiteral("Clear All"), true);
    QObject::connect(clear, &QPushButton::clicked, clear, [&history] { history.clear(); });
    QObject::connect(clearAll, &QPushButton::clicked, clearAll, [&history] { history.clearIncludingPinned(); });
    QWidget *entries = group({counts, clear, clearAll});
    // The two buttons have different conditions: Clear needs an unpinned entry, Clear All any
    // entry. With three entries, all pinned, Clear is off and Clear All is on.
    auto refresh = [counts, clear, clearAll, &history] {
        counts->setText(clipboardSummary(int(history.entries().size()), history.pinnedCount()));
        clear->setEnabled(history.hasUnpinned());
        clearAll->setEnabled(!history.entries().isEmpty());
    };
    refresh();
    QObject::connect(&history, &ClipboardController::entriesChanged, entries, refresh);

    return {row(QStringLiteral("Keep last"), keep), row(QStringLiteral("History"), entries),
        helpText(QStringLiteral(
            "Click an entry in the widget to copy it back, or click its icon to pin it. A pinned entry never falls "
            "off the end of the history and Clear leaves it alone. A copy marked \"concealed\" by a password "
            "manager, including our own Passwords vault, never enters this history, and nothing is watched at all "
            "while this widget is switched off."))};
}

// There is no setting here. The row shows how many devices the controller lists and offers a
// refresh; the number changes when devicesChanged arrives, not when the button is clicked.
QList<QWidget *> WidgetOptions::bluetooth()
{
    BluetoothController &devices = BluetoothController::shared();
    KitLabel *count = summary(true);
    QPushButton *refreshButton = button(QStringLiteral("Refresh"));
    QObject::connect(refreshButton, &QPushButton::clicked, refreshButton, [&devices] { devices.refresh(); });
    QWidget *paired = group({count, refreshButton});
    auto refresh = [count, &devices] { count->setText(QString::number(devices.devices().size())); };
    refresh();
    QObject::connect(&devices, &BluetoothController::devicesChanged, paired, refresh);

    return {row(QStringLiteral("Paired devices"), paired),
        helpText(QStringLiteral(
            "Lists devices already paired in Settings, connected ones first. Click a device to connect or "
            "disconnect it; the list updates on its own as accessories come and go, and shows the charge for "
            "anything that reports one, like headphones or a keyboard. Pairing a new device still has to happen "
            "in Settings."))};
}

QList<QWidget *> WidgetOptions::sports()
{
    auto *leagues = new QWidget;
    leagues->setAttribute(Qt::WA_TranslucentBackground);
    leagues->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *stack = new QVBoxLayout(leagues);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    stack->addWidget(new KitLabel(QStringLiteral("Leagues"), Typeface::text(13), Skin::label()));
    auto *grid = new AdaptiveGrid(kLeagueColumnPt, kLeagueSpacingPt);
    grid->setObjectName(QStringLiteral("leagues"));
    // One toggle for each league in the catalogue, so a league added there appears here without a
    // change to this method.
    for (SportsLeague league : SportsLeagues::allCases())
        grid->add(new LeagueToggle(league));
    stack->addWidget(grid);

    QLineEdit *teams = textField(QStringLiteral("LAL, BOS"), kTeamsFieldWidthPt);
    // The last function says whether the typed text already means what is stored: "LAL,BOS" and
    // "LAL, BOS" both split into the same two names, although the stored list is always written
    // with the space.
    PaneBuilding::showStored(
        teams, [] { return settings().sportsFavouriteTeams().join(QStringLiteral(", ")); }, nullptr,
        [](const QString &draft) { return split(draft) == settings().sportsFavouriteTeams(); });
    // Stored in the case they were typed; the field keeps the text as typed.
    QObject::connect(
        teams, &QLineEdit::returnPressed, teams, [teams] { settings().setSportsFavouriteTeams(split(teams->text())); });

    return {new SettingsRawRow(leagues),
        row(QStringLiteral("Favourite teams"), teams,
            QStringLiteral("Abbreviations, comma-separated. Their games come first and reach the closed notch.")),
        row(QStringLiteral("Live score on the closed notch"),
            toggle([] { return settings().sportsLiveActivity(); },
                [](bool on) { settings().setSportsLiveActivity(on); }, nullptr)),
        helpText(QStringLiteral(
            "Scores refresh every minute while the widget is on. Click a matchup for the full dashboard: quick "
            "compare, play-by-play, standings and the box score by player. Data comes from ESPN."))};
}

QList<QWidget *> WidgetOptions::stocks()
{
    QLineEdit *symbols = textField(QStringLiteral("AAPL, MSFT, NVDA"), kSymbolsFieldWidthPt);
    // The draft is compared after upper-casing, so "aapl" counts as equal to a stored "AAPL". It
    // is compared with the stored list, which commits cut to the watched number.
    PaneBuilding::showStored(
        symbols, [] { return settings().stockSymbols().join(QStringLiteral(", ")); }, nullptr,
        [](const QString &draft) { return stockSymbols(draft) == settings().stockSymbols(); });
    // Symbols past the watched ones are not stored: the widget and the quote service serve
    // no more.
    QObject::connect(symbols, &QLineEdit::returnPressed, symbols,
        [symbols] { settings().setStockSymbols(StocksController::kept(stockSymbols(symbols->text()))); });

    // One row per watched symbol; rebuilt only when the list itself changes.
    auto *holdings = new RowStack;
    holdings->setObjectName(QStringLiteral("holdings"));
    // Remembers the list that the rows were made for. It starts with no value, which differs even
    // from an empty list, so the first run always reaches setRows and an empty watchlist hides the
    // stack.
    auto shown = std::make_shared<std::optional<QStringList>>();
    PaneBuilding::onSettingsChange(holdings, [holdings, shown] {
        const QStringList watched = StocksController::shared().symbols();
        // Committing a number of shares is itself a settings change and brings this handler back.
        // Without this test it would then replace all the rows, along with the field the user is
        // working in.
        if (*shown == watched)
            return;
        *shown = watched;
        // Makers are passed instead of finished rows, which selects the batched setRows. Each
        // captures its symbol by value, because it may run on a later turn, after this loop and
        // its list have gone. Ten symbols come as 6 rows and then 4.
        QList<RowStack::Maker> rows;
        for (const QString &symbol : watched)
            rows << [symbol]() -> QWidget * {
                QLineEdit *shares = numberField(
                    QStringLiteral("Shares"), kSharesFieldWidthPt,
                    [symbol] { return holding(settings().stockShares(), symbol); },
                    [symbol](double value) {
                        // The map is read again at the moment of the commit, not when the row was
                        // made, so a change to another symbol in the meantime is not overwritten
                        // with an old copy.
                        settings().setStockShares(holdingBinding(settings().stockShares(), symbol, value));
                    },
                    nullptr);
                QLineEdit *invested = numberField(
                    QStringLiteral("Invested $"), kInvestedFieldWidthPt,
                    [symbol] { return holding(settings().stockCostBasis(), symbol); },
                    [symbol](double value) {
                        // Cost is kept in a map of its own under the same symbol, so clearing the
                        // shares leaves the amount invested, and the other way round.
                        settings().setStockCostBasis(holdingBinding(settings().stockCostBasis(), symbol, value));
                    },
                    nullptr);
                // Each field is named beside it: a stored value hides the placeholder that named it.
                const auto caption = [](const QString &text) {
                    return new KitLabel(text, Typeface::text(kHelpSizePt), Skin::secondaryLabel());
                };
                return row(symbol,
                    fieldGroup(
                        {caption(QStringLiteral("Shares")), shares, caption(QStringLiteral("Invested $")), invested}),
                    QStringLiteral("Shares held, and what they cost in total"));
            };
        holdings->setRows(rows);
    });

    return {row(QStringLiteral("Symbols"), symbols,
                QStringLiteral("Comma-separated tickers, in the order they appear; the first %1 are watched.")
                    .arg(StocksController::kMaxSymbols)),
        holdings,
        row(QStringLiteral("Ticker on the closed notch"),
            toggle([] { return settings().stocksLiveActivity(); },
                [](bool on) { settings().setStocksLiveActivity(on); }, nullptr)),
        helpText(QStringLiteral(
            "Quotes refresh every minute while the widget is on; the ticker rotates through the watchlist. Click a "
            "symbol for the chart, and enter what you hold to see what it is worth now. Data comes from Yahoo "
            "Finance."))};
}

QList<QWidget *> WidgetOptions::weather()
{
    QComboBox *units = picker(
        {{QStringLiteral("Celsius"), false}, {QStringLiteral("Fahrenheit"), true}},
        [] { return settings().weatherUseFahrenheit(); },
        [](const QVariant &value) { settings().setWeatherUseFahrenheit(value.toBool()); }, nullptr);
    units->setObjectName(QStringLiteral("units"));

    // A place of the user's choosing instead of the computer's location.
    QLineEdit *place = textField(QStringLiteral("Place"), kPlaceFieldWidthPt);
    QLineEdit *latitude = textField(QStringLiteral("Latitude"), kCoordinateFieldWidthPt);
    QLineEdit *longitude = textField(QStringLiteral("Longitude"), kCoordinateFieldWidthPt);
    place->setAccessibleName(place->placeholderText());
    latitude->setAccessibleName(latitude->placeholderText());
    longitude->setAccessibleName(longitude->placeholderText());
    // Fills the three fields from the stored values, passing over the one that has the focus.
    // Storing one field is a settings change that leads back here, and the text being typed must
    // not be replaced by it.
    auto showLocation = [place, latitude, longitude] {
        const std::optional<GeoCoordinate> manual = WeatherController::manualLocation();
        if (!latitude->hasFocus())
            latitude->setText(manual ? localNumber(manual->latitude) : QString());
        if (!longitude->hasFocus())
            longitude->setText(manual ? localNumber(manual->longitude) : QString());
        if (!place->hasFocus())
            place->setText(settings().weatherManualPlaceName());
    };
    // Half a pair, or a number out of range, stays as typed until the pair reads.
    auto commitLocation = [latitude, longitude] {
        // Tests whether there is an answer, not whether the map has entries. Two blank fields give
        // an empty map, which is stored and so returns to the computer's location; an unfinished
        // pair gives no value and stores nothing.
        if (const auto location = manualLocation(latitude->text(), longitude->text()))
            settings().setWeatherManualLocation(*location);
    };
    // Both fields run the same commit on the pair. With both filled in, a change to either one is
    // stored as soon as that field is left.
    for (QLineEdit *coordinate : {latitude, longitude})
        QObject::connect(coordinate, &QLineEdit::editingFinished, coordinate, commitLocation);
    // The name is stored by itself, apart from the coordinates, and may be empty; only blanks at
    // its ends are removed.
    QObject::connect(place, &QLineEdit::editingFinished, place,
        [place] { settings().setWeatherManualPlaceName(place->text().trimmed()); });
    PaneBuilding::onSettingsChange(place, showLocation);

    return {row(QStringLiteral("Units"), units),
        row(QStringLiteral("Location"), fieldGroup({place, latitude, longitude}),
            QStringLiteral("A place to use instead of this computer's location. Leave the coordinates empty to use "
                           "the computer's location.")),
        helpText(QStringLiteral(
            "Uses your computer's location, kept to city-scale and never anything more precise, to fetch conditions "
            "from Open-Meteo, a free forecast service with no account or key. Refreshes every 15 minutes while the "
            "widget is on."))};
}

QList<QWidget *> WidgetOptions::calendar()
{
    // The same number of days is meant for both sides of today, so there is one stepper and one
    // setting.
    QWidget *days = valueStepper([] { return settings().calendarDaysShown(); },
        [](qint64 days) { settings().setCalendarDaysShown(days); }, kCalendarDaysMinimum, kCalendarDaysMaximum, 1,
        nullptr);

    CalendarController &calendars = CalendarController::shared();
    QPushButton *selectAll = button(QStringLiteral("Select All"));
    QPushButton *deselectAll = button(QStringLiteral("Deselect All"));
    // Stores the identifiers of the calendars available at the click. This is a fixed list and not
    // a rule, so a calendar that appears later is not in it and its switch starts off.
    QObject::connect(selectAll, &QPushButton::clicked, selectAll, [&calendars] {
        QStringList identifiers;
        for (const CalendarChoice &choice : calendars.available())
            identifiers << choice.identifier;
        settings().setSelectedCalendars(identifiers);
    });
    // Storing an empty list does not hide the calendars: none selected means that every one is
    // shown, as the note under the list tells the user.
    QObject::connect(deselectAll, &QPushButton::clicked, deselectAll, [] { settings().setSelectedCalendars({}); });
    SettingsRow *header = row(QStringLiteral("Calendars"), group({selectAll, deselectAll}));

    auto *list = new RowStack;
    list->setObjectName(QStringLiteral("calendars"));
    QWidget *note = helpText(QStringLiteral("With none selected, every calendar is shown."));
    note->setObjectName(QStringLiteral("noneSelected"));
    // Makes one line for each available calendar: dot, title, switch. It runs on availableChanged
    // and not on settings changes, so flipping a switch does not replace the row that the switch
    // is in.
    auto rebuild = [list, header, &calendars] {
        QList<QWidget *> rows;
        for (const CalendarChoice &choice : calendars.available()) {
            auto *line = new QWidget;
            line->setAttribute(Qt::WA_TranslucentBackground);
            line->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
            auto *layout = new QHBoxLayout(line);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(10);
            layout->addWidget(new ColourDot(choice.colour), 0, Qt::AlignVCenter);
            // A calendar's title comes from outside: plain text.
            layout->addWidget(new KitLabel(choice.title, Typeface::text(13), Skin::label()), 0, Qt::AlignVCenter);
            // The stretch pushes the switch to the right edge, and the fixed spacing keeps 12
            // points between it and a long title.
            layout->addStretch(1);
            layout->addSpacing(12);
            // Copied for the switch's functions, which are called long after the loop variable has
            // gone.
            const QString identifier = choice.identifier;
            layout->addWidget(toggle([identifier] { return settings().selectedCalendars().contains(identifier); },
                                  [identifier](bool on) {
                                      // Starts from the selection as it is stored at the click.
                                      // When none was selected, turning one calendar on narrows
                                      // the display from all calendars to that one.
                                      settings().setSelectedCalendars(
                                          calendarBinding(settings().selectedCalendars(), identifier, on));
                                  },
                                  nullptr),
                0, Qt::AlignVCenter);
            rows << new SettingsRawRow(line);
        }
        list->setRows(rows);
        // With no calendars there is nothing to select, so the header with its two buttons is
        // hidden along with the empty list.
        header->setVisible(!rows.isEmpty());
    };
    rebuild();
    QObject::connect(&calendars, &CalendarController::availableChanged, list, rebuild);
    // The note depends on two sources, the stored selection and the calendars available, so the
    // same test is tied to both: here to settings changes and below to availableChanged.
    PaneBuilding::onSettingsChange(note, [note, &calendars] {
        note->setVisible(!calendars.available().isEmpty() && settings().selectedCalendars().isEmpty());
    });
    QObject::connect(&calendars, &CalendarController::availableChanged, note, [note, &calendars] {
        note->setVisible(!calendars.available().isEmpty() && settings().selectedCalendars().isEmpty());
    });

    return {row(QStringLiteral("Days either side"), days),
        row(QStringLiteral("Show today's past events"),
            toggle([] { return settings().calendarShowPastEvents(); },
                [](bool on) { settings().setCalendarShowPastEvents(on); }, nullptr)),
        row(QStringLiteral("Show all-day events"),
            toggle([] { return settings().calendarShowAllDay(); },
                [](bool on) { settings().setCalendarShowAllDay(on); }, nullptr)),
        header, list, note};
}

QList<QWidget *> WidgetOptions::shortcutList()
{
    ShortcutsService &shortcuts = ShortcutsService::shared();
    auto *refreshButton = button(QStringLiteral("Refresh"));
    refreshButton->setObjectName(QStringLiteral("refreshShortcuts"));
    // The spinner is a child of the button but in no layout, so refresh() has to place it by hand.
    auto *busy = new Spinner(Skin::secondaryLabel(), refreshButton);
    busy->setFixedSize(14, 14);
    QObject::connect(refreshButton, &QPushButton::clicked, refreshButton, [&shortcuts] { shortcuts.reload(); });
    SettingsRow *library = row(QStringLiteral("Your Shortcuts"), refreshButton);

    auto *names = new RowStack;
    names->setObjectName(QStringLiteral("shortcutNames"));
    QWidget *footer = helpText(shortcutsFooter());

    // The rows: missing pins first, then the library; rebuilt only when that list changes.
    auto shown = std::make_shared<std::optional<std::pair<QStringList, QStringList>>>();
    // Runs for settings changes and for three signals of the service. The first half updates the
    // subtitle and the button every time; the second replaces the rows only when the names to be
    // listed have changed.
    auto refresh = [&shortcuts, library, refreshButton, busy, names, shown] {
        const QStringList pins = settings().shortcutNames();
        library->setSubtitle(shortcutsSummary(
            shortcuts.isLoading(), shortcuts.hasLoaded(), int(shortcuts.available().size()), int(pins.size())));
        const bool loading = shortcuts.isLoading();
        // The text is emptied while loading so that it does not show behind the spinner, and the
        // button is disabled so that a second reload cannot be asked for meanwhile.
        refreshButton->setText(loading ? QString() : QStringLiteral("Refresh"));
        refreshButton->setEnabled(!loading);
        // Centred again on each run, since the button may have been resized: 80 wide with a 14
        // wide spinner gives x = 33.
        busy->move((refreshButton->width() - busy->width()) / 2, (refreshButton->height() - busy->height()) / 2);
        busy->setVisible(loading);

        const QStringList missing = missingPinned(pins, shortcuts.available(), shortcuts.hasLoaded());
        const std::pair<QStringList, QStringList> lists {missing, shortcuts.available()};
        // Pinning a shortcut that is in the library changes neither list, so its row and switch
        // stay in place. Unpinning a missing one shortens the first list, and its row disappears.
        // The empty optional makes the first run go through.
        if (*shown == lists)
            return;
        *shown = lists;
        QList<QWidget *> rows;
        auto pinSwitch = [](const QString &name) {
            // The name is captured by value, and the pins are read afresh on each use, so a switch
            // works on the list as it stands and not on `pins` from above.
            return toggle([name] { return settings().shortcutNames().contains(name); },
                [name](bool on) { settings().setShortcutNames(pinned(settings().shortcutNames(), name, on)); },
                nullptr);
        };
        // Shortcut names come from the user's files: plain text.
        for (const QString &name : missing)
            rows << row(name, pinSwitch(name), QStringLiteral("Not in your library any more"));
        for (const QString &name : shortcuts.available())
            rows << row(name, pinSwitch(name));
        // These rows are finished widgets, so the overload that places them all in one pass is
        // used.
        names->setRows(rows);
    };
    refresh();
    PaneBuilding::onSettingsChange(names, refresh);
    // Connected before the library is asked to load below, so whatever the load signals reaches
    // refresh. Several signals for one load do no harm, because an unchanged list returns early.
    for (auto signal :
        {&ShortcutsService::availableChanged, &ShortcutsService::isLoadingChanged, &ShortcutsService::hasLoadedChanged})
        QObject::connect(&shortcuts, signal, names, refresh);
    // The library is read the first time the section is seen.
    shortcuts.loadIfNeeded();

    return {library, names, footer};
}

QList<QWidget *> WidgetOptions::timer()
{
    QLineEdit *presets = textField(QStringLiteral("1, 5, 10, 25, 30, 60"), kPresetsFieldWidthPt);
    PaneBuilding::showStored(presets, [] { return presetsText(settings().timerPresets()); });
    // The store's own rules apply; the field then shows what was kept.
    QObject::connect(presets, &QLineEdit::returnPressed, presets, [presets] {
        // A draft without a single usable number stores nothing, and the line after the test then
        // puts the stored presets back in the field.
        if (const std::optional<QList<qint64>> minutes = commitTimerPresets(presets->text()))
            settings().setTimerPresets(*minutes);
        presets->setText(presetsText(settings().timerPresets()));
    });
    QPushButton *reset = button(QStringLiteral("Reset"));
    // The field is the context here, not the button, because the field is what the handler
    // touches.
    QObject::connect(reset, &QPushButton::clicked, presets, [presets] {
        settings().setTimerPresets(factoryTimerPresets());
        presets->setText(presetsText(settings().timerPresets()));
    });

    return {row(QStringLiteral("Play a sound when it finishes"),
                toggle([] { return settings().timerSound(); }, [](bool on) { settings().setTimerSound(on); }, nullptr)),
        row(QStringLiteral("Countdown on the closed notch"),
            toggle([] { return settings().timerLiveActivity(); }, [](bool on) { settings().setTimerLiveActivity(on); },
                nullptr)),
        row(QStringLiteral("Presets"), fieldGroup({presets, reset}),
            QStringLiteral("Whole minutes, comma-separated. Up to eight.")),
        helpText(QStringLiteral(
            "The countdown keeps running with the panel shut and stays correct across sleep, because it stores a "
            "deadline rather than a tick count. A notification fires when it reaches zero. The field "
            "under the presets takes any duration: a bare number is minutes, and \"90s\", \"1:30\" and \"2h\" "
            "work too. Anything left over becomes the timer's name. While one runs, +1 adds a minute without losing "
            "where it got to."))};
}

// Chooses between two failures: a keyring service that is not running, which the user can start,
// and any other closure of the store, for which the text points to the log. ai() shows it when a
// save fails at once and also when a wait ends without the key being kept.
QString WidgetOptions::keyNotKeptText(LocalStore::Closure why)
{
    if (why == LocalStore::Closure::SecretServiceNotRunning) {
        return QStringLiteral("The key could not be kept: the keyring that holds Quillbeam's encryption secret (the "
                              "Secret Service) is not running. Start it, GNOME Keyring or KWallet for example, then "
                              "save the key again.");
    }
    return QStringLiteral("The key could not be kept: Quillbeam's encrypted store cannot be opened now, and the log "
                          "says why. Once that is mended, save the key again.");
}

// Shown while the vault holds a new key back for a locked keyring. It is replaced when waitEnded
// or unlockDeclined arrives.
QString WidgetOptions::keyWaitsText()
{
    return QStringLiteral("Not kept yet: the keyring that holds Quillbeam's encryption secret is locked. Unlock it "
                          "in the window that asks for its password, and the key is kept.");
}

// Shown when the user turns down the unlocking. The draft stays in the field, so pressing Save
// again is enough to be asked once more.
QString WidgetOptions::keyringStayedLockedText()
{
    return QStringLiteral("Not kept: the keyring stayed locked. Save again to be asked to unlock it.");
}

// The key goes from the field to m_apiKeyDraft and, on Save, to the vault. The answer comes at
// once as stored or not kept, or later through waitEnded or unlockDeclined when the keyring is
// locked. The draft is emptied only when the key was stored.
QList<QWidget *> WidgetOptions::ai()
{
    APIKeyVault &vault = APIKeyVault::shared();

    // The key: typed characters show as bullets, and the draft is all the page ever holds.
    auto *key = new QLineEdit;
    key->setObjectName(QStringLiteral("apiKey"));
    key->setEchoMode(QLineEdit::Password);
    key->setPlaceholderText(QStringLiteral("API key"));
    key->setMinimumWidth(kKeyFieldMinimumPt);
    key->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The rows may be made anew while a key is half typed; the draft outlives them in this object
    // and is put back here.
    key->setText(m_apiKeyDraft);
    auto *paste = new QPushButton;
    paste->setObjectName(QStringLiteral("pasteKey"));
    const int side = int(Symbol::side(13));
    // Twice the pixels with a device ratio of 2, so the painter below works in logical points
    // while the icon stays sharp on dense screens.
    QPixmap glyph(2 * side, 2 * side);
    glyph.setDevicePixelRatio(2);
    glyph.fill(Qt::transparent);
    {
        // The block closes before the pixmap becomes an icon, which ends the painter; a pixmap
        // should not be copied while it is being painted on.
        QPainter p(&glyph);
        p.setRenderHint(QPainter::Antialiasing);
        Symbol::paint(p, QStringLiteral("doc.on.clipboard"), QRectF(0, 0, side, side), 13, Skin::label());
    }
    paste->setIcon(QIcon(glyph));
    paste->setToolTip(QStringLiteral("Paste from clipboard"));
    paste->setAccessibleName(QStringLiteral("Paste from clipboard"));
    auto *keyFields = new QWidget;
    keyFields->setAttribute(Qt::WA_TranslucentBackground);
    keyFields->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *keyLayout = new QHBoxLayout(keyFields);
    keyLayout->setContentsMargins(0, 0, 0, 0);
    keyLayout->setSpacing(kFieldSpacingPt);
    keyLayout->addWidget(key, 1);
    keyLayout->addWidget(paste);
    SettingsRow *keyRow = row(QStringLiteral("API Key"), keyFields);

    QPushButton *save = button(QStringLiteral("Save"));
    QPushButton *remove = button(QStringLiteral("Remove"), true);
    // Under the row, in red, when "Save" could not keep the key.
    const PaneBuilding::Reasoned kept = PaneBuilding::withReason(group({save, remove}));
    SettingsRow *saved = row(QString(), kept.trailing);
    saved->setObjectName(QStringLiteral("keyState"));

    // Save is enabled by the draft, not by the field's text, so every place that changes the draft
    // has to call this afterwards.
    auto showDraft = [this, save] { save->setEnabled(!m_apiKeyDraft.isEmpty()); };
    // textEdited comes from the user's typing and not from setText or clear. That is why pasting
    // and emptyDraft set the draft and call showDraft themselves.
    QObject::connect(key, &QLineEdit::textEdited, save, [this, showDraft](const QString &text) {
        m_apiKeyDraft = text;
        showDraft();
    });
    QObject::connect(paste, &QPushButton::clicked, key, [this, key, showDraft] {
        // Read as every paste is, off the main thread; the draft changes once the text arrived.
        m_pasteboard.readText(Pasteboard::Selection::Clipboard, key,
            [this, key, showDraft](const std::optional<QString> &copied, Pasteboard::Reading) {
                // Plain text only: a clipboard holding only a picture leaves the draft as it was.
                if (const std::optional<QString> text = pastedKey(copied.value_or(QString()))) {
                    // Draft, field and button are updated together, as setText sends no textEdited
                    // to do it for them.
                    m_apiKeyDraft = *text;
                    key->setText(*text);
                    showDraft();
                }
            });
    });
    KitLabel *notKept = kept.reason;
    // Shows a message under the key's buttons; an empty text hides the label, so say({}) is how an
    // earlier message is taken away.
    const auto say = [notKept](const QString &why) {
        notKept->setText(why);
        notKept->setVisible(!why.isEmpty());
    };
    // The draft as it was saved while the key waits for the keyring.
    auto waiting = std::make_shared<QString>();
    // Clears the draft and the field. Clearing the field alone would leave the key in
    // m_apiKeyDraft, and it would come back the next time the rows are made.
    const auto emptyDraft = [this, key, showDraft] {
        m_apiKeyDraft.clear();
        key->clear();
        showDraft();
    };
    QObject::connect(save, &QPushButton::clicked, key, [this, say, emptyDraft, waiting, &vault] {
        // A key not kept yet stays in the field, to be saved again, until it is kept.
        switch (vault.store(m_apiKeyDraft)) {
        case APIKeyVault::Kept::NotKept:
            say(keyNotKeptText(LocalStore::closure()));
            return;
        // The draft is remembered as it was sent, for comparison when the wait ends, and it stays
        // in the field since the key is not kept yet.
        case APIKeyVault::Kept::WaitsForKeyring:
            *waiting = m_apiKeyDraft;
            say(keyWaitsText());
            return;
        case APIKeyVault::Kept::Stored:
            break;
        }
        // Reached only for a stored key, as the other cases return; it removes the message of an
        // earlier failed attempt.
        say({});
        emptyDraft();
    });
    // The end of a wait that began with Save. On failure the message changes and the draft stays;
    // on success the field is emptied only if it still holds what was sent. If the user added a
    // character meanwhile, the longer text remains to be saved.
    QObject::connect(&vault, &APIKeyVault::waitEnded, key, [this, say, emptyDraft, waiting](APIKeyVault::Kept kept) {
        if (kept != APIKeyVault::Kept::Stored) {
            say(keyNotKeptText(LocalStore::closure()));
            return;
        }
        say({});
        // Emptied unless something else has been typed since.
        if (m_apiKeyDraft == *waiting)
            emptyDraft();
        waiting->clear();
    });
    QObject::connect(&vault, &APIKeyVault::unlockDeclined, key, [say] { say(keyringStayedLockedText()); });
    // Forgets the saved key and takes away any message, but leaves the draft alone: it is not the
    // saved key.
    QObject::connect(remove, &QPushButton::clicked, remove, [&vault, say] {
        vault.forget();
        say({});
    });
    // Describes the vault's state in the row's title and subtitle. It depends on three things,
    // whether there is a key, a lock or a wait, so it is connected to the change signal of each.
    auto showVault = [saved, remove, &vault] {
        // While a new key waits, the saved one is the key from before, if any.
        if (vault.isWaiting())
            saved->setTitle(
                vault.hasKey() ? QStringLiteral("An earlier key is saved") : QStringLiteral("No key saved yet"));
        else
            saved->setTitle(vault.hasKey() ? QStringLiteral("A key is saved") : QStringLiteral("No key saved yet"));
        // The locked message is held back during a wait, because the text under the buttons
        // already tells the user to unlock the keyring.
        saved->setSubtitle(
            vault.isLocked() && !vault.isWaiting() ? QString::fromLatin1(APIKeyVault::kLockedMessage) : QString());
        remove->setVisible(vault.hasKey());
    };
    showDraft();
    showVault();
    QObject::connect(&vault, &APIKeyVault::hasKeyChanged, saved, showVault);
    QObject::connect(&vault, &APIKeyVault::isLockedChanged, saved, showVault);
    QObject::connect(&vault, &APIKeyVault::isWaitingChanged, saved, showVault);

    Entries models;
    // The title is what the list shows and the raw value is what the setting stores, so a title
    // can be reworded without losing the user's choice.
    for (CircleSearchModel model : CircleSearchModels::all())
        models << std::pair {CircleSearchModels::title(model), QVariant(CircleSearchModels::rawValue(model))};
    QComboBox *model = picker(
        models, [] { return settings().circleSearchModel(); },
        [](const QVariant &value) { settings().setCircleSearchModel(value.toString()); }, nullptr);

    auto *recorder = new HotKeyRecorderButton(HotKeyId::CircleSearch, int(settings().circleSearchHotKeyCode()),
        int(settings().circleSearchHotKeyModifiers()), settings().circleSearchHotKeyLabel(), m_hotKeys);
    QObject::connect(recorder, &HotKeyRecorderButton::hotKeyChanged, recorder,
        // By value: the recorder's own members are passed, and storing one refreshes the recorder.
        [](int code, int modifiers, QString label) {
            {
                // Groups the three writes that make up one hot key. The surrounding block ends the
                // batch before the key is applied, so the settings are complete by then.
                const Settings::Batch batch(settings());
                settings().setCircleSearchHotKeyCode(code);
                settings().setCircleSearchHotKeyModifiers(modifiers);
                settings().setCircleSearchHotKeyLabel(label);
            }
            // The hot key itself takes it, so it works at once; a refusal is logged there.
            (void)GlobalHotkey::circleSearch().apply(quint32(code), quint32(modifiers));
        });
    // Keeps the recorder in step with the stored hot key when it is changed from somewhere else.
    PaneBuilding::onSettingsChange(recorder, [recorder] {
        recorder->setHotKey(int(settings().circleSearchHotKeyCode()), int(settings().circleSearchHotKeyModifiers()),
            settings().circleSearchHotKeyLabel());
    });

    QWidget *help = helpText(aiHelp(settings().aiGatewayURL()));
    auto *helpLabel = help->findChild<KitLabel *>(QStringLiteral("helpText"));
    // The gateway address is a setting, so the host named in the help text is worked out again
    // whenever the settings change.
    PaneBuilding::onSettingsChange(helpLabel, [helpLabel] { helpLabel->setText(aiHelp(settings().aiGatewayURL())); });

    return {row(QStringLiteral("Look Things Up on the Web"),
                toggle([] { return settings().circleSearchWeb(); }, [](bool on) { settings().setCircleSearchWeb(on); },
                    nullptr),
                QStringLiteral("Searches before answering when the question needs a fact, and shows the pages it used. "
                               "Off answers from the model alone.")),
        keyRow, saved, row(QStringLiteral("Model"), model), row(QStringLiteral("Shortcut"), recorder), help};
}

QList<QWidget *> WidgetOptions::meeting()
{
    MeetingController &meetings = MeetingController::shared();

    // Read each time the section is shown. The reason comes from the recogniser: plain text.
    const MeetingTranscriber::Availability availability = meetings.transcriber().availability();
    QWidget *transcription;
    // When ready, a green tick and a short label; otherwise the recogniser's reason in grey, which
    // may be long and so is allowed to wrap.
    if (availability.ready) {
        auto *label = new KitLabel(transcriptionText(true, {}), Typeface::text(12), Skin::positive());
        transcription = PaneBuilding::sideBySide(
            {new SymbolView(QStringLiteral("checkmark.circle.fill"), 12, Skin::positive()), label}, 4);
    } else {
        auto *reason = new KitLabel(transcriptionText(false, availability.reason), Typeface::text(12.5),
            Skin::secondaryLabel(), KitLabel::Wrap::Yes);
        reason->setAlignment(Qt::AlignRight | Qt::AlignTop);
        // One line while it fits; longer reasons wrap within the row's trailing room.
        constexpr int widest = 260;
        // The minimum is the text's own width plus one pixel, up to 260. A reason 180 wide gets
        // 181 and stays on one line; one 400 wide gets exactly 260, as the maximum is the same,
        // and wraps.
        reason->setMinimumWidth(qMin(widest, QFontMetrics(reason->font()).horizontalAdvance(reason->text()) + 1));
        reason->setMaximumWidth(widest);
        transcription = reason;
    }
    transcription->setObjectName(QStringLiteral("transcription"));

    KitLabel *count = summary(true);
    QPushButton *deleteAll = button(QStringLiteral("Delete All"), true);
    QObject::connect(deleteAll, &QPushButton::clicked, deleteAll, [&meetings] { meetings.discardAll(); });
    QWidget *saved = group({count, deleteAll});
    // The count and the Delete All button follow the controller's list, so after a deletion both
    // change through sessionsChanged and not through the click handler.
    auto showSessions = [count, deleteAll, &meetings] {
        count->setText(QString::number(meetings.sessions().size()));
        deleteAll->setEnabled(!meetings.sessions().isEmpty());
    };
    showSessions();
    QObject::connect(&meetings, &MeetingController::sessionsChanged, saved, showSessions);

    QPushButton *showAgain = button(QStringLiteral("Show Again"));
    // Takes back the stored acknowledgement, so the consent notice counts as not yet seen.
    QObject::connect(
        showAgain, &QPushButton::clicked, showAgain, [] { settings().setMeetingConsentAcknowledged(false); });
    // The button is of use only while the notice has been acknowledged. Its own click clears that
    // setting, and the change that follows disables it.
    PaneBuilding::onSettingsChange(
        showAgain, [showAgain] { showAgain->setEnabled(settings().meetingConsentAcknowledged()); });

    return {row(QStringLiteral("Transcription"), transcription),
        row(QStringLiteral("Keep transcripts after the meeting"),
            toggle([] { return settings().meetingKeepTranscripts(); },
                [](bool on) { settings().setMeetingKeepTranscripts(on); }, nullptr)),
        row(QStringLiteral("Saved meetings"), saved), row(QStringLiteral("Consent notice"), showAgain),
        helpText(QStringLiteral(
            "Records what the call is playing through your speakers, never your microphone, and transcribes it on "
            "this computer, so the audio never leaves it. Listens to the sound server's copy of what your speakers "
            "play; there is no microphone access and nothing is captured from your screen. While it records, the "
            "Meetings card in the opened notch shows a red dot and a running clock. Telling the other people on the "
            "call is your job. In some places recording without saying so is a crime."))};
}
