#include "views/settings/PaneBuilding.h"

#include "views/kit/FilledButtonStyle.h"
#include "views/kit/PillSwitch.h"
#include "views/kit/QuietButtonStyle.h"
#include "views/kit/RowValue.h"
#include "views/kit/StyledButton.h"

#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>
#include <cmath>

namespace PaneBuilding {

QWidget *column(const QList<QWidget *> &cards)
{
    auto *widget = new QWidget;
    widget->setAttribute(Qt::WA_TranslucentBackground);
    auto *layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(18);
    for (QWidget *card : cards)
        layout->addWidget(card);
    return widget;
}

void onSettingsChange(QObject *context, const std::function<void()> &refresh)
{
    refresh();
    QObject::connect(&Settings::shared(), &Settings::changed, context, [refresh](Settings::Option) { refresh(); });
}

PillSwitch *boolSwitch(QObject *context, std::function<bool()> get, std::function<void(bool)> set)
{
    auto *control = new PillSwitch(get());
    // The switch shows the stored value, whatever wrote it; a refused change springs back.
    QObject::connect(control, &QAbstractButton::toggled, control, [control, get, set](bool on) {
        set(on);
        if (get() != on) {
            const QSignalBlocker block(control);
            control->setChecked(get());
        }
    });
    onSettingsChange(context ? context : control, [control, get] {
        if (control->isChecked() != get()) {
            const QSignalBlocker block(control);
            control->setChecked(get());
        }
    });
    return control;
}

QSlider *slider(double minimum, double maximum, double step, int width, std::function<double()> get,
    std::function<void(double)> set, QObject *context)
{
    auto *control = new QSlider(Qt::Horizontal);
    control->setFixedWidth(width);
    control->setRange(0, int(std::lround((maximum - minimum) / step)));
    QObject::connect(control, &QSlider::valueChanged, control,
        [minimum, step, set](int position) { set(minimum + position * step); });
    onSettingsChange(context, [control, minimum, step, get] {
        const double stored = get();
        if (!std::isfinite(stored))
            return;
        const QSignalBlocker block(control);
        control->setValue(int(std::lround((stored - minimum) / step)));
    });
    return control;
}

RowValue *value(int width)
{
    auto *label = new RowValue(QString());
    label->setFixedWidth(width);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

StyledButton *quietButton(const QString &title, const QColor &tint)
{
    return new StyledButton(ButtonLabel::ofText(title), std::make_unique<QuietButtonStyle>(tint));
}

StyledButton *filledButton(const QString &title, const QColor &tint)
{
    return new StyledButton(ButtonLabel::ofText(title), std::make_unique<FilledButtonStyle>(tint));
}

QWidget *sideBySide(const QList<QWidget *> &controls, int spacing)
{
    auto *widget = new QWidget;
    widget->setAttribute(Qt::WA_TranslucentBackground);
    auto *layout = new QHBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget *control : controls)
        layout->addWidget(control);
    return widget;
}

} // namespace PaneBuilding
