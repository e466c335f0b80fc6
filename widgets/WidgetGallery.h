// The widget gallery: each widget's name and description over its sample entry in both
// families. The samples are fixed; the widget files are never read here.
#pragma once

#include <QDateTime>
#include <QWidget>

class WidgetGallery : public QWidget
{
    Q_OBJECT

public:
    explicit WidgetGallery(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QDateTime m_sampledAt;
};
