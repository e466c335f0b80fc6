// Words read off a picture of the screen with the tesseract program, for tests that check
// what a person would read on a real X server.
#pragma once

#include <QImage>
#include <QString>

// Light text on the notch's black: the picture is made dark on light and scaled up by
// `scale` first, then read as sparse text (the panel's lines stand apart). `scratchFile` is
// where the picture goes for the recogniser. Empty when nothing was read.
QString readLightText(QImage picture, int scale, const QString &scratchFile);
