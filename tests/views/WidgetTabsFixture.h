// The to-do, notes and timer tabs over a view model on virtual time, with a wall clock that
// moves with it in Berlin time, a throw-away home and fake sounds and notifications.
#pragma once

#include "ViewTesting.h"
#include "model/NotchViewModelFixture.h"
#include "services/NotesController.h"
#include "services/TodoController.h"
#include "support/FakeEventSound.h"
#include "support/FakeUserNotifications.h"
#include "support/FakeWallClock.h"
#include "support/ScopedTimeZone.h"
#include "views/kit/Ink.h"

#include <QImage>
#include <memory>
#include <ostream>

inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

class WidgetTabsFixture : public NotchViewModelFixture
{
protected:
    static QDateTime local(int year, int month, int day, int hour, int minute = 0)
    {
        return QDateTime(QDate(year, month, day), QTime(hour, minute), Qt::LocalTime);
    }

    WidgetTabsFixture()
    {
        Platform::shared().install<EventSound>(std::make_unique<FakeEventSound>());
        auto notifications = std::make_unique<FakeUserNotifications>();
        notices = notifications.get();
        Platform::shared().install<UserNotifications>(std::move(notifications));
        // A Monday, late morning.
        wallClock->set(local(2026, 12, 14, 10, 30));
        TodoController::resetSharedForTesting();
        NotesController::resetSharedForTesting();
    }
    ~WidgetTabsFixture() override
    {
        TodoController::resetSharedForTesting();
        NotesController::resetSharedForTesting();
    }

    // A widget the Nook would build, at the size of its cell.
    template<class Widget> std::unique_ptr<Widget> make(QSize size)
    {
        auto widget = std::make_unique<Widget>(*vm);
        widget->resize(size);
        showOffscreen(*widget);
        return widget;
    }

    // Whether a picture holds a colour near `colour` inside `rect` (points).
    static bool holds(const QImage &image, const QRectF &rect, const QColor &colour, int tolerance = 24)
    {
        const QRect pixels = QRectF(rect.topLeft() * kPictureScale, rect.size() * kPictureScale).toAlignedRect();
        for (int y = qMax(0, pixels.top()); y <= qMin(image.height() - 1, pixels.bottom()); ++y) {
            for (int x = qMax(0, pixels.left()); x <= qMin(image.width() - 1, pixels.right()); ++x) {
                if (near(image.pixelColor(x, y), colour, tolerance))
                    return true;
            }
        }
        return false;
    }

    ScopedTimeZone zone {"Europe/Berlin"};
    ScopedWallClock wallClock {QDateTime(), &clock()};
    FakeUserNotifications *notices = nullptr;
};
