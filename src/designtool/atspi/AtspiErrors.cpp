#include "designtool/atspi/AtspiErrors.h"

#include <array>
#include <string_view>

#include "designtool/AccessibilityElement.h"

namespace kalbex {

namespace {

struct MessageRow {
    std::string_view fragment;
    int code;
};

// D-Bus failures by the words of their message, first match wins.
constexpr std::array<MessageRow, 13> ipcRows = {{
    // The application did not answer within the messaging timeout (libdbus, and libatspi's own wait).
    {"Did not receive a reply", axerror::cannotComplete},
    {"timeout", axerror::cannotComplete},
    {"timed out", axerror::cannotComplete},
    // The accessibility bus itself went away under us.
    {"Disconnected", axerror::apiDisabled},
    {"connection is closed", axerror::apiDisabled},
    // The application left the bus, or the element was destroyed.
    {"was not provided by any", axerror::invalidUIElement},
    {"does not have an owner", axerror::invalidUIElement},
    {"Unknown object", axerror::invalidUIElement},
    {"No such object", axerror::invalidUIElement},
    // The element lacks the method or property: that attribute alone is missing.
    {"Unknown method", axerror::attributeUnsupported},
    {"No such interface", axerror::attributeUnsupported},
    {"Unknown property", axerror::attributeUnsupported},
    {"No such property", axerror::attributeUnsupported},
}};

bool containsIgnoringCase(std::string_view text, std::string_view fragment) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (fragment.size() > text.size()) {
        return false;
    }
    for (std::size_t i = 0; i + fragment.size() <= text.size(); ++i) {
        std::size_t j = 0;
        while (j < fragment.size() && lower(text[i + j]) == lower(fragment[j])) {
            ++j;
        }
        if (j == fragment.size()) {
            return true;
        }
    }
    return false;
}

}  // namespace

int accessibilityErrorCode(const AtspiFailure& failure) {
    switch (failure.kind) {
        case AtspiFailureKind::busUnavailable:
            return axerror::apiDisabled;
        case AtspiFailureKind::applicationGone:
        case AtspiFailureKind::emptyReply:
            return axerror::invalidUIElement;
        case AtspiFailureKind::noInterface:
            return axerror::attributeUnsupported;
        case AtspiFailureKind::badReply:
            return axerror::noValue;
        case AtspiFailureKind::ipc:
            break;
    }
    for (const MessageRow& row : ipcRows) {
        if (containsIgnoringCase(failure.message, row.fragment)) {
            return row.code;
        }
    }
    // An unexplained failure: the tree cannot be trusted for this read.
    return axerror::cannotComplete;
}

}  // namespace kalbex
