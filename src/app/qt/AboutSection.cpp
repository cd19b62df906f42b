/*
 * Builds the settings block with the icon, name, version and update button, all in the
 * constructor; nothing here is refreshed later. The updater is asked once for the button's initial
 * state and again on each click, and the settings are closed before the check begins.
 */
#include "app/qt/AboutSection.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "app/qt/CapsuleButton.h"
#include "app/qt/SettingsStyle.h"
#include "app/qt/SettingsSymbols.h"

namespace kalbex {

namespace {

// The fixed size keeps the drawing square, whatever room the layout has to give.
class AppIcon : public QWidget {
  public:
    explicit AppIcon(QWidget* parent) : QWidget(parent) { setFixedSize(64, 64); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        settings::drawAppIcon(painter, QRectF(rect()));
    }
};

}  // namespace

QString AboutSection::versionLine(const QString& version) {
    return QStringLiteral("Version ") + (version.isEmpty() ? QStringLiteral("—") : version);
}

AboutSection::AboutSection(std::shared_ptr<SoftwareUpdating> updater, const QString& version,
                           std::function<void()> closeSettings, QWidget* parent)
    : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 8, 0, 8);
    layout->setSpacing(12);
    layout->addWidget(new AppIcon(this), 0, Qt::AlignHCenter);

    auto* names = new QVBoxLayout;
    names->setSpacing(4);
    auto* name = new QLabel(QStringLiteral("Kalbex"), this);
    name->setFont(settings::font(16, QFont::DemiBold));
    names->addWidget(name, 0, Qt::AlignHCenter);
    auto* versionLabel = new QLabel(versionLine(version), this);
    versionLabel->setObjectName(QStringLiteral("settings.appVersion"));
    // Starts from the label's own palette and replaces just the text color, so its other colors
    // stay as they were.
    QPalette palette = versionLabel->palette();
    palette.setColor(QPalette::WindowText, settings::secondary(*this));
    versionLabel->setPalette(palette);
    versionLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    names->addWidget(versionLabel, 0, Qt::AlignHCenter);
    layout->addLayout(names);

    auto* check = new CapsuleButton(QStringLiteral("Check for Updates…"), this);
    check->setObjectName(QStringLiteral("settings.checkUpdates"));
    // A null updater is allowed and leaves the button disabled.
    check->setEnabled(updater && updater->canCheckForUpdates());
    // The lambda keeps its own share of the updater, so it stays alive as long as the connection.
    // The condition is tested again because it may have changed since the button was built.
    connect(check, &QAbstractButton::clicked, this, [updater, closeSettings = std::move(closeSettings)] {
        if (!updater || !updater->canCheckForUpdates()) {
            return;
        }
        if (closeSettings) {
            closeSettings();
        }
        updater->checkForUpdates();
    });
    layout->addWidget(check, 0, Qt::AlignHCenter);
}

}  // namespace kalbex
