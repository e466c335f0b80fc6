// The notch views over a view model on virtual time, with nothing registered by other areas,
// and readers of the pictures they draw.
#pragma once

#include "ViewTesting.h"
#include "model/NotchViewModelFixture.h"
#include "services/SystemTunewire.h"
#include "support/FakeAppLauncher.h"
#include "support/FakeScriptedPlayer.h"
#include "support/FakeSyntheticKeys.h"
#include "views/notch/NotchContent.h"
#include "views/notch/NotchRootView.h"

#include <QImage>
#include <cmath>
#include <memory>

class NotchViewsFixture : public NotchViewModelFixture
{
protected:
    NotchViewsFixture()
    {
        // The media controller over fake players and no bridge process: the view model is
        // made again once they are in place.
        vm.reset();
        resetSharedControllers();
        Platform::shared().install<ScriptedPlayer>(std::make_unique<FakeScriptedPlayer>());
        Platform::shared().install<SyntheticKeys>(std::make_unique<FakeSyntheticKeys>());
        SystemTunewire::installSharedForTesting(std::make_unique<SystemTunewire>(
            SystemTunewire::Locations {QStringLiteral("/usr/bin/perl"), QString(), QString()}));
        remakeViewModel();
        NotchContent::resetForTesting();
    }
    ~NotchViewsFixture() override
    {
        root.reset();
        vm.reset();
        SystemTunewire::resetSharedForTesting();
        NotchContent::resetForTesting();
    }

    // A fresh view model over fresh controllers, their start-up work done.
    void remakeViewModel()
    {
        root.reset();
        vm.reset();
        resetSharedControllers();
        vm = std::make_unique<NotchViewModel>(kGeometry);
        clock().runDue();
        // No unfinished tour takes over the openings under test.
        settings().setHasSeenWelcome(true);
        clock().runDue();
    }

    // A panel strip as wide as `width` with the notch centred at its top.
    NotchRootView &makeRoot(int width = 760, int height = 260)
    {
        root = std::make_unique<NotchRootView>(*vm);
        root->resize(width, height);
        showOffscreen(*root);
        return *root;
    }

    QImage picture(const QString &name)
    {
        settleWidgets();
        return renderToPng(*root, name);
    }

    // The first and last point of row `y` (in points) whose pixel is drawn at least `alpha`
    // opaque, as x in points; (-1, -1) when none is.
    static std::pair<qreal, qreal> opaqueRow(const QImage &image, qreal y, int alpha = 128)
    {
        const int row = int(y * kPictureScale);
        int first = -1, last = -1;
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, row).alpha() >= alpha) {
                if (first < 0)
                    first = x;
                last = x + 1;
            }
        }
        if (first < 0)
            return {-1, -1};
        return {first / kPictureScale, last / kPictureScale};
    }

    // How far the quadratic flare of a top radius `t` reaches inward at `y` below the top.
    static qreal flareInset(qreal t, qreal y)
    {
        const qreal u = std::sqrt(y / t);
        return t * (2 * u - u * u);
    }

    static bool isBlack(const QColor &color) { return color.alpha() == 255 && color.value() <= 8; }

    // The music views' launcher: it knows no application, so a badge draws its own tile.
    FakeAppLauncher launcher;
    std::unique_ptr<NotchRootView> root;
};
