/*
 * Checks a shared registry that holds one object for an interface type: get() builds it through
 * the type's own createSystem() on first use and hands out that same object afterwards, while
 * install() puts another in its place. As the registry outlives a test, both tests call clear() to
 * empty it.
 */
#include "platform/Platform.h"

#include <QString>
#include <gtest/gtest.h>
#include <memory>

namespace {

class Greeter
{
public:
    virtual ~Greeter() = default;
    virtual QString greet() const = 0;
    static std::unique_ptr<Greeter> createSystem();
};

class SystemGreeter final : public Greeter
{
public:
    QString greet() const override { return "system"; }
};

class FakeGreeter final : public Greeter
{
public:
    QString greet() const override { return "fake"; }
};

std::unique_ptr<Greeter> Greeter::createSystem()
{
    return std::make_unique<SystemGreeter>();
}

} // namespace

TEST(Platform, CreatesTheSystemLayerOnceOnFirstUse)
{
    Platform::shared().clear();
    EXPECT_FALSE(Platform::shared().has<Greeter>());
    Greeter &first = Platform::shared().get<Greeter>();
    EXPECT_EQ(first.greet(), "system");
    // Compares addresses, since two separate system greeters would greet alike.
    EXPECT_EQ(&Platform::shared().get<Greeter>(), &first);
}

TEST(Platform, AnInstalledFakeReplacesTheSystemLayer)
{
    Platform::shared().install<Greeter>(std::make_unique<FakeGreeter>());
    EXPECT_EQ(Platform::shared().get<Greeter>().greet(), "fake");
    Platform::shared().clear();
    EXPECT_EQ(Platform::shared().get<Greeter>().greet(), "system");
}
