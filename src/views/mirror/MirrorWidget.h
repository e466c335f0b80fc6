// The Nook's mirror tab: a round (or rounded-square) pocket mirror showing the camera's live,
// mirrored picture. A click switches it on, another off; leaving the screen switches it off.
// It holds the shared camera session through retain/release, never starting or stopping it
// behind another user's back.
#pragma once

#include "views/kit/Animator.h"

#include <QPainterPath>
#include <QSizeF>
#include <QString>
#include <QWidget>

class CameraController;
class NotchViewModel;
class StyledButton;

class MirrorWidget : public QWidget
{
    Q_OBJECT

public:
    static constexpr qreal kMargin = 7;
    static constexpr qreal kMinSide = 44;
    static constexpr qreal kSquareRadius = 22;
    static constexpr qreal kSymbolFraction = 0.19;
    static constexpr qreal kTextFraction = 0.1;
    static constexpr qreal kMaxTextPx = 12;
    static constexpr qreal kStackSpacing = 1;
    static constexpr qint64 kFadeMs = 200;
    // The fill's white level while off, without the glass look.
    static constexpr qreal kFillOpacity = 0.13;
    static constexpr qreal kHoverFillOpacity = 0.18;
    static constexpr qreal kGlassFillOpacity = 0.08;
    static constexpr qreal kGlassHoverFillOpacity = 0.13;

    explicit MirrorWidget(NotchViewModel &vm, qreal margin = kMargin, QWidget *parent = nullptr);
    ~MirrorWidget() override;

    // The mirror's side in `offered` points: the smaller of the width and the height less both
    // margins, but at least kMinSide (and then it overflows).
    static qreal side(QSizeF offered, qreal margin = kMargin);
    // Exactly "square" gives the rounded square; anything else a circle.
    static QPainterPath shape(const QRectF &square, const QString &mirrorShape);

    bool isLive() const { return m_live; }
    bool isHovering() const;
    // Whether the picture, not the placeholder, is what shows (or is fading in).
    bool showsPicture() const;
    // The placeholder's words: "No access" while the camera is refused, else "Mirror".
    QString placeholderText() const;
    QString placeholderSymbol() const;
    StyledButton *button() const { return m_button; }
    // The mirror's square in this widget's coordinates.
    QRectF mirrorRect() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void toggle();
    void setLive(bool live);
    void refresh();
    void drawMirror(QPainter &painter, const QRectF &rect) const;
    QString mirrorShape() const;

    NotchViewModel &m_vm;
    CameraController &m_camera;
    qreal m_margin;
    bool m_live = false;
    StyledButton *m_button = nullptr;
    Animator m_picture {0};
};
