#include "views/settings/widgets/WidgetOptions.h"

#include "services/BluetoothController.h"
#include "services/ClipboardController.h"
#include "services/NotesController.h"
#include "services/Settings.h"
#include "services/SystemTunewire.h"
#include "services/TodoController.h"
#include "views/kit/KitLabel.h"
#include "views/kit/PillSwitch.h"
#include "views/kit/RowValue.h"
#include "views/kit/SettingsRawRow.h"
#include "views/kit/SettingsRow.h"
#include "views/kit/Skin.h"
#include "views/kit/Typeface.h"
#include "views/kit/ValueStepper.h"
#include "views/settings/PaneBuilding.h"

#include <QComboBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStandardItemModel>

namespace {

Settings &settings()
{
    return Settings::shared();
}

bool isBlank(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

} // namespace

WidgetOptions::WidgetOptions(QObject *parent)
    : QObject(parent)
{
}

// One line per widget with options, in catalogue order.
const QList<WidgetOptions::Section> &WidgetOptions::sectionTable()
{
    static const QList<Section> table {
        {NookSection::music, &WidgetOptions::music},
        {NookSection::mirror, &WidgetOptions::mirror},
        {NookSection::todo, &WidgetOptions::todo},
        {NookSection::notes, &WidgetOptions::notes},
        {NookSection::clipboard, &WidgetOptions::clipboard},
        {NookSection::bluetooth, &WidgetOptions::bluetooth},
    };
    return table;
}

bool WidgetOptions::hasSection(NookSection section)
{
    for (const Section &entry : sectionTable()) {
        if (entry.section == section.value())
            return true;
    }
    return false;
}

QList<QWidget *> WidgetOptions::rows(NookSection section)
{
    for (const Section &entry : sectionTable()) {
        if (entry.section == section.value())
            return (this->*entry.build)();
    }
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
    label->setObjectName(QStringLiteral("helpText"));
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return new SettingsRawRow(label);
}

QComboBox *WidgetOptions::picker(
    const Entries &entries, std::function<QVariant()> get, std::function<void(const QVariant &)> set, QObject *context)
{
    auto *control = new QComboBox;
    control->setFixedWidth(kPickerWidthPt);
    for (const auto &[title, value] : entries)
        control->addItem(title, value);
    QObject::connect(
        control, &QComboBox::activated, control, [control, set](int index) { set(control->itemData(index)); });
    // A stored value that is no entry selects nothing.
    PaneBuilding::onSettingsChange(context ? context : control, [control, get] {
        const QSignalBlocker block(control);
        control->setCurrentIndex(control->findData(get()));
    });
    return control;
}

PillSwitch *WidgetOptions::toggle(std::function<bool()> get, std::function<void(bool)> set, QObject *context)
{
    return PaneBuilding::boolSwitch(context, std::move(get), std::move(set));
}

QWidget *WidgetOptions::valueStepper(
    std::function<qint64()> get, std::function<void(qint64)> set, int minimum, int maximum, int step, QObject *context)
{
    auto *value = new RowValue(QString());
    auto *stepper = new ValueStepper(minimum, maximum, step);
    QObject::connect(stepper, &ValueStepper::valueChanged, stepper, [set](double v) { set(qint64(v)); });
    QWidget *trailing = PaneBuilding::sideBySide({value, stepper}, kStepperSpacingPt);
    PaneBuilding::onSettingsChange(context ? context : trailing, [value, stepper, get] {
        value->setText(QString::number(get()));
        stepper->setValue(double(get()));
    });
    return trailing;
}

QWidget *WidgetOptions::group(const QList<QWidget *> &items)
{
    return PaneBuilding::sideBySide(items, kGroupSpacingPt);
}

KitLabel *WidgetOptions::summary(bool digits)
{
    const QFont font = digits ? Typeface::digits(12.5) : Typeface::text(12.5);
    return new KitLabel(QString(), font, Skin::secondaryLabel());
}

QPushButton *WidgetOptions::button(const QString &title, bool destructive)
{
    auto *control = new QPushButton(title);
    if (destructive) {
        QPalette palette = control->palette();
        palette.setColor(QPalette::ButtonText, Skin::destructive());
        control->setPalette(palette);
    }
    return control;
}

// --- pure helpers ---

QStringList WidgetOptions::split(const QString &text)
{
    QStringList pieces;
    for (const QString &piece : text.split(QLatin1Char(','))) {
        qsizetype start = 0;
        qsizetype end = piece.size();
        while (start < end && isBlank(piece.at(start)))
            ++start;
        while (end > start && isBlank(piece.at(end - 1)))
            --end;
        if (end > start)
            pieces << piece.mid(start, end - start);
    }
    return pieces;
}

QString WidgetOptions::todoSummary(int open, int overdue, int done)
{
    QStringList parts {QStringLiteral("%1 open").arg(open)};
    if (overdue > 0)
        parts << QStringLiteral("%1 overdue").arg(overdue);
    if (done > 0)
        parts << QStringLiteral("%1 done").arg(done);
    return parts.join(QStringLiteral(" \u00b7 "));
}

QString WidgetOptions::clipboardSummary(int entries, int pinned)
{
    QString text = QStringLiteral("%1 copies").arg(entries);
    if (pinned >= 1)
        text += QStringLiteral(" \u00b7 %1 pinned").arg(pinned);
    return text;
}

QString WidgetOptions::musicHelp(bool bridgeAvailable)
{
    return bridgeAvailable
        ? QStringLiteral("Any app uses the system's Now Playing information, so browsers and other players appear too.")
        : QStringLiteral("The system's Now Playing information isn't available. Spotify still works.");
}

// --- the sections ---

QList<QWidget *> WidgetOptions::music()
{
    QComboBox *source = picker(
        {
            {QStringLiteral("Any app"), QStringLiteral("system")},
            {QStringLiteral("Music or Spotify"), QStringLiteral("auto")},
            {QStringLiteral("Music only"), QStringLiteral("music")},
            {QStringLiteral("Spotify only"), QStringLiteral("spotify")},
        },
        [] { return settings().preferredMediaSource(); },
        [](const QVariant &value) { settings().setPreferredMediaSource(value.toString()); }, nullptr);
    // No Linux player answers to the Music application's name (as on the Media page).
    if (auto *model = qobject_cast<QStandardItemModel *>(source->model()))
        model->item(2)->setEnabled(false);
    QWidget *help = helpText(musicHelp(SystemTunewire::shared().isAvailable()));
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
    auto refresh = [counts, clear, &todos] {
        counts->setText(todoSummary(todos.openCount(), todos.overdueCount(), todos.completedCount()));
        clear->setEnabled(todos.completedCount() > 0);
    };
    refresh();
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
            "anything that reports one, like AirPods or a Magic Keyboard. Pairing a new device still has to happen "
            "in Settings."))};
}
