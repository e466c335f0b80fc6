/*
 * Builds the page as a column of cards for the picture, the Desk, the widgets outside it, further
 * sections and the selected section's options. Adding and moving write to the shared settings;
 * refresh() then compares the resulting lists with those last shown and rebuilds only the cards
 * whose list differs. A rebuilt card takes its predecessor's place through replaceCard(), which
 * also looks after the focus. The selection is kept here, and setSelection() passes it on to the
 * picture, the Desk list, the buttons and the options.
 */
#include "views/settings/widgets/WidgetCustomiser.h"

#include "core/NookLayout.h"
#include "services/Haptics.h"
#include "services/Settings.h"
#include "views/kit/FocusRing.h"
#include "views/kit/KitLabel.h"
#include "views/kit/SettingsCard.h"
#include "views/kit/SettingsRawRow.h"
#include "views/kit/Skin.h"
#include "views/kit/StyledButton.h"
#include "views/kit/SymbolView.h"
#include "views/kit/Typeface.h"
#include "views/settings/PaneBuilding.h"
#include "views/settings/PaneServices.h"
#include "views/settings/SettingsView.h"
#include "views/settings/widgets/AvailableChip.h"
#include "views/settings/widgets/DeskList.h"
#include "views/settings/widgets/DeskRow.h"
#include "views/settings/widgets/NookPreview.h"
#include "views/settings/widgets/SectionIcon.h"
#include "views/settings/widgets/WidgetOptions.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

constexpr int kCardSpacingPt = 18;
constexpr int kChipColumns = 3;
constexpr int kChipSpacingPt = 8;

Settings &settings()
{
    return Settings::shared();
}

bool isOn(NookSection section)
{
    return settings().isEnabled(section);
}

QWidget *emptyDesk()
{
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("emptyDesk"));
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 22, 0, 22);
    layout->setSpacing(8);
    layout->addWidget(new SymbolView(QStringLiteral("square.dashed"), 20, Skin::tertiaryLabel()), 0, Qt::AlignHCenter);
    layout->addWidget(new KitLabel(QStringLiteral("Nothing in the Desk yet"), Typeface::text(12.5, QFont::Medium),
                          Skin::secondaryLabel()),
        0, Qt::AlignHCenter);
    layout->addWidget(new KitLabel(QStringLiteral("Add a widget below and it appears in the panel straight away."),
                          Typeface::text(11.5), Skin::tertiaryLabel()),
        0, Qt::AlignHCenter);
    return box;
}

// A line as wide as its card: the section's tile and title, then `trailing` at the end.
QWidget *sectionLine(NookSection section, const SectionIcon::Metrics &icon, const QFont &font, QWidget *trailing)
{
    auto *line = new QWidget;
    line->setAttribute(Qt::WA_TranslucentBackground);
    line->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(new SectionIcon(section, icon));
    layout->addWidget(new KitLabel(section.title(), font, Skin::label()));
    layout->addStretch(1);
    layout->addWidget(trailing);
    return line;
}

} // namespace

