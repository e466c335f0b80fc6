// A transparent image for one frame of an animation, drawn into a buffer kept between frames:
// a spring's frames differ in size, so each frame takes a view of the part it needs instead of
// allocating and clearing a whole image of its own.
#pragma once

#include <QImage>

class ScratchImage
{
    Q_DISABLE_COPY_MOVE(ScratchImage)

public:
    ScratchImage() = default;

    // `size` device pixels, cleared (or, not `cleared`, holding whatever was there), at
    // `devicePixelRatio`; valid until the next call or release(). The buffer grows in steps
    // and shrinks when far larger than asked for.
    QImage take(QSize size, qreal devicePixelRatio, bool cleared = true);
    // Gives the buffer back (the animation is over).
    void release() { m_buffer = QImage(); }

private:
    QImage m_buffer;
};
