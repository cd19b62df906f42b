#pragma once

#include "platform/Services.h"

namespace kalbex {

// The desktop clipboard through Qt: plain text only, replacing whatever was there. On X11 this
// process owns the selection and answers other programs while the event loop runs.
class QtClipboard : public ClipboardWriting {
  public:
    void writeText(const std::string& text) override;
};

}  // namespace kalbex
