// The bottom bar of a tour screen: Back while the flow allows it, page dots, a short status,
// an optional quiet button, and the primary button that moves the flow on.
#pragma once

#include "views/kit/Animator.h"

#include <QWidget>
#include <functional>
#include <optional>

class NotchViewModel;
class PageDots;
class StyledButton;

// A short text whose change rolls in from below (the new digits count up) over 0.2 s.
class RollingText : public QWidget
{
    Q_OBJECT

public:
    static constexpr qint64 kRollMs = 200;

    RollingText(const QString &text, const QFont &font, const QColor &color, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    // 0 just changed … 1 settled.
    qreal progress() const { return m_roll.value(); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    QString m_previous;
    QFont m_font;
    QColor m_color;
    Animator m_roll {1};
};

class OnboardingFooter : public QWidget
{
    Q_OBJECT

public:
    struct Dots
    {
        int count;
        int current;
    };
    struct SecondaryAction
    {
        QString title;
        std::function<void()> action;
    };

    OnboardingFooter(NotchViewModel &vm, std::optional<Dots> dots, std::optional<QString> status,
        std::optional<SecondaryAction> secondary, const QString &primaryTitle, QWidget *parent = nullptr);

    void setStatus(const QString &status);

    StyledButton *backButton() const { return m_back; }
    StyledButton *primaryButton() const { return m_primary; }
    StyledButton *secondaryButton() const { return m_secondary; }
    RollingText *status() const { return m_status; }
    PageDots *dots() const { return m_dots; }

    // The quiet Back chevron the tour's screens share.
    static StyledButton *makeBackButton(QWidget *parent = nullptr);

private:
    void followFlow();

    StyledButton *m_back;
    PageDots *m_dots = nullptr;
    RollingText *m_status = nullptr;
    StyledButton *m_secondary = nullptr;
    StyledButton *m_primary;
};
