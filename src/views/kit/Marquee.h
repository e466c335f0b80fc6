// A one-line ticker: content wider than the marquee scrolls left in a seamless loop (a
// second copy follows at `spacing`), after a pause, with both ends faded; content that fits
// stands still at the leading edge. The content widget is drawn, never shown itself.
#pragma once

#include "core/TaskSlot.h"

#include <QPointer>
#include <QWidget>

class Marquee : public QWidget
{
    Q_OBJECT

public:
    static constexpr qreal kDefaultSpacing = 44;
    static constexpr qreal kDefaultSpeed = 30; // points per second
    static constexpr qreal kDefaultStartDelaySeconds = 1.4;
    static constexpr qreal kFadeFraction = 0.07;

    // Takes ownership of `content`. `key` identifies what is shown (e.g. title and artist):
    // set a new key whenever the content changes.
    Marquee(const QString &key, QWidget *content, QWidget *parent = nullptr);
    ~Marquee() override;

    void setKey(const QString &key);
    void setSpacing(qreal spacing);
    void setSpeed(qreal pointsPerSecond);
    void setStartDelay(qreal seconds);

    QString key() const { return m_key; }
    QWidget *content() const { return m_content; }
    qreal contentWidth() const { return m_contentWidth; }
    qreal containerWidth() const { return m_containerWidth; }
    qreal offset() const { return m_offset; }
    bool overflows() const { return m_contentWidth > m_containerWidth + 1 && m_containerWidth > 0; }
    // The text whose change restarts the scroll: key|whole content width|whole container width.
    QString identity() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void measure();
    void restart();
    void tick();

    QString m_key;
    QPointer<QWidget> m_content;
    qreal m_spacing = kDefaultSpacing;
    qreal m_speed = kDefaultSpeed;
    qreal m_startDelay = kDefaultStartDelaySeconds;
    qreal m_contentWidth = 0;
    qreal m_containerWidth = 0;
    qreal m_offset = 0;
    QString m_runningIdentity;
    qint64 m_scrollStartMs = 0;
    TaskSlot m_task;
};
