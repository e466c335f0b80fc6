// Reading back what a settings control shows, by the title of its row, to compare with the
// store: a switch by its state and its knob's destination together (a knob left behind reads
// as neither), a picker by its entry's value, a slider by its position, a stepper by its
// value and a field by its text.
#pragma once

#include "views/kit/PillSwitch.h"
#include "views/kit/SettingsRow.h"
#include "views/kit/ValueStepper.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSlider>
#include <QVariant>
#include <ostream>

inline SettingsRow *rowTitled(const QWidget &root, const QString &title)
{
    for (SettingsRow *candidate : root.findChildren<SettingsRow *>()) {
        if (candidate->title() == title)
            return candidate;
    }
    return nullptr;
}

template<class Control> Control *controlOfRow(const QWidget &root, const QString &title)
{
    SettingsRow *found = rowTitled(root, title);
    if (!found || !found->trailing())
        return nullptr;
    if (auto *itself = qobject_cast<Control *>(found->trailing()))
        return itself;
    return found->trailing()->findChild<Control *>();
}

inline QVariant shownBy(const QWidget &root, const QString &title)
{
    if (auto *toggle = controlOfRow<PillSwitch>(root, title)) {
        const bool on = toggle->isChecked();
        return toggle->knobTarget() == (on ? 1.0 : 0.0) ? QVariant(on) : QVariant(QStringLiteral("knob left behind"));
    }
    if (auto *picker = controlOfRow<QComboBox>(root, title))
        return picker->currentData();
    if (auto *slider = controlOfRow<QSlider>(root, title))
        return slider->value();
    if (auto *stepper = controlOfRow<ValueStepper>(root, title))
        return stepper->value();
    if (auto *field = controlOfRow<QLineEdit>(root, title))
        return field->text();
    return QStringLiteral("no control");
}

// Failures name the value, not its bytes.
inline void PrintTo(const QVariant &value, std::ostream *out)
{
    *out << value.typeName() << ' ' << value.toString().toStdString();
}
