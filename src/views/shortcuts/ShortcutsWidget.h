// The Nook's shortcuts tab: one pill per pinned shortcut, in the order of the setting, each
// running its shortcut with a click; with nothing pinned, an invitation to choose some.
#pragma once

#include <QWidget>

class NotchViewModel;
class RenderableScrollView;
class Settings;
class ShortcutPill;
class ShortcutsService;
class StyledButton;

class ShortcutsWidget : public QWidget
{
    Q_OBJECT

public:
    static constexpr qreal kPillSpacingPt = 7;
    static constexpr qreal kColumnInsetPt = 2;
    static constexpr qreal kEmptySpacingPt = 8;
    static constexpr qreal kEmptySymbolPt = 24;
    static constexpr qreal kEmptyTextPt = 12.5;

    explicit ShortcutsWidget(NotchViewModel &vm, QWidget *parent = nullptr);

    QList<ShortcutPill *> pills() const { return m_pills; }
    bool showsEmptyState() const;
    // The sparkles above the empty state's text, left out where the tab is too low for them.
    bool showsEmptySymbol() const;
    StyledButton *chooseButton() const { return m_choose; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void rebuild();
    void refreshStates();
    void layoutParts();
    static qreal emptyTextHeight();
    QRectF emptyTextRect() const;

    Settings &m_settings;
    ShortcutsService &m_shortcuts;
    StyledButton *m_choose = nullptr;
    RenderableScrollView *m_scroll = nullptr;
    QWidget *m_column = nullptr;
    QList<ShortcutPill *> m_pills;
};
