// How the render harness draws and writes one picture: a view framed to a size on a ground,
// drawn at twice its size in points, with the texts it shows listed beside; a notch state
// composed over the drawn camera housing; the settings window on one page.
#pragma once

#include "core/NotchGeometry.h"
#include "core/SettingsPane.h"

#include <QColor>
#include <QSize>
#include <QString>
#include <functional>
#include <optional>

class NotchViewModel;
class QWidget;

class RenderCanvas
{
public:
    static constexpr qreal kPictureScale = 2;
    // Every notch picture is drawn for this camera housing.
    static constexpr NotchGeometry kNotch {200, 37, true};
    // The canvas around the notch's shape.
    static constexpr qreal kCanvasExtraWidthPt = 80;
    static constexpr qreal kCanvasExtraHeightPt = 40;
    static constexpr QSize kSettingsSize {960, 1500};

    // The notch pictures' ground: from the top left to the bottom right corner.
    static QColor gradientTop();
    static QColor gradientBottom();

    // Every picture's texts (ShownTexts) also go to this file in the folder, started afresh by
    // the canvas: a line "== <name>" per picture, then one text per line.
    static constexpr const char *kTextsFileName = "shown-texts.txt";

    explicit RenderCanvas(QString directory);

    // "could not render <name>" in the log.
    void missing(const QString &name) const;
    // `content` centred in a frame of `size` points on `ground` (nothing: the gradient);
    // content not resized by the caller fills the frame. Takes ownership.
    void standalone(const QString &name, const QSize &size, QWidget *content,
        const std::optional<QColor> &ground = QColor(Qt::transparent)) const;
    // A fresh view model of the fixed notch (closed, no activity) set up by `configure`, its
    // root view on a canvas of its shape plus 80 × 40 points, under the camera housing.
    void notch(const QString &name, const std::function<void(NotchViewModel &)> &configure) const;
    // The settings window on `pane`; a page this build does not have yet is not pictured.
    void settings(const QString &name, SettingsPane pane) const;

private:
    // Draws `frame` (its size is the picture's) and writes it; takes ownership.
    void write(const QString &name, QWidget *frame) const;

    QString m_directory;
};
