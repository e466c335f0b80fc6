// The closing screen's "Open Quillbeam when I log in" row: a full-width chip that flips the
// login-item setting and follows it live, whoever changes it.
#pragma once

#include "views/kit/Animator.h"
#include "views/kit/StyledButton.h"

class Settings;

class LaunchAtLoginRow : public StyledButton
{
    Q_OBJECT

public:
    static constexpr qreal kPaddingHPt = 10;
    static constexpr qreal kPaddingVPt = 7;
    static constexpr qreal kCornerRadiusPt = 8;
    static constexpr Spring kToggleSpring {0.28, 0.8};

    explicit LaunchAtLoginRow(Settings &settings, QWidget *parent = nullptr);

    // 0 off … 1 on, following the setting on a spring.
    qreal onProgress() const { return m_on.value(); }
    static QString title();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void drawRow(QPainter &painter, const QRectF &rect) const;
    void relabel(QSizeF size);
    void follow();

    Settings &m_settings;
    Animator m_on;
};
