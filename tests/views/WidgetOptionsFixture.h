// The Widgets page's option sections over the real settings store and fresh shared
// controllers: a section's rows in a card, as the page shows them, and ways to find its parts.
#pragma once

#include "model/NotchViewModelFixture.h"
#include "services/BluetoothController.h"
#include "services/ClipboardController.h"
#include "services/NotesController.h"
#include "services/TodoController.h"
#include "support/FakeBluetoothBackend.h"
#include "support/FakeHotKeyRegistrar.h"
#include "support/FakePasteboard.h"
#include "views/ViewTesting.h"
#include "views/kit/KitLabel.h"
#include "views/kit/SettingsCard.h"
#include "views/kit/SettingsRow.h"
#include "views/settings/widgets/WidgetOptions.h"

#include <QPushButton>
#include <QUuid>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <vector>

class WidgetOptionsTest : public NotchViewModelFixture
{
protected:
    WidgetOptionsTest()
    {
        Platform::shared().install<Pasteboard>(std::make_unique<FakePasteboard>());
        auto backend = std::make_unique<FakeBluetoothBackend>();
        bluetooth = backend.get();
        Platform::shared().install<BluetoothBackend>(std::move(backend));
        resetPageControllers();
    }
    ~WidgetOptionsTest() override { resetPageControllers(); }

    static void resetPageControllers()
    {
        TodoController::resetSharedForTesting();
        NotesController::resetSharedForTesting();
        ClipboardController::resetSharedForTesting();
        BluetoothController::resetSharedForTesting();
    }

    // The section's rows in a card, as the page shows them.
    // The card sits in a window of its own, as in the page: a card that is a window itself
    // draws nothing through its shadow.
    std::unique_ptr<SettingsCard> section(NookSection which)
    {
        auto card = framed(options.rows(which));
        fit(*card);
        showOffscreen(*card->window());
        return card;
    }
    // The rows in a card in its window, not shown yet.
    std::unique_ptr<SettingsCard> framed(const QList<QWidget *> &rows)
    {
        auto &frame = frames.emplace_back(std::make_unique<QWidget>());
        auto *layout = new QVBoxLayout(frame.get());
        layout->setContentsMargins(0, 0, 0, 0);
        auto card = std::make_unique<SettingsCard>();
        for (QWidget *row : rows)
            card->addRow(row);
        layout->addWidget(card.get());
        return card;
    }
    // The window as tall as the card wants, once rows came or went: wrapping texts get the
    // height their width asks for (the rows do not pass it up).
    static void fit(SettingsCard &card)
    {
        QWidget *window = card.window();
        card.setMinimumHeight(0);
        window->resize(560, card.sizeHint().height());
        // Extra height is shared among the rows, so it takes a few rounds.
        for (int pass = 0; pass < 10; ++pass) {
            if (window->isVisible())
                settleWidgets();
            int missing = 0;
            for (const KitLabel *label : card.findChildren<KitLabel *>()) {
                if (!label->wordWrap() || !label->isVisibleTo(&card))
                    continue;
                // The text's own height, and the row's padding under it, inside the card.
                const int bottom = label->mapTo(&card, QPoint(0, label->heightForWidth(label->width()))).y()
                    + 2 * SettingsRow::kPaddingV;
                missing = qMax(missing, bottom - card.height());
            }
            if (missing == 0)
                break;
            card.setMinimumHeight(card.height() + missing);
            window->resize(560, window->height() + missing);
        }
    }
    static QPushButton *button(const QWidget &card, const QString &title)
    {
        for (QPushButton *candidate : card.findChildren<QPushButton *>()) {
            if (candidate->text() == title)
                return candidate;
        }
        return nullptr;
    }
    static QString helpText(const QWidget &card)
    {
        const auto *label = card.findChild<KitLabel *>(QStringLiteral("helpText"));
        return label ? label->text() : QString();
    }
    static SettingsRow *row(const QWidget &card, const QString &title)
    {
        for (SettingsRow *candidate : card.findChildren<SettingsRow *>()) {
            if (candidate->title() == title)
                return candidate;
        }
        return nullptr;
    }
    static QStringList texts(const QWidget &card)
    {
        QStringList list;
        for (const KitLabel *label : card.findChildren<KitLabel *>())
            list << label->text();
        return list;
    }
    static TodoItem task(const QString &title, bool done, std::optional<QDateTime> due = std::nullopt)
    {
        TodoItem item;
        item.id = QUuid::createUuid();
        item.title = title;
        item.done = done;
        item.createdAt = QDateTime::currentDateTime();
        if (done)
            item.completedAt = QDateTime::currentDateTime();
        item.dueDate = due;
        return item;
    }

    std::vector<std::unique_ptr<QWidget>> frames;
    // What the key field's paste button reads, and where the recorder tries keys.
    FakePasteboard pasteboard;
    FakeHotKeyRegistrar hotKeys;
    WidgetOptions options {pasteboard, hotKeys};
    FakeBluetoothBackend *bluetooth = nullptr;
};
