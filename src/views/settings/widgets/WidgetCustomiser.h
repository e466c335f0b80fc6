// The Widgets page: a to-scale preview of the opened panel, the Desk (the widgets switched on,
// left to right, with their widths), the widgets not yet added, and the options of the
// selected widget. It keeps only the selection; everything else is read from the settings
// and written back at once, through setEnabled, setCells and widgetOrder.
#pragma once

#include "core/NookSection.h"

#include <QList>
#include <QWidget>

class AvailableChip;
class DeskList;
class NookPreview;
class QAbstractButton;
class QVBoxLayout;
class SettingsCard;
class WidgetOptions;
struct PaneServices;

class WidgetCustomiser : public QWidget
{
    Q_OBJECT

public:
    explicit WidgetCustomiser(const PaneServices &services, QWidget *parent = nullptr);

    // The Desk, and the widgets not yet added, as the settings stand now.
    static QList<NookSection> inDesk();
    static QList<NookSection> available();

    NookSection selection() const { return m_selection; }
    void setSelection(NookSection section);
    // The Desk list's move handler: the rows at `offsets` land before the row that was at
    // `destination`; the new Desk order is merged into widgetOrder.
    void moveDesk(const QList<int> &offsets, int destination);

    NookPreview *preview() const { return m_preview; }
    SettingsCard *deskCard() const { return m_deskCard; }
    // None while the Desk is empty.
    DeskList *deskList() const { return m_deskList; }
    // Hidden while every widget is on the Desk.
    SettingsCard *addCard() const { return m_addCard; }
    QList<AvailableChip *> chips() const { return m_chips; }
    SettingsCard *optionsCard() const { return m_optionsCard; }
    // Shown while the selected widget is not on the Desk.
    QAbstractButton *addToDeskButton() const { return m_addToDesk; }
    // The sections no Desk offers (AI, Meetings), each a row that selects it.
    SettingsCard *moreCard() const { return m_moreCard; }
    QAbstractButton *moreButton(NookSection section) const;

private:
    void refresh();
    void rebuildDesk();
    void rebuildAvailable();
    void rebuildOptions();
    void buildMore();
    // Puts `replacement` where `slot` was; when the old card held the focus, `focusNext` takes
    // it (or, after a click, nothing does).
    void replaceCard(SettingsCard *&slot, SettingsCard *replacement, QWidget *focusNext = nullptr);
    // The first control of the options card takes the keyboard focus.
    void focusOptions();
    // Adds a chip's widget; a chip pressed by keyboard leaves the focus near where it was.
    void add(NookSection section, bool byKeyboard);
    void keepKeyboardPlace(int place, NookSection added);

    NookSection m_selection = NookSection::music;
    QList<NookSection> m_shownDesk;
    QList<NookSection> m_shownAvailable;
    QVBoxLayout *m_column;
    NookPreview *m_preview;
    SettingsCard *m_deskCard = nullptr;
    DeskList *m_deskList = nullptr;
    SettingsCard *m_addCard = nullptr;
    QList<AvailableChip *> m_chips;
    SettingsCard *m_optionsCard = nullptr;
    SettingsCard *m_moreCard = nullptr;
    QList<std::pair<NookSection, QAbstractButton *>> m_moreButtons;
    QAbstractButton *m_addToDesk = nullptr;
    WidgetOptions *m_options;
};
