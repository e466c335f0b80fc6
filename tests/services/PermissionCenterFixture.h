// A fresh permission centre on virtual time, with fake checks and settings pages.
#pragma once

#include "platform/Platform.h"
#include "services/HelperManager.h"
#include "services/PermissionCenter.h"
#include "support/FakePermissionPages.h"
#include "support/FakePermissionProbes.h"
#include "support/FakeServiceRegistrar.h"
#include "support/TestEnvironment.h"
#include "support/VirtualScheduler.h"

#include <gtest/gtest.h>

// The accessors reach fakes that Platform owns, so their references are good only until the
// destructor clears Platform.
class PermissionCenterFixture : public ::testing::Test
{
protected:
    // The plain pointers are taken before the moves empty the unique_ptrs. The reset comes last,
    // so the next shared() builds a centre that finds the fakes installed.
    PermissionCenterFixture()
    {
        auto probes = std::make_unique<FakePermissionProbes>();
        auto pages = std::make_unique<FakePermissionPages>();
        auto helper = std::make_unique<FakeServiceRegistrar>();
        m_probes = probes.get();
        m_pages = pages.get();
        m_helper = helper.get();
        Platform::shared().install<PermissionProbes>(std::move(probes));
        Platform::shared().install<PermissionPages>(std::move(pages));
        Platform::shared().install<ServiceRegistrar>(std::move(helper));
        PermissionCenter::resetSharedForTesting();
    }

    ~PermissionCenterFixture() override
    {
        // A helper registration still under way needs the registrar until it answered.
        HelperManager::finishBackgroundPassesForTesting();
        // The centre goes before Platform is cleared, so it does not outlive the fakes it asks.
        PermissionCenter::resetSharedForTesting();
        Platform::shared().clear();
    }

    // Nothing is created until the first call, so a test can set up the fakes beforehand.
    PermissionCenter &center() { return PermissionCenter::shared(); }
    FakePermissionProbes &probes() { return *m_probes; }
    FakePermissionPages &pages() { return *m_pages; }
    FakeServiceRegistrar &helper() { return *m_helper; }
    VirtualScheduler &clock() { return *m_scheduler; }
    TemporaryHome &home() { return m_home; }

private:
    // Declared first and so destroyed last, after the scheduler.
    TemporaryHome m_home;
    ScopedVirtualScheduler m_scheduler; // before the centre, so it is built on virtual time
    FakePermissionProbes *m_probes = nullptr;
    FakePermissionPages *m_pages = nullptr;
    FakeServiceRegistrar *m_helper = nullptr;
};

// GoogleTest finds PrintTo through the argument's namespace and prints the kind and reason instead
// of raw bytes when a comparison fails.
inline void PrintTo(const PermissionStatus &status, std::ostream *out)
{
    *out << toString(status.kind).toStdString() << "(\"" << status.reason.toStdString() << "\")";
}

inline void PrintTo(Permission permission, std::ostream *out)
{
    *out << toString(permission).toStdString();
}
