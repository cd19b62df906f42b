// The global shortcut's registration on its own: its retry and what it hands out, without a controller.

#include "controller/HotKeyRegistration.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "controller/Fakes.h"

using namespace kalbex;
using namespace kalbex::fakes;

namespace {

// Each test builds its own HotKeyRegistration from parts(), steers it through shortcut->accept and
// runs scheduled retries by hand.
class HotKeyRegistrationTest : public ::testing::Test {
  protected:
    HotKeyRegistration::Parts parts() {
        // Hands out the owner weakly, so the fixture's shared_ptr stays the only strong reference
        // and resetting it is enough to make the owner disappear.
        return {[weak = std::weak_ptr<int>(owner)] { return std::weak_ptr<void>(weak); },
                shortcut,
                preferences,
                [this] { ++actions; },
                [this](const std::string& line) { diagnostics.push_back(line); },
                {},
                [this](std::chrono::milliseconds delay, std::function<void()> work) {
                    scheduled.push_back({delay, std::move(work)});
                }};
    }

    // Only changes the preference. Each test that binds calls registerBinding afterwards to bring
    // the binding into effect.
    void bind(KeyBinding binding) {
        preferences->update([&](PreferenceValues& v) { v.shortcuts["activate"] = binding; });
    }

    // Declared before preferences, whose initialiser uses it.
    MemoryStore store;
    std::shared_ptr<Preferences> preferences = std::make_shared<Preferences>(store);
    std::shared_ptr<FakeShortcut> shortcut = std::make_shared<FakeShortcut>();
    std::shared_ptr<int> owner = std::make_shared<int>(0);
    Signal<> registeredChanged;
    int actions = 0;
    std::vector<std::string> diagnostics;
    std::vector<World::Scheduled> scheduled;
};

// Two bindings with different key codes, so registered() shows which of them is in force.
const KeyBinding ctrlF{3, 0x100000, "F"};
const KeyBinding ctrlG{5, 0x100000, "G"};

}  // namespace

TEST_F(HotKeyRegistrationTest, ARetryThatFindsABindingRegisteredMeanwhileLetsTheNextRefusalScheduleAgain) {
    HotKeyRegistration hotKey(parts(), registeredChanged);
    shortcut->accept = false;
    bind(ctrlF);
    hotKey.registerBinding();
    ASSERT_EQ(scheduled.size(), 1u);
    EXPECT_EQ(scheduled[0].delay, HotKeyRegistration::retryDelay);

    // Another binding is taken before the retry comes.
    shortcut->accept = true;
    bind(ctrlG);
    hotKey.registerBinding();
    ASSERT_EQ(hotKey.registered(), ctrlG);
    // The number of tries so far is the baseline: if the retry reached the service, even with the
    // same binding, the count would rise.
    const std::size_t tries = shortcut->registrations.size();
    scheduled[0].work();
    EXPECT_EQ(shortcut->registrations.size(), tries) << "nothing to retry";
    EXPECT_EQ(hotKey.registered(), ctrlG);

    // The retry is spent: a later refusal schedules one of its own.
    shortcut->accept = false;
    bind(ctrlF);
    hotKey.registerBinding();
    // Running a retry by hand does not remove it from the list, so 2 means the spent entry plus
    // exactly one new one.
    EXPECT_EQ(scheduled.size(), 2u);
    EXPECT_EQ(hotKey.registered(), std::nullopt);
}

TEST_F(HotKeyRegistrationTest, WithoutASchedulerARefusalIsToldAndWaitsForTheNextRegistration) {
    HotKeyRegistration::Parts unscheduled = parts();
    // An empty function stands for having no scheduler.
    unscheduled.schedule = {};
    HotKeyRegistration hotKey(std::move(unscheduled), registeredChanged);
    shortcut->accept = false;
    bind(ctrlF);
    hotKey.registerBinding();
    EXPECT_EQ(preferences->error(), HotKeyRegistration::unavailableMessage);
    EXPECT_EQ(diagnostics.size(), 1u);
    EXPECT_TRUE(scheduled.empty());

    shortcut->accept = true;
    // The binding is unchanged since the refusal, so this also checks that registering the same
    // one again makes a fresh attempt and clears the error.
    hotKey.registerBinding();
    EXPECT_EQ(hotKey.registered(), ctrlF);
    EXPECT_EQ(preferences->error(), std::nullopt);
}

TEST_F(HotKeyRegistrationTest, WithoutAnActivationBindingNothingIsRegistered) {
    HotKeyRegistration hotKey(parts(), registeredChanged);
    // A missing binding counts as a choice and not as a failure: no attempt reaches the service
    // and no error is set.
    preferences->update([](PreferenceValues& v) { v.shortcuts.erase("activate"); });
    hotKey.registerBinding();
    EXPECT_TRUE(shortcut->registrations.empty());
    EXPECT_EQ(hotKey.registered(), std::nullopt);
    EXPECT_EQ(preferences->error(), std::nullopt);
}

TEST_F(HotKeyRegistrationTest, TheHotKeyAndTheRetryDoNothingOnceTheOwnerIsGone) {
    HotKeyRegistration hotKey(parts(), registeredChanged);
    bind(ctrlF);
    hotKey.registerBinding();
    // Copied, because FakeShortcut empties its own action on unregister, and the test needs to
    // call this one after the next registration.
    auto action = shortcut->action;
    ASSERT_TRUE(action);
    action();
    // Proves that the action works while the owner lives, which gives meaning to the unchanged
    // count at the end.
    EXPECT_EQ(actions, 1);

    shortcut->accept = false;
    bind(ctrlG);
    hotKey.registerBinding();
    ASSERT_EQ(scheduled.size(), 1u);
    const std::size_t tries = shortcut->registrations.size();

    // Drops the only strong reference, so both callbacks now find an expired owner.
    owner.reset();
    action();
    scheduled[0].work();
    EXPECT_EQ(actions, 1);
    EXPECT_EQ(shortcut->registrations.size(), tries);
}
