// A solid tinted capsule with white text.
#pragma once

#include "views/kit/CapsuleButtonStyle.h"

class FilledButtonStyle : public CapsuleButtonStyle
{
public:
    explicit FilledButtonStyle(const QColor &tint);

    // A factor from 0.35 to 1 that fill() multiplies into the tint's own alpha, so translucent
    // tints stay translucent.
    static qreal fillOpacity(const ButtonState &state);

protected:
    QColor fill(const ButtonState &state) const override;
    QColor ink(const ButtonState &state) const override;
};
