// Plays one Lottie animation file (rendered with rlottie), aspect-fitted into the view. It
// is configured once when created and starts playing at once; with a range of seconds only
// that stretch plays, once, and its last frame stays. A file that cannot be read, or rlottie's
// module missing, gives a view that plays nothing.
#pragma once

#include "core/TaskSlot.h"

#include <QImage>
#include <QWidget>
#include <memory>
#include <optional>
#include <utility>

struct Lottie_Animation_S;

class AnimationPlayer : public QWidget
{
    Q_OBJECT

public:
    enum class LoopMode { PlayOnce, Loop, AutoReverse };
    using Range = std::pair<double, double>; // seconds, closed

    AnimationPlayer(const QString &path, LoopMode loopMode = LoopMode::PlayOnce, double speed = 1,
        std::optional<Range> range = std::nullopt, QWidget *parent = nullptr);
    ~AnimationPlayer() override;

    bool hasAnimation() const { return m_animation != nullptr; }
    double frameRate() const;
    // The frame shown now (fractional between whole frames).
    double currentFrame() const { return m_frame; }
    bool isPlaying() const { return m_ticker.isPending(); }
    // The animation's own size (its intrinsic size), empty without one.
    QSize animationSize() const;
    // Where the animation is drawn in the view: aspect-fit, centred.
    QRectF contentRect() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void tick();

    struct Free
    {
        void operator()(Lottie_Animation_S *animation) const;
    };
    std::unique_ptr<Lottie_Animation_S, Free> m_animation;
    LoopMode m_loopMode;
    double m_speed;
    double m_fromFrame = 0;
    double m_toFrame = 0;
    bool m_once = true;
    double m_frame = 0;
    qint64 m_startMs = 0;
    TaskSlot m_ticker;
    QImage m_cache;
    int m_cachedFrame = -1;
};
