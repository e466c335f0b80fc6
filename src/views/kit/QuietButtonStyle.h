// A dark recessed capsule with tinted text.
#pragma once

#include "views/kit/CapsuleButtonStyle.h"

class QuietButtonStyle : public CapsuleButtonStyle
{
public:
    explicit QuietButtonStyle(const QColor &tint);

    // Needs no style object, so the well colour can also be had on its own; the fill uses the same
    // one.
    static QColor well(const ButtonState &state);

protected:
    QColor fill(const ButtonState &state) const override { return well(state); }
    QColor ink(const ButtonState &state) const override;
};
