#pragma once

// The accessibility tree of another application, in the words the design-tool reader uses: elements,
// attributes copied by name, and the platform's error codes. The desktop layer implements it over the
// desktop's accessibility bus; tests build fake trees.

#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/Geometry.h"

namespace kalbex {

class AccessibilityElement;
using AccessibilityElementRef = std::shared_ptr<AccessibilityElement>;

// Error codes an attribute request can fail with.
namespace axerror {
inline constexpr int apiDisabled = -25211;
inline constexpr int cannotComplete = -25204;
inline constexpr int invalidUIElement = -25202;
inline constexpr int attributeUnsupported = -25205;
inline constexpr int noValue = -25212;
}  // namespace axerror

// Attribute names.
namespace axattr {
inline constexpr std::string_view role = "AXRole";
inline constexpr std::string_view description = "AXDescription";
inline constexpr std::string_view title = "AXTitle";
inline constexpr std::string_view value = "AXValue";
inline constexpr std::string_view children = "AXChildren";
inline constexpr std::string_view enabled = "AXEnabled";
inline constexpr std::string_view position = "AXPosition";
inline constexpr std::string_view size = "AXSize";
inline constexpr std::string_view domClassList = "AXDOMClassList";
inline constexpr std::string_view menuBar = "AXMenuBar";
inline constexpr std::string_view focusedWindow = "AXFocusedWindow";
}  // namespace axattr

struct AccessibilityError {
    int code = 0;
    friend bool operator==(const AccessibilityError&, const AccessibilityError&) = default;
};

// What copying an attribute yields: a value of one of the kinds below, or the error code. Points and
// sizes are the boxed position and size values.
using AccessibilityValue =
    std::variant<AccessibilityError, std::string, bool, AccessibilityElementRef,
                 std::vector<AccessibilityElementRef>, std::vector<std::string>, Point, Size>;

class AccessibilityElement {
  public:
    virtual ~AccessibilityElement() = default;

    virtual AccessibilityValue copyAttributeValue(std::string_view attribute) = 0;
    // How long a request to this element (and, for an application element, to everything below it)
    // may wait for the application before it fails.
    virtual void setMessagingTimeout(double seconds) = 0;
    // Whether both stand for the same element of the application.
    virtual bool isEqual(const AccessibilityElement& other) const = 0;
};

class Accessibility {
  public:
    virtual ~Accessibility() = default;
    // The element of the application with this process identifier; null when there is none.
    virtual AccessibilityElementRef applicationElement(int processID) = 0;
};

}  // namespace kalbex
