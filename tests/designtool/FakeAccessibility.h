/*
 * Answers accessibility requests from scripted values, so that readers of the tree can be tested
 * without a desktop. FakeTree hands out elements with unique identities and one shared request
 * log, and FakeAccessibility maps process IDs to the root elements a test has built. Hooks on an
 * element let a test act in the middle of a read, for instance by advancing the clock.
 */
#pragma once

// A hand-built accessibility tree and a clock the tests move by hand.

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "designtool/AccessibilityElement.h"
#include "designtool/MonotonicClock.h"

namespace kalbex::testing {

class FakeClock final : public MonotonicClock {
  public:
    std::chrono::steady_clock::time_point now() const override { return start + elapsed; }
    void advance(std::chrono::milliseconds by) { elapsed += by; }

    // Starts an hour after the clock's epoch, so a default-constructed time point lies well in the
    // past.
    std::chrono::steady_clock::time_point start{std::chrono::hours(1)};
    std::chrono::steady_clock::duration elapsed{};
};

// Counts every attribute request of one tree.
struct RequestLog {
    int requests = 0;
};

class FakeElement final : public AccessibilityElement {
  public:
    FakeElement(std::shared_ptr<RequestLog> log, int identity) : log_(std::move(log)), identity_(identity) {}

    // Each request of `name` yields the next value of the list; the last one repeats.
    FakeElement& set(std::string name, std::vector<AccessibilityValue> values) {
        // Replaces earlier values and restarts the reading at the first one. The list must not be
        // empty, since copyAttributeValue() indexes its last element.
        attributes_[std::move(name)] = {std::move(values), 0};
        return *this;
    }
    FakeElement& set(std::string name, AccessibilityValue value) {
        return set(std::move(name), std::vector<AccessibilityValue>{std::move(value)});
    }
    // Stored as two attributes, so reading a frame costs two requests.
    FakeElement& frame(Rect r) {
        set(std::string(axattr::position), Point{r.x, r.y});
        return set(std::string(axattr::size), Size{r.width, r.height});
    }
    // Runs before every request of this element's attribute `name`.
    FakeElement& onRequest(std::string name, std::function<void()> hook) {
        hooks_[std::move(name)] = std::move(hook);
        return *this;
    }

    AccessibilityValue copyAttributeValue(std::string_view name) override {
        ++log_->requests;
        if (auto hook = hooks_.find(name); hook != hooks_.end()) {
            // Runs before the lookup below, so a hook that sets this very attribute changes what
            // the current request returns.
            hook->second();
        }
        auto it = attributes_.find(name);
        if (it == attributes_.end()) {
            return AccessibilityError{axerror::noValue};
        }
        auto& [values, reads] = it->second;
        // `reads` refers to the stored counter, so it advances from request to request. With two
        // values the indices are 0, 1, then min(2, 1) = 1 from there on.
        return values[std::min(reads++, values.size() - 1)];
    }
    void setMessagingTimeout(double seconds) override { messagingTimeout = seconds; }
    bool isEqual(const AccessibilityElement& other) const override {
        // Compares identities, not addresses; an element of another class is never equal.
        auto* fake = dynamic_cast<const FakeElement*>(&other);
        return fake && fake->identity_ == identity_;
    }

    int identity() const { return identity_; }

    // Stays at -1 until a timeout is set.
    double messagingTimeout = -1;

  private:
    std::shared_ptr<RequestLog> log_;
    int identity_;
    // The transparent comparison lets find() take a string_view without building a string.
    std::map<std::string, std::pair<std::vector<AccessibilityValue>, std::size_t>, std::less<>> attributes_;
    std::map<std::string, std::function<void()>, std::less<>> hooks_;
};

using Node = std::shared_ptr<FakeElement>;

// Builds the elements of one tree, all logging into the same request count.
class FakeTree {
  public:
    // Empty arguments set no attribute, so a request for them answers noValue rather than an empty
    // value.
    Node element(std::string role = "", std::string description = "", std::vector<Node> children = {}) {
        auto node = std::make_shared<FakeElement>(log, ++lastIdentity_);
        if (!role.empty()) {
            node->set(std::string(axattr::role), role);
        }
        if (!description.empty()) {
            node->set(std::string(axattr::description), description);
        }
        if (!children.empty()) {
            node->set(std::string(axattr::children), elements(children));
        }
        return node;
    }
    // A second object that the accessibility interface calls equal to `node`.
    Node sameAs(const Node& node) { return std::make_shared<FakeElement>(log, node->identity()); }
    Node other() { return std::make_shared<FakeElement>(log, ++lastIdentity_); }

    static std::vector<AccessibilityElementRef> elements(const std::vector<Node>& nodes) {
        return {nodes.begin(), nodes.end()};
    }

    std::shared_ptr<RequestLog> log = std::make_shared<RequestLog>();

  private:
    int lastIdentity_ = 0;
};

class FakeAccessibility final : public Accessibility {
  public:
    AccessibilityElementRef applicationElement(int processID) override {
        // Recorded before the lookup, so requests for unknown processes are logged too.
        requestedProcesses.push_back(processID);
        auto it = applications.find(processID);
        return it == applications.end() ? nullptr : it->second;
    }

    std::map<int, Node> applications;
    std::vector<int> requestedProcesses;
};

}  // namespace kalbex::testing
