#pragma once

#include "platform/Services.h"

namespace kalbex {

// Linux distributions update the program through their packages: it never checks by itself.
class DistributionUpdates : public SoftwareUpdating {
  public:
    bool canCheckForUpdates() const override { return false; }
    void checkForUpdates() override {}
};

}  // namespace kalbex
