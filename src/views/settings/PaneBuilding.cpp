#include "views/settings/PaneBuilding.h"

#include "core/DecimalText.h"
#include "views/kit/FilledButtonStyle.h"
#include "views/kit/KitLabel.h"
#include "views/kit/PillSwitch.h"
#include "views/kit/QuietButtonStyle.h"
#include "views/kit/RowValue.h"
#include "views/kit/SettingsRow.h"
#include "views/kit/Skin.h"
#include "views/kit/StyledButton.h"
#include "views/kit/Typeface.h"
#include "views/kit/ValueStepper.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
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

namespace {

// `width` wide where the row has room; in a narrow window it gives up to half of that before
// the row's texts are squeezed further or the page has to scroll sideways.
class NarrowingSlider final : public QSlider
{
public:
    explicit NarrowingSlider(int width)
        : QSlider(Qt::Horizontal)
        , m_width(width)
    {
        setMinimumWidth(width / 2);
        setMaximumWidth(width);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override { return QSize(m_width, QSlider::sizeHint().height()); }

private:
    int m_width;
};

} // namespace

QSlider *slider(double minimum, double maximum, double step, int width, std::function<double()> get,
    std::function<void(double)> set, QObject *context)
{
    auto *control = new NarrowingSlider(width);
    control->setRange(0, int(std::lround((maximum - minimum) / step)));
    QObject::connect(control, &QSlider::valueChanged, control,
        [minimum, step, set](int position) { set(DecimalText::onStep(minimum, step, position)); });
    onSettingsChange(context, [control, minimum, step, get] {
        const double stored = get();
        if (!std::isfinite(stored))
            return;
        const QSignalBlocker block(control);
        control->setValue(int(std::lround((stored - minimum) / step)));
    });
    return control;
}

QComboBox *picker(const Entries &entries, int width, std::function<QVariant()> get,
    std::function<void(const QVariant &)> set, QObject *context)
{
    auto *control = new QComboBox;
    control->setFixedWidth(width);
    // The list it pops up is a window of its own, which takes no palette from the page it
    // opens over: it is given the settings' look here, and follows the page's from then on.
    QWidget *popup = control->view()->window();
    popup->setAttribute(Qt::WA_WindowPropagation);
    popup->setPalette(Skin::settingsPalette(popup->palette()));
    control->view()->setPalette(popup->palette());
    for (const auto &[title, stored] : entries)
        control->addItem(title, stored);
    // Only a person's choice writes: a selection made to show the store emits no `activated`.
    QObject::connect(
        control, &QComboBox::activated, control, [control, set](int index) { set(control->itemData(index)); });
    onSettingsChange(
        context ? context : control, [control, get] { control->setCurrentIndex(control->findData(get())); });
    return control;
}

QWidget *stepper(double minimum, double maximum, double step, int valueWidth, int spacing, std::function<double()> get,
    std::function<void(double)> set, QObject *context, std::function<QString(double)> text)
{
    RowValue *shown = valueWidth > 0 ? value(valueWidth) : new RowValue(QString());
    auto *control = new ValueStepper(minimum, maximum, step);
    // The stepper emits only for its own buttons, never for a value set to show the store.
    QObject::connect(control, &ValueStepper::valueChanged, control, std::move(set));
    QWidget *trailing = sideBySide({shown, control}, spacing);
    onSettingsChange(context ? context : trailing, [shown, control, get, text] {
        const double stored = get();
        shown->setText(text ? text(stored) : QString::number(stored));
        control->setValue(stored);
    });
    return trailing;
}

void showStored(
    QLineEdit *field, std::function<QString()> text, QObject *context, std::function<bool(const QString &)> means)
{
    onSettingsChange(context ? context : field, [field, text, means] {
        if (!field->hasFocus() && !(means && means(field->text())))
            field->setText(text());
    });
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

Reasoned withReason(QWidget *control)
{
    QWidget *trailing = sideBySide({control}, 0);
    auto *reason = new KitLabel({}, Typeface::text(11.5), Skin::destructive(), KitLabel::Wrap::Yes);
    reason->setObjectName(SettingsRow::kFootnoteName);
    reason->setParent(trailing);
    reason->hide();
    return {trailing, reason};
}

} // namespace PaneBuilding
