/*
 * Builds the settings' content, a tab bar above four sections with a message, an error line and a
 * quit row, and keeps it in step with the controller. Tab clicks go to the controller, whose
 * change notices come back to showSection, showMessage and showError; the view does not switch
 * sections by itself. Whatever alters the layout ends in the callback set through
 * setOnLayoutChanged, by which SettingsPopover sizes its window again from preferredHeight and
 * tallestHeight. The controller is held weakly, so each use first checks that it is still there.
 */
#include "app/qt/SettingsView.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "app/qt/AboutSection.h"
#include "app/qt/AppearanceSection.h"
#include "app/qt/GeneralSection.h"
#include "app/qt/SectionButton.h"
#include "app/qt/SettingsStyle.h"
#include "app/qt/SettingsSymbols.h"
#include "app/qt/ShortcutsSection.h"
#include "app/qt/SymbolButton.h"
#include "platform/qt/KeyFlags.h"

namespace kalbex {

namespace {

// The tab bar's faint rounded background.
class TabBar : public QWidget {
  public:
    using QWidget::QWidget;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(settings::primary(*this, 0.04));
        painter.drawRoundedRect(QRectF(rect()), 12, 12);
    }
};

// Keeps the colour it was built with, so unlike the symbols on the tabs it does not follow a
// change of palette.
class SymbolView : public QWidget {
  public:
    SymbolView(settings::Symbol symbol, QColor color, int size, QWidget* parent)
        : QWidget(parent), symbol_(symbol), color_(color) {
        setFixedSize(size, size);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        settings::drawSymbol(painter, symbol_, QRectF(rect()), color_);
    }

  private:
    settings::Symbol symbol_;
    QColor color_;
};

// Changes a copy of the widget's palette in one role, the one a QLabel draws its text with; the
// other colours stay as they were.
void setTextColor(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    widget->setPalette(palette);
}

}  // namespace

// The key translator is copied, not moved, because the shortcuts section needs it from the same
// parts further down.
SettingsView::SettingsView(std::weak_ptr<SettingsPort> controller, SettingsViewParts parts, QWidget* parent)
    : QWidget(parent), state_(controller), virtualKey_(parts.virtualKey) {
    setFont(settings::font(12));
    setFixedWidth(settings::viewWidth);
    // Lets the view hold the keyboard focus, which SettingsPopover::show gives it on opening, so
    // that keys arrive in keyPressEvent.
    setFocusPolicy(Qt::ClickFocus);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(settings::viewPadding, settings::viewPadding, settings::viewPadding,
                               settings::viewPadding);
    layout->setSpacing(10);

    auto* bar = new TabBar(this);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(4, 4, 4, 4);
    barLayout->setSpacing(4);
    // One index ties a title, its symbol, its tab and its entry in sections_ together, so a new or
    // moved section has to change in all of these and in the tests for index 3, About.
    const settings::Symbol symbols[] = {settings::Symbol::general, settings::Symbol::appearance,
                                        settings::Symbol::shortcuts, settings::Symbol::about};
    for (std::size_t i = 0; i < tabs_.size(); ++i) {
        auto* tab = new SectionButton(sectionTitles[i], symbols[i], bar);
        tab->setObjectName(QStringLiteral("settings.section.") + sectionTitles[i]);
        if (sectionTitles[i] == QStringLiteral("Appearance")) {
            // The tabs share the bar evenly: 312 less 8 of margins and 12 of spacing leaves 73
            // each. With 90 kept for this title, the others get about 67.
            tab->setMinimumWidth(90);
        }
        // Just asks for the section. The tab lights up when the change comes back through
        // showSection, so a click with the controller gone does nothing.
        connect(tab, &QAbstractButton::clicked, this, [this, title = sectionTitles[i]] {
            if (auto c = state_.controller()) {
                c->setSettingsSection(title.toStdString());
            }
        });
        barLayout->addWidget(tab, 1);
        tabs_[i] = tab;
    }
    layout->addWidget(bar);

    auto* content = new QVBoxLayout;
    content->setContentsMargins(0, 4, 0, 4);
    content->setSpacing(12);

    message_ = new QWidget(this);
    auto* messageLayout = new QHBoxLayout(message_);
    messageLayout->setContentsMargins(0, 0, 0, 0);
    messageLayout->setSpacing(6);
    messageLayout->addWidget(new SymbolView(settings::Symbol::warning, settings::warning(), 14, message_), 0,
                             Qt::AlignTop);
    messageText_ = new QLabel(message_);
    messageText_->setObjectName(QStringLiteral("settings.captureError"));
    messageText_->setWordWrap(true);
    messageText_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    setTextColor(messageText_, settings::warning());
    messageLayout->addWidget(messageText_, 1);
    content->addWidget(message_);

    sections_[0] = new GeneralSection(controller, parts.toleranceFeedback, this);
    // The array holds plain widgets; the cast is valid because the line above has just put a
    // GeneralSection in this place.
    static_cast<GeneralSection*>(sections_[0])->showLaunchAtLogin(parts.autostart, parts.program);
    sections_[1] = new AppearanceSection(controller, this);
    sections_[2] =
        new ShortcutsSection(controller, parts.virtualKey, parts.compositorBinding, parts.clipboard, this);
    sections_[3] = new AboutSection(parts.updater, parts.version, parts.closeSettings, this);
    for (QWidget* section : sections_) {
        content->addWidget(section);
    }

    error_ = new QLabel(this);
    error_->setObjectName(QStringLiteral("settings.error"));
    error_->setWordWrap(true);
    error_->setFont(settings::font(11));
    error_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    setTextColor(error_, settings::failure());
    content->addWidget(error_);
    layout->addLayout(content);

    quitRow_ = new QWidget(this);
    auto* quitLayout = new QHBoxLayout(quitRow_);
    quitLayout->setContentsMargins(0, 0, 0, 0);
    quitLayout->addStretch(1);
    auto* quit = new SymbolButton(settings::Symbol::power, 12, quitRow_);
    quit->setObjectName(QStringLiteral("settings.quit"));
    quit->setToolTip(QStringLiteral("Quit Kalbex"));
    quit->setAccessibleName(QStringLiteral("Quit Kalbex"));
    // The lambda takes its own copy of the function, since the parts end with the constructor.
    connect(quit, &QAbstractButton::clicked, this, [quitProgram = parts.quit] {
        if (quitProgram) {
            quitProgram();
        }
    });
    quitLayout->addWidget(quit);
    layout->addWidget(quitRow_);

    if (auto c = state_.controller()) {
        state_.observe(c->settingsSectionChanges(), [this] { showSection(); });
        state_.observe(c->session().messageChanged, [this] { showMessage(); });
        state_.observe(c->preferences().errorChanged(), [this] { showError(); });
    }
    // Puts in the present state directly, as the observers above are there for later changes.
    showSection();
    showMessage();
    showError();
}

