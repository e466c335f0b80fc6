// The opened panel: the circle-search answer panel or a dashboard when one takes the Nook
// over, else the header row (tab chips, battery, settings) above the widget row or the
// files tray.
#pragma once

#include "core/NotchTypes.h"
#include "views/kit/Animator.h"
#include "views/kit/StyledButton.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class NotchViewModel;

class TabChip : public StyledButton
{
    Q_OBJECT

public:
    static constexpr qreal kSymbolPt = 11;
    static constexpr qreal kTitlePt = 13;
    static constexpr qreal kSpacing = 5;
    static constexpr qreal kPaddingH = 9;
    static constexpr qreal kPaddingV = 4;
    static constexpr qint64 kFadeMs = 150;

    TabChip(NotchTab tab, bool selected, std::function<void()> action, QWidget *parent = nullptr);

    static QString symbolFor(NotchTab tab);
    static QString titleFor(NotchTab tab);

    NotchTab tab() const { return m_tab; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    bool isHovering() const { return state().hovering; }

    // The capsule's fill and the label's colour for the chip's state now.
    QColor capsuleColor() const;
    QColor labelColor() const;

protected:
    bool event(QEvent *event) override;

private:
    void drawLabel(QPainter &painter, const QRectF &rect) const;

    NotchTab m_tab;
    bool m_selected;
    bool m_hoverSeen = false;
    std::unique_ptr<Animator> m_selection;
    std::unique_ptr<Animator> m_hover;
};

class NotchHeader : public QWidget
{
    Q_OBJECT

public:
    static constexpr qreal kColumnInset = 8;
    static constexpr qreal kChipSpacing = 4;
    static constexpr qreal kTrailingSpacing = 6;
    static constexpr qreal kBatteryTrailingInset = 2;
    static constexpr qreal kSettingsButtonSize = 24;
    static constexpr qreal kSettingsButtonPressedScale = 0.86;
    static constexpr qreal kSettingsSymbolPt = 15;

    explicit NotchHeader(NotchViewModel &vm, QWidget *parent = nullptr);

    // The width of each side column for the width offered.
    qreal sideWidth() const;
    QList<TabChip *> chips() const;
    QWidget *batteryIndicator() const { return m_battery; }
    StyledButton *settingsButton() const { return m_settings; }
    QWidget *leftColumn() const { return m_left; }
    QWidget *rightColumn() const { return m_right; }

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    void place();
    void choose(NotchTab tab);

    NotchViewModel &m_vm;
    QWidget *m_left;
    QWidget *m_right;
    QList<QPointer<TabChip>> m_chips;
    QPointer<QWidget> m_battery;
    QPointer<StyledButton> m_settings;
};

class OpenedView : public QWidget
{
    Q_OBJECT

public:
    // What fills the opened panel.
    enum class Mode { circleSearch, sports, stocks, music, weather, standard };

    static constexpr qreal kBodyInsetH = 14;
    static constexpr qreal kBodyInsetV = 10;
    static constexpr qint64 kFadeMs = 200;

    explicit OpenedView(NotchViewModel &vm, QWidget *parent = nullptr);

    static Mode modeFor(const NotchViewModel &vm);
    Mode mode() const { return m_mode; }
    // The header of the standard layout, nullptr while something else fills the panel.
    NotchHeader *header() const { return m_header; }
    // The body below the header (the widget row or the tray); nullptr when none shows.
    QWidget *body() const { return m_body; }
    // What a circle-search panel or a dashboard shows, nullptr when none is registered.
    QWidget *takeover() const { return m_takeover; }

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    void build();
    void place();
    // Every alternative enters and leaves with a fade.
    static void fade(QWidget *widget, bool in);

    NotchViewModel &m_vm;
    Mode m_mode;
    NotchTab m_tab;
    QPointer<QWidget> m_page; // the whole of what shows
    QPointer<NotchHeader> m_header;
    QPointer<QWidget> m_body;
    QPointer<QWidget> m_takeover;
};
