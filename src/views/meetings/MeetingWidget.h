// The Nook's meetings card: a consent notice until acknowledged, the record button, the
// running recording (pulsing dot, clock, stop, the transcript's last lines), a working face,
// a failure with its message, and a finished meeting with a pager over the stored ones, Copy,
// New and delete. Every action goes to the meeting controller.
#pragma once

#include "services/MeetingController.h"

#include <QWidget>

class KitLabel;
class NotchViewModel;
class RecordingDot;
class RenderableScrollView;
class Settings;
class Spinner;
class StyledButton;

class MeetingWidget : public QWidget
{
    Q_OBJECT

public:
    static constexpr qreal kInsetPt = 10;
    static constexpr int kTailLines = 3;
    static constexpr int kFailureMaxLines = 4;
    static constexpr qreal kFadeHeightPt = 10;
    // How much of the last shown line of a longer transcript is left at its bottom edge.
    static constexpr qreal kFadeEndOpacity = 0.35;
    static constexpr qreal kDotSizePt = 8;

    enum class Face { consent, idle, recording, working, failure, finished };

    explicit MeetingWidget(NotchViewModel &vm, QWidget *parent = nullptr);

    Face face() const;
    // What the recording face shows: the last three entries of the running transcript.
    QStringList tail() const;
    // The sessions the finished face pages through, newest first, and the one shown.
    QList<MeetingSession> browsing() const;
    std::optional<MeetingSession> current() const;
    int index() const { return m_index; }
    // "2/3"; empty when there is no pager.
    QString position() const;
    // The text Copy puts on the clipboard.
    static QString copyText(const MeetingSession &session);

    StyledButton *consentButton() const { return m_consent; }
    StyledButton *recordButton() const { return m_record; }
    StyledButton *stopButton() const { return m_stop; }
    StyledButton *okButton() const { return m_ok; }
    StyledButton *copyButton() const { return m_copy; }
    StyledButton *newButton() const { return m_new; }
    StyledButton *deleteButton() const { return m_delete; }
    StyledButton *olderButton() const { return m_older; }
    StyledButton *newerButton() const { return m_newer; }
    QWidget *messageArea() const { return m_messageArea; }
    RecordingDot *dot() const { return m_dot; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void sync();
    void sessionsCountChanged();
    void layoutFace();
    void paintCentred(QPainter &painter, Face face);
    void paintRecording(QPainter &painter);
    void paintFinished(QPainter &painter, const MeetingSession &meeting);
    QRectF content() const;

    Settings &m_settings;
    MeetingController &m_meetings;
    int m_index = 0;
    qsizetype m_sessionCount = 0;

    StyledButton *m_consent = nullptr;
    StyledButton *m_record = nullptr;
    StyledButton *m_stop = nullptr;
    StyledButton *m_ok = nullptr;
    StyledButton *m_copy = nullptr;
    StyledButton *m_new = nullptr;
    StyledButton *m_delete = nullptr;
    StyledButton *m_older = nullptr;
    StyledButton *m_newer = nullptr;
    RecordingDot *m_dot = nullptr;
    Spinner *m_spinner = nullptr;
    QWidget *m_messageArea = nullptr;
    RenderableScrollView *m_scroll = nullptr;
    KitLabel *m_transcript = nullptr;
    // Where the painted parts of the centred faces go, set by layoutFace().
    QList<QPair<QRectF, int>> m_centredRows;
};