// Wrapped labels make the height depend on the width, so it is asked for at the fixed view width.
// The minimum size hint is the lower bound.
int SettingsView::preferredHeight() const {
    const int width = settings::viewWidth;
    return std::max(minimumSizeHint().height(),
                    hasHeightForWidth() ? heightForWidth(width) : sizeHint().height());
}

// Swaps the shown section's height for the largest one and keeps the rest, such as tab bar,
// message and margins. With a preferred height of 400, a shown section of 250 and a tallest of
// 330, the result is 480.
int SettingsView::tallestHeight() const {
    auto height = [](QWidget* section) {
        // Qt lays out only what is shown: in a hidden section, sizes cached before its texts changed
        // would stand.
        if (section->isHidden()) {
            for (QWidget* child : section->findChildren<QWidget*>()) {
                child->updateGeometry();
            }
        }
        return section->hasHeightForWidth() ? section->heightForWidth(settings::contentWidth)
                                            : section->sizeHint().height();
    };
    // The quit row comes with About only.
    auto withQuit = [&](std::size_t i) {
        return height(sections_[i]) + (i == 3 ? quitRow_->sizeHint().height() + layout()->spacing() : 0);
    };
    std::size_t shown = 0;
    int tallest = 0;
    for (std::size_t i = 0; i < sections_.size(); ++i) {
        // isHidden looks at the section's own flag. isVisible would be false for every section
        // while the view itself is not shown yet, and SettingsPopover::show measures before
        // showing it.
        if (!sections_[i]->isHidden()) {
            shown = i;
        }
        tallest = std::max(tallest, withQuit(i));
    }
    return std::max(preferredHeight(), preferredHeight() - withQuit(shown) + tallest);
}

void SettingsView::showSection() {
    auto c = state_.controller();
    if (!c) {
        return;
    }
    const QString current = QString::fromStdString(c->settingsSection());
    // Any text that names no section shows General, with no tab lit.
    std::size_t shown = 0;
    for (std::size_t i = 0; i < sectionTitles.size(); ++i) {
        tabs_[i]->setChecked(sectionTitles[i] == current);
        if (sectionTitles[i] == current) {
            shown = i;
        }
    }
    for (std::size_t i = 0; i < sections_.size(); ++i) {
        // Showing and hiding makes Qt request a new layout, which reaches the popover through
        // event().
        sections_[i]->setVisible(i == shown);
    }
    quitRow_->setVisible(shown == 3);
}

void SettingsView::showMessage() {
    auto c = state_.controller();
    // The conditional makes a temporary optional, and the reference keeps it alive to the end of
    // the function, also when there is no controller.
    const auto& message = c ? c->session().message() : std::nullopt;
    messageText_->setText(message ? QString::fromStdString(*message) : QString());
    message_->setVisible(message.has_value());
}

void SettingsView::showError() {
    auto c = state_.controller();
    const auto& error = c ? c->preferences().error() : std::nullopt;
    error_->setText(error ? QString::fromStdString(*error) : QString());
    // Hidden, not just emptied, so the layout keeps no line or spacing for it.
    error_->setVisible(error.has_value());
}

bool SettingsView::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    // Qt lays the view out again after anything in it appeared, went or changed its size.
    if (event->type() == QEvent::LayoutRequest && onLayoutChanged_) {
        // Runs after the base class has handled the event, because the callback may resize this
        // view.
        onLayoutChanged_();
    }
    return handled;
}

void SettingsView::keyPressEvent(QKeyEvent* event) {
    // The popup holds the keyboard while it is open, so the global shortcut comes here instead of
    // reaching the desktop's grab: it starts a pass from here as it would from anywhere else.
    // (A recorder that is recording takes every key before it gets here.)
    auto c = state_.controller();
    // No translator, or a key it does not know, gives no code, and the key then takes the ordinary
    // way to the base class, as does a shortcut for another action.
    const std::optional<std::uint16_t> keyCode =
        virtualKey_ ? virtualKey_(event->nativeScanCode()) : std::nullopt;
    if (c && keyCode &&
        actionMatching(c->preferences().values().shortcuts, *keyCode, modifierFlags(event->modifiers())) ==
            Action::activate) {
        // Accepted before the call, since a starting pass closes the settings and so discards this
        // view. It is deleted later, not at once, so returning from here still works.
        event->accept();
        c->toggleActivation();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SettingsView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The popup sets the view one pixel in from its corner, so this fill leaves the host's border
    // uncovered.
    painter.fillRect(rect(), palette().color(QPalette::Window));
}

}  // namespace kalbex
