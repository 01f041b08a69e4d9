#include "app/windows/about_panel.h"

#include "app/process/toolkit.h"
#include "base/language/kit_catalog.h"
#include "base/language/language_store.h"
#include "runtime/app_info.h"
#include "ui/kit/chrome/title_bar.h"
#include "ui/kit/design/layout.h"
#include "ui/kit/meters/platform.h"
#include "ui/kit/settings/about.h"

namespace zv {
namespace {

QString versionLine() {
    const AppInfo& info = AppInfo::main();
    return ZVKitCatalog::text("menu.aboutVersion", ZVLanguageStore::shared().language(),
                              {{"version", info.version().value_or("")}, {"build", info.build().value_or("")}});
}

} // namespace

std::unique_ptr<QWidget> makeAboutPanel() {
    auto* header = new ZVAboutHeader(applicationTitle(), [] { return versionLine(); });
    std::unique_ptr<QWidget> panel(box(column({.padding = pad(36, 28)}, {header})));
    panel->setWindowFlag(Qt::Dialog);
    panel->setWindowTitle(applicationTitle());
    panel->layout()->setSizeConstraint(QLayout::SetFixedSize);
    zvApplyDarkTitleBar(panel.get());
    zvOnExit(panel.get(), [window = panel.get()] { window->close(); });
    return panel;
}

} // namespace zv
