// Writes "hello" in one stroke of `tint`: up to a fraction its user gives, or, without
// one, by animating the writing once (1.9 s) when first shown. Under the render flag the
// finished word shows at once.
#pragma once

#include "views/kit/Animator.h"

#include <QColor>
#include <QWidget>
#include <optional>

class HelloScriptView : public QWidget
{
    Q_OBJECT

public:
    static constexpr qreal kStrokeRatio = 0.027; // of the fitted width
    static constexpr qint64 kWritingMs = 1900;

    HelloScriptView(std::optional<qreal> progress, const QColor &tint, QWidget *parent = nullptr);

    // The fraction of the stroke drawn now.
    qreal drawnFraction() const;
    // The writing's keyframe track: fraction written after `seconds`.
    static qreal writingAt(qreal seconds);
    // The rectangle the word is fitted into (the bounds' aspect ratio, fitted and centred).
    QRectF wordRect() const;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    std::optional<qreal> m_progress;
    QColor m_tint;
    bool m_started = false;
    Animator m_writing;
};
