#include "HelpFeature.h"

#include "HelpWindow.h"
#include "WindowFeatures.h"

HelpFeature::HelpFeature() = default;
HelpFeature::~HelpFeature() = default;

void HelpFeature::Close() {
    if (window_)
        window_->hide();
}

void HelpFeature::Show(WindowFeatures& f, int) {
    if (!f.help.window_)
        f.help.window_ = std::make_unique<::HelpWindow>();
    f.help.window_->show();
}
