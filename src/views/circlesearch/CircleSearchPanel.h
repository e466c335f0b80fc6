// One circle search inside the opened notch: a Back button in the band beside the notch, then
// a card with the circled picture and title, a middle that follows the search (status lines,
// the answer with its numbered sources, or a failure with one way out) and a toolbar (Copy,
// New Capture, the model). It keeps no record of the search: everything comes from the
// circle-search controller and is redrawn on each of its changes.
#pragma once

#include "services/CircleSearchController.h"

#include <QPointer>
#include <QWidget>

class NotchViewModel;
class QLabel;
class StyledButton;

class CircleSearchPanel : public QWidget
{
    Q_OBJECT

public:
    static constexpr qreal kDefaultInsetPt = 12;
    static constexpr qreal kDefaultCardRadiusPt = 20;
    static constexpr qreal kCardTopPt = 10;
    static constexpr qreal kHeaderPaddingPt = 14;
    static constexpr qreal kThumbnailPt = 52;
    static constexpr qreal kThumbnailRadiusPt = 10;
    static constexpr qreal kHeaderSpacingPt = 12;
    static constexpr qreal kTitlePt = 17;
    static constexpr qreal kSubtitlePt = 12.5;
    static constexpr qreal kToolbarPaddingPt = 14;
    static constexpr qreal kWideButtonHeightPt = 34;
    static constexpr auto kSubtitle = "Selection from Quillbeam";

    explicit CircleSearchPanel(NotchViewModel &vm, qreal inset = kDefaultInsetPt,
        qreal cardRadius = kDefaultCardRadiusPt, QWidget *parent = nullptr);

    // The key of what the middle shows; idle and capturing share one.
    static QString phaseOf(const CircleSearchController::State &state);
    // The address's host without any "www.", or the whole address when it has no host.
    static QString hostText(const QUrl &url);
    // The stored model's title, or "Model" when it names none.
    static QString modelLabel(const QString &stored);
    static QString recoveryLabel(CircleSearchController::Recovery recovery);
    // The recovery the failure offers: the search's own, unless this system cannot do it.
    static CircleSearchController::Recovery offered(CircleSearchController::Recovery recovery);

    QString title() const;
    StyledButton *backButton() const { return m_back; }
    StyledButton *copyButton() const { return m_copy; }
    StyledButton *newCaptureButton() const { return m_newCapture; }
    StyledButton *modelButton() const { return m_model; }
    // The failure's button; nullptr in other states.
    StyledButton *recoveryButton() const;
    // The failure's message; nullptr in other states.
    QLabel *failureText() const;
    QList<StyledButton *> sourceChips() const { return m_chips; }
    QWidget *middle() const { return m_middle; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    void rebuildMiddle();
    QWidget *statusLine(const QString &text, bool spinning, QWidget *parent);
    QWidget *answerView(const CircleSearchController::State &state);
    QWidget *failureView(const CircleSearchController::State &state);
    StyledButton *sourceChip(const WebResult &source, int number, QWidget *parent);
    void recover(CircleSearchController::Recovery recovery);
    void layoutParts();
    QRectF cardRect() const;
    QRectF headerRect() const;
    QRectF toolbarRect() const;

    NotchViewModel &m_vm;
    CircleSearchController &m_search;
    qreal m_inset;
    qreal m_cardRadius;
    StyledButton *m_back = nullptr;
    StyledButton *m_copy = nullptr;
    StyledButton *m_newCapture = nullptr;
    StyledButton *m_model = nullptr;
    QPointer<QWidget> m_middle;
    QPointer<StyledButton> m_recovery;
    QPointer<QLabel> m_query;
    QPointer<QLabel> m_failureText;
    QList<StyledButton *> m_chips;
    QString m_phase;
    CircleSearchController::State m_shown;
};
