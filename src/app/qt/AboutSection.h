#pragma once

#include <QWidget>
#include <functional>
#include <memory>

#include "platform/Services.h"

namespace kalbex {

// The program's icon, name and version, and the update check (which the distribution's packages
// take care of on Linux, so the button stays disabled there).
class AboutSection : public QWidget {
  public:
    // `version` is the build's version, empty when unknown; `closeSettings` closes the settings
    // before an update check starts.
    AboutSection(std::shared_ptr<SoftwareUpdating> updater, const QString& version,
                 std::function<void()> closeSettings, QWidget* parent = nullptr);

    // "Version 1.2.0", or "Version —" when the version is unknown.
    static QString versionLine(const QString& version);
};

}  // namespace kalbex
