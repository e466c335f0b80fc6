// The options of one Nook widget, as rows of the Widgets page's options card: a few rows that
// set the widget's options or call its controller, then a help text. Every control writes
// at once; rows follow the settings and the controllers they show while they live.
//
// Sections: every widget's rows come from one builder, listed in sectionTable() in the .cpp.
// Giving a widget its options is a builder (a member returning its rows, built with the row
// conventions below) and one line in that table. A widget without a line says so.
#pragma once

#include "core/NookSection.h"
#include "services/LocalStore.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>
#include <utility>

class HotKeyRegistrar;
class KitLabel;
class Pasteboard;
class PillSwitch;
class QComboBox;
class QLineEdit;
class QPushButton;
class QWidget;
class SettingsRow;

class WidgetOptions : public QObject
{
    Q_OBJECT

public:
    static constexpr int kPickerWidthPt = 170;
    static constexpr int kGroupSpacingPt = 8;
    static constexpr int kStepperSpacingPt = 6;
    static constexpr qreal kHelpSizePt = 12;
    static constexpr int kClipboardLimitMinimum = 5;
    static constexpr int kClipboardLimitMaximum = 100;
    static constexpr int kClipboardLimitStep = 5;
    static constexpr int kFieldSpacingPt = 6;
    static constexpr int kKeyFieldMinimumPt = 160;
    static constexpr int kTeamsFieldWidthPt = 150;
    static constexpr int kSymbolsFieldWidthPt = 180;
    static constexpr int kSharesFieldWidthPt = 64;
    static constexpr int kInvestedFieldWidthPt = 86;
    static constexpr int kPresetsFieldWidthPt = 150;
    static constexpr qreal kLeagueColumnPt = 120;
    static constexpr qreal kLeagueSpacingPt = 6;
    static constexpr int kCalendarDaysMinimum = 3;
    static constexpr int kCalendarDaysMaximum = 21;
    static constexpr int kPinLimit = 6;
    static constexpr int kPlaceFieldWidthPt = 100;
    static constexpr int kCoordinateFieldWidthPt = 72;

    using Entries = QList<std::pair<QString, QVariant>>;

    // The key field's paste button reads through `pasteboard`; the recorder tries keys on `hotKeys`.
    WidgetOptions(Pasteboard &pasteboard, HotKeyRegistrar &hotKeys, QObject *parent = nullptr);

    // The section's rows, top to bottom, the help text last; the caller takes them.
    QList<QWidget *> rows(NookSection section);
    static bool hasSection(NookSection section);

    // Row conventions every section follows.
    // A titled row, no icon, with its control at the far end.
    static SettingsRow *row(const QString &title, QWidget *trailing, const QString &subtitle = {});
    // The help text row: 12 pt, secondary, wrapping. The label is named "helpText".
    static QWidget *helpText(const QString &text);
    // A pop-up of entries (shown text, stored value), 170 pt wide, without a label, showing
    // `get` and storing the chosen entry's value through `set`.
    static QComboBox *picker(const Entries &entries, std::function<QVariant()> get,
        std::function<void(const QVariant &)> set, QObject *context);
    static PillSwitch *toggle(std::function<bool()> get, std::function<void(bool)> set, QObject *context);
    // An Int option's value, then a stepper over [minimum, maximum] by `step`.
    static QWidget *valueStepper(std::function<qint64()> get, std::function<void(qint64)> set, int minimum, int maximum,
        int step, QObject *context);
    // Trailing items side by side, 8 pt apart.
    static QWidget *group(const QList<QWidget *> &items);
    // A trailing count or summary in the secondary style; `digits`: fixed-width digits.
    static KitLabel *summary(bool digits);
    // A standard push button; destructive ones read in the destructive colour.
    static QPushButton *button(const QString &title, bool destructive = false);

    // The pieces of a comma-separated field, trimmed of spaces and tabs, empty ones dropped.
    static QStringList split(const QString &text);
    static QString todoSummary(int open, int overdue, int done);
    static QString clipboardSummary(int entries, int pinned);
    static QString musicHelp(bool bridgeAvailable);

    // What the fields and switches of the connected widgets store, as pure functions of the
    // stored value and the change.
    // The symbols of a symbols draft: split, each upper-cased.
    static QStringList stockSymbols(const QString &draft);
    // A holding of `symbol`: 0 without an entry.
    static double holding(const QMap<QString, double> &holdings, const QString &symbol);
    // The holdings once `value` is written for `symbol`: above 0 it is the entry, else the
    // entry goes.
    static QMap<QString, double> holdingBinding(QMap<QString, double> holdings, const QString &symbol, double value);
    static QStringList calendarBinding(QStringList selected, const QString &identifier, bool on);
    static QStringList pinned(QStringList names, const QString &name, bool on);
    static QStringList missingPinned(const QStringList &pinned, const QStringList &available, bool hasLoaded);
    static QString shortcutsSummary(bool isLoading, bool hasLoaded, int available, int pinned);
    static QString shortcutsFooter();
    // A piece of the presets draft as a whole number: one optional sign, then digits, within
    // 64 bits.
    static std::optional<qint64> wholeNumber(const QString &piece);
    // The presets a draft asks for (the numbers of at least 1, in order); nothing when none.
    static std::optional<QList<qint64>> commitTimerPresets(const QString &draft);
    static QString presetsText(const QList<qint64> &minutes);
    static QList<qint64> factoryTimerPresets();
    // A number written in the user's locale, and read back; nothing when it does not read.
    static QString localNumber(double value);
    static std::optional<double> readLocalNumber(const QString &text);
    // The paste button's draft: the clipboard's plain text trimmed, or nothing without text.
    static std::optional<QString> pastedKey(const QString &clipboardText);
    static QString aiHelp(const QString &gatewayURL);
    // What the key row says when "Save" could not keep the key, and what would let it be kept.
    static QString keyNotKeptText(LocalStore::Closure why);
    // Under Save while a saved key waits for the locked keyring, and once its prompt was
    // dismissed.
    static QString keyWaitsText();
    static QString keyringStayedLockedText();
    // The manual weather location two fields ask for: both empty clear it (an empty map),
    // both numbers in range set it; anything else is nothing (the stored one stays).
    static std::optional<QMap<QString, double>> manualLocation(const QString &latitude, const QString &longitude);
    static QString transcriptionText(bool ready, const QString &reason);

private:
    using Builder = QList<QWidget *> (WidgetOptions::*)();
    struct Section
    {
        NookSection::Case section;
        Builder build;
    };
    static const QList<Section> &sectionTable();

    QList<QWidget *> music();
    QList<QWidget *> mirror();
    QList<QWidget *> todo();
    QList<QWidget *> notes();
    QList<QWidget *> clipboard();
    QList<QWidget *> bluetooth();
    QList<QWidget *> sports();
    QList<QWidget *> stocks();
    QList<QWidget *> weather();
    QList<QWidget *> calendar();
    QList<QWidget *> shortcutList();
    QList<QWidget *> timer();
    QList<QWidget *> ai();
    QList<QWidget *> meeting();

    Pasteboard &m_pasteboard;
    HotKeyRegistrar &m_hotKeys;
    // What was typed or pasted into the key field since the last "Save"; never filled from
    // the stored key.
    QString m_apiKeyDraft;
};