WidgetCustomiser::WidgetCustomiser(const PaneServices &services, QWidget *parent)
    : QWidget(parent)
    , m_options(new WidgetOptions(services.pasteboard, services.hotKeys, this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(kCardSpacingPt);

    auto *previewCard = new SettingsCard;
    m_preview = new NookPreview(services.screens);
    m_preview->setSelection(m_selection);
    connect(m_preview, &NookPreview::selectionChanged, this, &WidgetCustomiser::setSelection);
    previewCard->addRow(new SettingsRawRow(m_preview));
    m_column->addWidget(previewCard);

    // Placeholders, replaced by the first refresh.
    for (SettingsCard **slot : {&m_deskCard, &m_addCard, &m_optionsCard}) {
        *slot = new SettingsCard;
        m_column->addWidget(*slot);
    }
    // Needs the options placeholder to be in the column already, since the new card is inserted at
    // that card's index. It is built once and not replaced later.
    buildMore();
    // The shown lists are filled first because rebuildDesk() and rebuildAvailable() build from
    // them, and refresh() later compares against them.
    m_shownDesk = inDesk();
    m_shownAvailable = available();
    rebuildDesk();
    rebuildAvailable();
    rebuildOptions();
    PaneBuilding::onSettingsChange(this, [this] { refresh(); });
}

// The same query as NookPreview::desk(), so the list and the picture show one order.
QList<NookSection> WidgetCustomiser::inDesk()
{
    return NookLayout::sections(settings().widgetOrder(), isOn, true);
}

QList<NookSection> WidgetCustomiser::available()
{
    return NookLayout::sections(settings().widgetOrder(), isOn, false);
}

void WidgetCustomiser::setSelection(NookSection section)
{
    // Also ends the round trip with the picture: its signal leads here, and the setSelection()
    // call back to it finds the value already set.
    if (section == m_selection)
        return;
    m_selection = section;
    m_preview->setSelection(section);
    // Null while the Desk is empty and its card shows the placeholder text.
    if (m_deskList)
        m_deskList->setSelection(section);
    // The button of the section whose options are already open has nothing to do, so it is
    // disabled until another section is selected.
    for (const auto &[shown, button] : std::as_const(m_moreButtons))
        button->setEnabled(shown != section);
    rebuildOptions();
}

// Null for a section that isOffered(), as buildMore() makes no buttons for those.
QAbstractButton *WidgetCustomiser::moreButton(NookSection section) const
{
    for (const auto &[shown, button] : m_moreButtons) {
        if (shown == section)
            return button;
    }
    return nullptr;
}

// Under "Not in the Desk": the options of the sections that are not widgets of the Desk.
void WidgetCustomiser::buildMore()
{
    m_moreCard = new SettingsCard(QStringLiteral("More Options"));
    for (NookSection section : NookSection::allCases()) {
        if (section.isOffered())
            continue;
        StyledButton *show = PaneBuilding::quietButton(QStringLiteral("Show Options"), Skin::label());
        show->setAccessibleName(QStringLiteral("%1 options").arg(section.title()));
        show->setEnabled(section != m_selection);
        connect(show, &QAbstractButton::clicked, this, [this, show, section] {
            // Pressed from the keyboard, the keyboard follows into the options it opened.
            const bool byKeyboard = show->hasFocus();
            // The focus had to be read before this call, which disables the pressed button: Qt
            // takes the focus away from a widget that is disabled.
            setSelection(section);
            if (byKeyboard)
                focusOptions();
        });
        m_moreCard->addRow(new SettingsRawRow(sectionLine(section, SectionIcon::kSmall, Typeface::text(13), show)));
        m_moreButtons << std::pair {section, static_cast<QAbstractButton *>(show)};
    }
    m_column->insertWidget(m_column->indexOf(m_optionsCard), m_moreCard);
}

// `destination` is a gap in the list as it stood before the move, so moved rows above it must be
// subtracted. With A B C D, row 0 and destination 3, one moved row stood above; A goes to index 2
// of B C D, giving B C A D. Several rows keep their relative order, whatever the order of
// `offsets`.
void WidgetCustomiser::moveDesk(const QList<int> &offsets, int destination)
{
    const QList<NookSection> desk = inDesk();
    QList<NookSection> moving;
    QList<NookSection> staying;
    int before = 0; // moved rows that stood above the destination
    for (int i = 0; i < desk.size(); ++i) {
        if (offsets.contains(i)) {
            moving << desk.at(i);
            before += i < destination ? 1 : 0;
        } else {
            staying << desk.at(i);
        }
    }
    QList<NookSection> order = staying;
    // The bound keeps a destination outside the list from inserting out of range; it becomes the
    // nearest end.
    const int at = qBound(0, destination - before, int(staying.size()));
    for (int i = 0; i < moving.size(); ++i)
        order.insert(at + i, moving.at(i));
    settings().setWidgetOrder(NookLayout::commit(order, settings().widgetOrder(), isOn));
    Haptics::alignment();
}

// A settings change that leaves a list as it was keeps that card, and with it any control the user
// is working in. The options card is not rebuilt here; only its Add to Desk button follows the
// settings.
void WidgetCustomiser::refresh()
{
    const QList<NookSection> desk = inDesk();
    if (desk != m_shownDesk) {
        m_shownDesk = desk;
        rebuildDesk();
    }
    const QList<NookSection> rest = available();
    if (rest != m_shownAvailable) {
        m_shownAvailable = rest;
        rebuildAvailable();
    }
    if (m_addToDesk)
        m_addToDesk->setVisible(m_selection.isOffered() && !isOn(m_selection));
}

// `slot` is the member pointer itself, by reference: it names the old card until the last steps
// and the new one on return. `focusNext` should be a control inside `replacement`, or null when
// there is no natural successor.
void WidgetCustomiser::replaceCard(SettingsCard *&slot, SettingsCard *replacement, QWidget *focusNext)
{
    QWidget *focused = QApplication::focusWidget();
    // Asked before the swap, while the focus is still inside the old card. A focus elsewhere in
    // the window is left alone.
    const bool heldFocus = focused && slot->isAncestorOf(focused);
    // The old card may hold the control whose click brought us here: it goes once that returns.
    m_column->replaceWidget(slot, replacement);
    // Shown now rather than when the layout gets to it, so it can take the focus at once.
    if (!replacement->testAttribute(Qt::WA_WState_ExplicitShowHide) && isVisible())
        replacement->show();
    if (heldFocus && focusNext) {
        // After a click (a row's remove button) the focus follows without a ring.
        focusNext->setFocus(FocusRing::keyboardUsedLast() ? Qt::TabFocusReason : Qt::OtherFocusReason);
    } else if (heldFocus && !FocusRing::keyboardUsedLast()) {
        // Hidden with the focus in it, the card would hand it on as a Tab does: the next
        // control would ring and be scrolled to, for a change made with the pointer.
        focused->clearFocus();
    }
    slot->hide();
    slot->deleteLater();
    slot = replacement;
    // The new card's controls joined the window's Tab chain at its end.
    SettingsView::refreshFocusOrder(this);
}

void WidgetCustomiser::rebuildDesk()
{
    // A Desk row the keyboard is on (or one of its controls) is where the keyboard stays: the
    // same widget's new row after a move, the row that took its place after a removal.
    std::optional<NookSection> focusedRow;
    int focusedPlace = -1;
    // Must run before m_deskList is replaced below, since it looks for the focus among the old
    // list's rows.
    if (QWidget *focused = QApplication::focusWidget(); focused && m_deskList && FocusRing::keyboardUsedLast()) {
        const QList<DeskRow *> rows = m_deskList->rows();
        for (int i = 0; i < rows.size(); ++i) {
            if (rows.at(i) == focused || rows.at(i)->isAncestorOf(focused)) {
                focusedRow = rows.at(i)->section();
                focusedPlace = i;
            }
        }
    }
    SettingsCard *card;
    if (m_shownDesk.isEmpty()) {
        card = new SettingsCard(QStringLiteral("In the Desk"));
        card->addRow(emptyDesk());
        // setSelection() and keepKeyboardPlace() test this pointer, so it must not go on naming
        // the list of the card about to be deleted.
        m_deskList = nullptr;
    } else {
        card = new SettingsCard(QStringLiteral("In the Desk"),
            QStringLiteral("Left to right, the order they appear in. Drag to rearrange."),
            QStringLiteral("The width is in cells. One cell is %1pt of panel.").arg(int(NookRow::kCellWidthPt)));
        m_deskList = new DeskList(m_shownDesk, m_selection);
        connect(m_deskList, &DeskList::selected, this, &WidgetCustomiser::setSelection);
        connect(m_deskList, &DeskList::moved, this, &WidgetCustomiser::moveDesk);
        card->addRow(m_deskList);
    }
    QWidget *focusNext = nullptr;
    if (focusedRow && m_deskList) {
        const QList<DeskRow *> rows = m_deskList->rows();
        // The place is only the fallback; the loop below overrides it when the same widget still
        // has a row. If the last of three rows, at place 2, was removed, the bound gives 1, the
        // new last row. The list has at least one row here, as it is only made for a Desk that is
        // not empty.
        focusNext = rows.at(qBound(0, focusedPlace, int(rows.size()) - 1));
        for (DeskRow *row : rows) {
            if (row->section() == *focusedRow)
                focusNext = row;
        }
    }
    replaceCard(m_deskCard, card, focusNext);
}

void WidgetCustomiser::rebuildAvailable()
{
    auto *card = new SettingsCard(QStringLiteral("Not in the Desk"));
    auto *grid = new QWidget;
    grid->setAttribute(Qt::WA_TranslucentBackground);
    grid->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *layout = new QGridLayout(grid);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setHorizontalSpacing(kChipSpacingPt);
    layout->setVerticalSpacing(kChipSpacingPt);
    for (int column = 0; column < kChipColumns; ++column)
        layout->setColumnStretch(column, 1);
    // The old chips go with their card, so their pointers must not stay in the list.
    m_chips.clear();
    for (int i = 0; i < m_shownAvailable.size(); ++i) {
        const NookSection section = m_shownAvailable.at(i);
        auto *chip = new AvailableChip(section);
        // Whether the chip has the focus is read at the click, before add() changes the settings
        // and this card is replaced.
        connect(chip, &QAbstractButton::clicked, this, [this, chip, section] { add(section, chip->hasFocus()); });
        // Fills row by row: the fifth chip, i = 4, lands in row 1, column 1.
        layout->addWidget(chip, i / kChipColumns, i % kChipColumns);
        m_chips << chip;
    }
    card->addRow(grid);
    // The explicit hide also tells replaceCard() to leave the card hidden, where it would
    // otherwise show it.
    if (m_shownAvailable.isEmpty())
        card->hide();
    replaceCard(m_addCard, card);
}

void WidgetCustomiser::rebuildOptions()
{
    auto *card = new SettingsCard;
    StyledButton *addToDesk = PaneBuilding::quietButton(QStringLiteral("Add to Desk"), Skin::label());
    connect(addToDesk, &QAbstractButton::clicked, this, [this] {
        settings().setEnabled(true, m_selection);
        Haptics::alignment();
    });
    QWidget *header = sectionLine(m_selection, SectionIcon::kLarge, Typeface::text(13, QFont::DemiBold), addToDesk);
    // AI and Meetings are no widgets of the Desk: nothing to add.
    if (!m_selection.isOffered() || isOn(m_selection))
        addToDesk->hide();
    // The button is made even when it has no use yet, and merely hidden, so refresh() can bring it
    // back if the selected widget leaves the Desk while its options are open.
    m_addToDesk = addToDesk;
    card->addRow(new SettingsRawRow(header));
    for (QWidget *row : m_options->rows(m_selection))
        card->addRow(row);
    replaceCard(m_optionsCard, card);
}

// Gives the keyboard the first control of the options card that can take it. Visibility is judged
// relative to the card, which passes over a hidden Add to Desk button. With no such control the
// focus stays where it is.
void WidgetCustomiser::focusOptions()
{
    for (QWidget *stop : SettingsView::focusStops(m_optionsCard)) {
        if (stop->isVisibleTo(m_optionsCard) && stop->isEnabled()) {
            stop->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

void WidgetCustomiser::add(NookSection section, bool byKeyboard)
{
    // Taken before the setting changes, because refresh() replaces m_shownAvailable with a list
    // that no longer holds this section.
    const qsizetype place = m_shownAvailable.indexOf(section);
    settings().setEnabled(true, section);
    setSelection(section);
    Haptics::alignment();
    if (byKeyboard)
        keepKeyboardPlace(int(place), section);
}

void WidgetCustomiser::keepKeyboardPlace(int place, NookSection added)
{
    // The chip that took the added one's place (or the last one), so the next Space adds the
    // next widget; with none left, the row the widget landed in on the Desk.
    QWidget *next = nullptr;
    // With chips A B C D, adding B at place 1 leaves C at that place. Adding D at place 3 leaves
    // three chips, and the bound picks the last, at 2.
    if (!m_chips.isEmpty())
        next = m_chips.at(qBound(0, place, int(m_chips.size()) - 1));
    else if (m_deskList) {
        for (DeskRow *row : m_deskList->rows()) {
            if (row->section() == added)
                next = row;
        }
    }
    // The Tab reason marks this as a keyboard move, which add() asks for only when the chip had
    // the focus.
    if (next)
        next->setFocus(Qt::TabFocusReason);
}
