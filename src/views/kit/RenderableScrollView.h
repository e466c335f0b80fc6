// A scroll view that steps aside while the interface is rendered off screen: under the
// render flag (read when it is built) it is just its content at full size, unclipped.
#pragma once

#include <QWidget>

class QScrollArea;

class RenderableScrollView : public QWidget
{
    Q_OBJECT

public:
    enum class Indicators { Hidden, Visible };

    RenderableScrollView(
        Qt::Orientations axes, QWidget *content, Indicators indicators = Indicators::Hidden, QWidget *parent = nullptr);

    QWidget *content() const { return m_content; }
    // The scroll area, or nothing under the render flag.
    QScrollArea *scrollArea() const { return m_scrollArea; }

private:
    QWidget *m_content;
    QScrollArea *m_scrollArea = nullptr;
};
