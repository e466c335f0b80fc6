/*
 * Builds one card with a row for each global hot key and the page where it can be changed. The
 * rows only read: each gets a small function that fetches the key's label from the shared
 * settings, and a settings callback writes that label into the row's value. Nothing here records
 * or registers a key.
 */
#include "views/settings/ShortcutsPane.h"

#include "platform/HotKeyCodes.h"
#include "services/Settings.h"
#include "views/kit/RowValue.h"
#include "views/kit/SettingsCard.h"
#include "views/kit/SettingsRow.h"
#include "views/settings/PaneBuilding.h"

#include <QVBoxLayout>

using namespace PaneBuilding;

namespace {

// A registered hot key: its label in words, and the page where it is recorded.
SettingsRow *hotKeyRow(QObject *context, const QString &icon, const QColor &tint, const QString &title,
    const QString &where, std::function<QString()> label)
{
    // Starts empty; the callback below is what fills it in, so the label is written in one place.
    auto *shown = new RowValue(QString());
    onSettingsChange(context, [shown, label] { shown->setText(HotKeyCodes::shownLabel(label())); });
    return new SettingsRow(icon, tint, title, where, shown);
}

} // namespace

ShortcutsPane::ShortcutsPane(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // The lambdas below capture this reference, which denotes the shared object and not a local
    // copy, so they stay valid after the constructor returns.
    const Settings &settings = Settings::shared();
    auto *card = new SettingsCard(QStringLiteral("Global Hot Keys"), {},
        QStringLiteral("Quillbeam registers these keys with the X server, so they work whatever app is in front. Each "
                       "is recorded on the page named under it. No other action has a hot key."));
    card->addRow(hotKeyRow(this, QStringLiteral("rectangle.split.2x1.fill"), SystemColor::purple,
        QStringLiteral("Snap Layouts for the Front Window"), QStringLiteral("Change it on the Window Snapping page."),
        [&settings] { return settings.snapHotKeyLabel(); }));
    card->addRow(hotKeyRow(this, QStringLiteral("sparkles"), SystemColor::blue, QStringLiteral("Circle to Search"),
        QStringLiteral("Change it in Widgets, in the AI widget's options."),
        [&settings] { return settings.circleSearchHotKeyLabel(); }));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(column({card}));
}
