// A plain-text label in one of the kit's fonts and colours; wrapping labels grow in
// height instead of truncating.
#pragma once

#include <QLabel>

class KitLabel : public QLabel
{
    Q_OBJECT

public:
    enum class Wrap { No, Yes };

    KitLabel(
        const QString &text, const QFont &font, const QColor &color, Wrap wrap = Wrap::No, QWidget *parent = nullptr);

    void setColor(const QColor &color);
};
