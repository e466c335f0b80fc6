// The Media page: where now playing is read from, the track-change peek and its duration,
// and whether shuffle and repeat can work with what is playing.
#pragma once

#include <QList>
#include <QWidget>

class QComboBox;

class MediaPane : public QWidget
{
    Q_OBJECT

public:
    static inline const QList<double> kStops {1, 2, 3, 5, 8};

    explicit MediaPane(QWidget *parent = nullptr);

    // The stop the picker shows for a stored duration: the nearest, ties to the smaller.
    static double snap(double seconds);
    QComboBox *sourcePicker() const { return m_source; }
    QComboBox *durationPicker() const { return m_duration; }

private:
    QComboBox *m_source;
    QComboBox *m_duration;
};
