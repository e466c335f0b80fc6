// The music views over the media tests' controller (fake players and haptics, no bridge), a
// fake launcher and a notch view model, all on virtual time.
#pragma once

#include "ViewTesting.h"
#include "media/MediaFixture.h"
#include "model/NotchViewModel.h"
#include "model/NotchViewModelFixture.h"
#include "support/FakeAppLauncher.h"
#include "support/FakeCallService.h"

#include <QLinearGradient>
#include <QPainter>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

// Readable failures for texts.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

class MusicViewsFixture : public MediaFixture
{
protected:
    static constexpr NotchGeometry kGeometry {200, 32, false};

    MusicViewsFixture()
    {
        Platform::shared().install<CallService>(std::make_unique<FakeCallService>());
        auto fakeLauncher = std::make_unique<FakeAppLauncher>();
        launcher = fakeLauncher.get();
        Platform::shared().install<AppLauncher>(std::move(fakeLauncher));
        resetSharedControllers();
        vm = std::make_unique<NotchViewModel>(kGeometry);
        scheduler->runDue();
    }
    ~MusicViewsFixture() override
    {
        vm.reset();
        resetSharedControllers();
    }

    // A square of soft colour bands, standing in for album art.
    static QImage fixtureArtwork()
    {
        QImage image(240, 240, QImage::Format_RGB32);
        QPainter painter(&image);
        QLinearGradient gradient(0, 0, 240, 240);
        gradient.setColorAt(0, QColor(232, 92, 64));
        gradient.setColorAt(0.5, QColor(140, 48, 170));
        gradient.setColorAt(1, QColor(30, 60, 160));
        painter.fillRect(image.rect(), gradient);
        painter.setBrush(QColor(255, 214, 120));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QPointF(150, 90), 42, 42);
        return image;
    }

    static Track fixtureTrack(const QString &title = QStringLiteral("Midnight City"),
        const QString &artist = QStringLiteral("M83"),
        const QString &album = QStringLiteral("Hurry Up, We're Dreaming"))
    {
        Track track;
        track.title = title;
        track.artist = artist;
        track.album = album;
        track.durationSeconds = 243;
        track.source = TrackSource::player(MediaSource::Spotify);
        return track;
    }

    // Plays the fixture track through Spotify, which runs, so shuffle and repeat can be set.
    void playFixture(bool playing = true, bool withArtwork = true, const Track &track = fixtureTrack())
    {
        players->running = {MediaSource::Spotify};
        // The player reports the same item when the controller asks (it does so on demand).
        players->answers[{PlayerRequest::Kind::Query, MediaSource::Spotify}]
            = QStringList {playing ? QStringLiteral("playing") : QStringLiteral("paused"), track.title, track.artist,
                track.album, QString::number(track.durationSeconds * 1000), QStringLiteral("81"),
                QStringLiteral("false"), QStringLiteral("false\n")}
                  .join(QChar(0x1F));
        Settings::shared().setPreferredMediaSource(QStringLiteral("spotify"));
        media().applyPreview(track, withArtwork ? fixtureArtwork() : QImage(), playing, 81);
        settle();
    }

    // The fixture track from an application the controller cannot script (as the bridge
    // reports players), so it cannot set shuffle or repeat. Polls are held, so none replaces it.
    void playUndrivable()
    {
        players->running = {MediaSource::Spotify};
        players->holdAnswers = true;
        Settings::shared().setPreferredMediaSource(QStringLiteral("spotify"));
        Track track = fixtureTrack();
        track.source = TrackSource {QStringLiteral("spotify"), QStringLiteral("Spotify"), std::nullopt};
        media().applyPreview(track, QImage(), true, 81);
        settle();
    }

    // The relay's turn, then the views' queued refreshes.
    void settle()
    {
        scheduler->runDue();
        settleWidgets();
    }
    void advance(qint64 ms)
    {
        scheduler->advance(ms);
        settleWidgets();
    }

    FakeAppLauncher *launcher = nullptr;
    std::unique_ptr<NotchViewModel> vm;
};
