// The update peek: what the updater is doing, drawn from UpdateFlow::shared() under the notch —
// a glyph, a title, a subtitle, up to three release-note lines on an offer, the state's buttons
// or progress bar, and a footer. Its buttons answer through the flow.
#pragma once

#include "model/UpdateFlow.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

class NotchViewModel;
class ProgressTrack;
class StyledButton;
class SymbolView;

class UpdatePeek : public QWidget
{
    Q_OBJECT

public:
    static constexpr qreal kWidthPt = 392;
    static constexpr qreal kGlyphPointSize = 30;

    // What a state shows, before any button.
    struct Look
    {
        QString symbol;
        QColor glyphColour;
        QString title;
        QString subtitle;
        QString footer;
    };

    UpdatePeek(NotchViewModel &vm, UpdateFlow &flow, QWidget *parent = nullptr);

    static Look look(const UpdateFlow::State &state);
    // The height below the notch that a state needs.
    static qreal bodyHeight(const UpdateFlow::State &state) { return UpdateFlow::peekBodyHeight(state); }

    // For tests: the back chevron ("Not now"), the button with a title, the progress bar.
    StyledButton *backButton() const { return m_back; }
    StyledButton *button(const QString &title) const;
    ProgressTrack *track() const { return m_track; }
    SymbolView *glyph() const { return m_glyph; }
    QStringList shownTexts() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    void layOut();
    StyledButton *pill(const QString &title, const QString &symbol);
    StyledButton *quiet(const QString &title);

    NotchViewModel &m_vm;
    UpdateFlow &m_flow;
    StyledButton *m_back = nullptr;
    SymbolView *m_glyph = nullptr;
    QWidget *m_title = nullptr;
    QWidget *m_subtitle = nullptr;
    QWidget *m_notes = nullptr;
    QWidget *m_actions = nullptr;
    QWidget *m_footer = nullptr;
    ProgressTrack *m_track = nullptr;
    QList<StyledButton *> m_buttons;
};
