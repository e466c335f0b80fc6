// The peek of a ringing call: the caller with a breathing avatar left of the camera housing,
// the service right of it, and Decline and Answer below.
#pragma once

#include "platform/CallService.h"
#include "views/kit/Animator.h"

#include <QWidget>

class CutoutRow;
class QLabel;
class NotchViewModel;
class StyledButton;

class CallPeek : public QWidget
{
    Q_OBJECT

public:
    static constexpr qreal kSidePaddingPt = 12;
    static constexpr qreal kAvatarSidePt = 22;
    static constexpr qreal kButtonSidePt = 30;
    static constexpr qreal kButtonSpacingPt = 22;
    static constexpr qreal kButtonsTopPt = 8;
    static constexpr qreal kRingRestOpacity = 0.15;
    static constexpr qreal kRingFullOpacity = 0.7;
    static constexpr qint64 kPulseMs = 1100;

    CallPeek(NotchViewModel &vm, const IncomingCall &call, QWidget *parent = nullptr);

    static QString serviceLine(const IncomingCall &call);
    static QString answerSymbol(const IncomingCall &call);
    static QColor green();
    static QColor red();
    // The colour of a refused answer's line.
    static QColor amber();
    // The line right of the notch: the service, or why the user's answer did not take.
    QString shownLine() const;

    // The avatar ring's opacity now.
    qreal ringOpacity() const;
    StyledButton *declineButton() const { return m_decline; }
    StyledButton *answerButton() const { return m_answer; }
    CutoutRow *row() const { return m_row; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void respond(const QStringList &actions);
    void showServiceLine();
    void pulse(bool up);

    NotchViewModel &m_vm;
    IncomingCall m_call;
    CutoutRow *m_row;
    QLabel *m_service = nullptr;
    StyledButton *m_decline;
    StyledButton *m_answer;
    Animator m_ring {0};
    bool m_pulsing = false;
};
