#pragma once

#include <string>

namespace kalbex {

// How an AT-SPI request failed, as far as libatspi tells: it keeps only the D-Bus error's message,
// so the kind of an IPC failure is read from that text.
enum class AtspiFailureKind {
    busUnavailable,   // no accessibility bus to talk to
    applicationGone,  // libatspi knows the application left
    emptyReply,       // no answer and no error: the application's connection was disposed
    noInterface,      // the element does not offer the interface asked for
    badReply,         // an answer of the wrong shape
    ipc,              // D-Bus reported an error; its message says which
};

struct AtspiFailure {
    AtspiFailureKind kind = AtspiFailureKind::ipc;
    std::string message;
};

// The accessibility error code (axerror) the snapshot walk understands for a failure: disabled,
// cannot complete and invalid element stop the canvas from being trusted, the others make one
// attribute absent.
int accessibilityErrorCode(const AtspiFailure& failure);

}  // namespace kalbex
