#include "base/language/language_store.h"

#include <QLocale>

#include <utility>

namespace zv {

QStringList ZVLanguageStore::systemLanguages() {
    return QLocale::system().uiLanguages();
}

ZVLanguageStore& ZVLanguageStore::shared() {
    static ZVLanguageStore store;
    return store;
}

ZVLanguageStore::ZVLanguageStore(PreferredLanguages preferred) : preferred_(std::move(preferred)) {}

ZVLang ZVLanguageStore::language() const {
    if (forced()) return *forced();
    if (choice()) return *choice();
    return langFromSystem(preferred_());
}

void ZVLanguageStore::addListener(std::function<void()> listener) {
    listeners_.push_back(std::move(listener));
}

void ZVLanguageStore::change(Observable<std::optional<ZVLang>>& setting, std::optional<ZVLang> lang) {
    const ZVLang before = language();
    setting.set(lang);
    if (language() == before) return;
    // A copy, since a listener may add another.
    for (const auto& listener : std::vector(listeners_)) listener();
}

} // namespace zv
