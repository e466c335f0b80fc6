// The weather controller over a fake location layer, a fake geocoder, a real local server,
// virtual time and a fixed wall clock (14:20 UTC).
#pragma once

#include "platform/Platform.h"
#include "services/Settings.h"
#include "services/WeatherController.h"
#include "support/FakeGeocoder.h"
#include "support/FakeHttpServer.h"
#include "support/FakeLocationProvider.h"
#include "support/FakeWallClock.h"
#include "support/TestEnvironment.h"
#include "support/VirtualScheduler.h"
#include "support/Wait.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>
#include <gtest/gtest.h>

class WeatherFixture : public ::testing::Test
{
protected:
    WeatherFixture()
        : wallClock(QDateTime(QDate(2024, 3, 10), QTime(14, 20), Qt::UTC), &*scheduler)
    {
        WeatherController::resetSharedForTesting();
        Settings::resetSharedForTesting();
        HttpJson::resetRetryAftersForTesting();
        Settings::shared().setWeatherServiceURL(server.baseUrl());
        auto provider = std::make_unique<FakeLocationProvider>();
        location = provider.get();
        Platform::shared().install<LocationProvider>(std::move(provider));
        auto names = std::make_unique<FakeGeocoder>();
        geocoder = names.get();
        Platform::shared().install<Geocoder>(std::move(names));
    }
    ~WeatherFixture() override
    {
        WeatherController::resetSharedForTesting();
        Platform::shared().clear();
        Settings::resetSharedForTesting();
    }

    static WeatherController &weather() { return WeatherController::shared(); }

    // Runs zero-delay tasks and the event loop until `condition` holds.
    bool settle(const std::function<bool()> &condition, int timeoutMs = 5000)
    {
        return waitUntil(
            [&] {
                scheduler->runDue();
                return condition();
            },
            timeoutMs);
    }
    // Lets everything pending happen (a short, bounded wait for "nothing more comes").
    void drain()
    {
        settle([] { return false; }, 150);
    }

    // Creates the controller with the widget on and status 3, and lets its first turn pass.
    void authorize()
    {
        Settings::shared().setShowWeather(true);
        location->currentStatus = LocationProvider::authorized;
        weather();
        drain();
    }

    // One fix, run to the end of its fetch.
    bool fetchAt(GeoCoordinate where = {52.52, 13.405})
    {
        const qsizetype before = server.requests().size();
        location->deliver(where);
        return settle([&] { return server.requests().size() > before && !weather().isRefreshing(); }, kFaultWaitMs);
    }

    static QJsonObject answer(double temperature = 21)
    {
        return QJsonObject {{"timezone", "UTC"},
            {"current",
                QJsonObject {{"temperature_2m", temperature}, {"apparent_temperature", 19.5}, {"wind_speed_10m", 12.0},
                    {"weather_code", 2}, {"is_day", 1}}},
            {"daily",
                QJsonObject {{"temperature_2m_max", QJsonArray {24.0}}, {"temperature_2m_min", QJsonArray {15.0}}}},
            {"hourly",
                QJsonObject {{"time", QJsonArray {"2024-03-10T15:00", "2024-03-10T16:00"}},
                    {"temperature_2m", QJsonArray {20.0, 19.0}}, {"weather_code", QJsonArray {0, 61}},
                    {"is_day", QJsonArray {1, 0}}}}};
    }
    static HttpResponse json(const QJsonObject &object)
    {
        return HttpResponse::json(QJsonDocument(object).toJson(QJsonDocument::Compact));
    }

    TemporaryHome home;
    ScopedVirtualScheduler scheduler;
    ScopedWallClock wallClock;
    FakeHttpServer server;
    FakeLocationProvider *location = nullptr;
    FakeGeocoder *geocoder = nullptr;
};
