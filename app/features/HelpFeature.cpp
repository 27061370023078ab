/*
 * Opens the help window beside the main window, making it on first use and keeping it after, and
 * hides it when the main window closes.
 */
#include "HelpFeature.h"

#include "HelpWindow.h"
#include "WindowFeatures.h"
#include "WindowPlacement.h"
#include "WindowServices.h"

HelpFeature::HelpFeature(WindowServices& window) : owner_(window) {}
HelpFeature::~HelpFeature() = default;

void HelpFeature::Close() {
    if (window_)
        window_->hide();
}

void HelpFeature::Show(WindowFeatures& f, int) {
    if (!f.help.window_)
        f.help.window_ = std::make_unique<::HelpWindow>();
    WindowPlacement::ShowBeside(*f.help.window_, f.help.owner_.Owner());
}
