// What a failed AT-SPI request means to the design-tool walk: which failures stop the canvas from
// being trusted and which only leave one attribute out.

#include <gtest/gtest.h>

#include "designtool/AccessibilityElement.h"
#include "designtool/atspi/AtspiErrors.h"

namespace kalbex {
namespace {

struct Case {
    AtspiFailure failure;
    int code;
};

TEST(AtspiErrors, FailuresMapToTheWalksErrorCodes) {
    using K = AtspiFailureKind;
    const Case cases[] = {
        {{K::busUnavailable, ""}, axerror::apiDisabled},
        {{K::applicationGone, "The application no longer exists"}, axerror::invalidUIElement},
        {{K::emptyReply, ""}, axerror::invalidUIElement},
        {{K::noInterface, "object does not implement Text"}, axerror::attributeUnsupported},
        {{K::badReply, "Unexpected reply signature"}, axerror::noValue},
        // Messages as libdbus and libatspi word them.
        {{K::ipc, "timeout from dbind"}, axerror::cannotComplete},
        {{K::ipc,
          "Did not receive a reply. Possible causes include: the remote application did not send a reply, "
          "the message bus security policy blocked the reply, the reply timeout expired, or the network "
          "connection was broken."},
         axerror::cannotComplete},
        {{K::ipc, "Connection was disconnected before a reply was received"}, axerror::apiDisabled},
        {{K::ipc, "The connection is closed"}, axerror::apiDisabled},
        {{K::ipc, "The name :1.42 was not provided by any .service files"}, axerror::invalidUIElement},
        {{K::ipc, "Unknown object '/org/a11y/atspi/accessible/7'."}, axerror::invalidUIElement},
        {{K::ipc, "No such interface 'org.a11y.atspi.Text' on object at path /org/a11y/atspi/accessible/3"},
         axerror::attributeUnsupported},
        {{K::ipc, "Unknown method GetExtents or interface org.a11y.atspi.Component."},
         axerror::attributeUnsupported},
        // A failure nobody explains: the read cannot be trusted.
        {{K::ipc, "Out of memory"}, axerror::cannotComplete},
        {{K::ipc, ""}, axerror::cannotComplete},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(accessibilityErrorCode(c.failure), c.code)
            << "kind " << static_cast<int>(c.failure.kind) << ", message '" << c.failure.message << "'";
    }
}

}  // namespace
}  // namespace kalbex
