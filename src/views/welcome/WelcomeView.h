// The welcome and What's New window's content: a blue glow on the dark ground, the program's
// mark and name (with the version pill for one version), a caption, the release notes of the
// given versions in a scrolling column, and a footer with one accent button.
#pragma once

#include "core/ReleaseNotes.h"

#include <QWidget>
#include <functional>
#include <optional>

class StyledButton;
class RenderableScrollView;

enum class WelcomeMode { onboarding, update };

class WelcomeView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kWidthPt = 700;
    static constexpr int kHeightPt = 860;
    static constexpr qreal kFooterHeightPt = 74;

    WelcomeView(WelcomeMode mode, QList<ReleaseNotesEntry> entries, std::function<void()> onDismiss,
        qreal footerHeight = kFooterHeightPt, QWidget *parent = nullptr);

    static QString caption(WelcomeMode mode, const QList<ReleaseNotesEntry> &entries);
    static QString buttonTitle(WelcomeMode mode);
    // The pill's version: only for exactly one entry.
    static std::optional<QString> pillVersion(const QList<ReleaseNotesEntry> &entries);
    // "VERSION 2026.0.1-BETA" over each section, only for two or more entries.
    QStringList sectionHeadings() const;

    StyledButton *dismissButton() const { return m_button; }
    RenderableScrollView *notesScroll() const { return m_scroll; }
    // The notes column's height, for tests of where the last card can scroll to.
    int notesHeight() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    WelcomeMode m_mode;
    QList<ReleaseNotesEntry> m_entries;
    qreal m_footerHeight;
    qreal m_heroBottom = 0;
    RenderableScrollView *m_scroll = nullptr;
    QWidget *m_column = nullptr;
    StyledButton *m_button = nullptr;
};
