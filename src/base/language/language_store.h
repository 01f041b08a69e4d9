#pragma once

#include "base/language/lang.h"
#include "runtime/observation.h"

#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace zv {

/// Decides the interface's language: the forced one, else the user's choice, else the system's. Main thread.
class ZVLanguageStore {
public:
    using PreferredLanguages = std::function<QStringList()>;

    /// The desktop's languages, the most preferred first.
    [[nodiscard]] static QStringList systemLanguages();

    /// The store of the process.
    [[nodiscard]] static ZVLanguageStore& shared();

    explicit ZVLanguageStore(PreferredLanguages preferred = systemLanguages);

    /// Observable, like the two below.
    [[nodiscard]] ZVLang language() const;
    [[nodiscard]] std::optional<ZVLang> choice() const { return choice_(); }
    [[nodiscard]] std::optional<ZVLang> forced() const { return forced_(); }

    /// None follows the system.
    void choose(std::optional<ZVLang> lang) { change(choice_, lang); }
    void force(std::optional<ZVLang> lang) { change(forced_, lang); }

    /// Called inside `choose` or `force` when that changed `language()`. It stays for the store's life.
    void addListener(std::function<void()> listener);

private:
    void change(Observable<std::optional<ZVLang>>& setting, std::optional<ZVLang> lang);

    Observable<std::optional<ZVLang>> choice_;
    Observable<std::optional<ZVLang>> forced_;
    PreferredLanguages preferred_;
    std::vector<std::function<void()>> listeners_;
};

} // namespace zv
