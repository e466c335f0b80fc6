// One side of the closed notch's live score: the team's logo and score, the logo on the
// outside (left of the score on the leading side, right of it on the trailing side).
#pragma once

#include "services/SportsGame.h"

#include <QWidget>

class SportsScoreAccessory : public QWidget
{
    Q_OBJECT

public:
    static constexpr qreal kLogoSide = 16;
    static constexpr qreal kSpacing = 4;
    static constexpr qreal kScorePt = 11;

    SportsScoreAccessory(const SportsTeam &team, bool leading, QWidget *parent = nullptr);

    void setTeam(const SportsTeam &team);
    const SportsTeam &team() const { return m_team; }
    bool isLeading() const { return m_leading; }

    QRectF logoRect() const;
    QRectF scoreRect() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    qreal scoreWidth() const;

    SportsTeam m_team;
    bool m_leading;
};
