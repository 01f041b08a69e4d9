#pragma once

// A gallery page is a test that renders views to artifacts/gallery/KIT-NAME.{en,ru}@{1,2}x.png, for a
// person to look at:
//
//     GALLERY_PAGE(Controls, Switches) {
//         page.section("Switch", {new ZVSwitch(page.text("Click", "Метроном"), constant(true))});
//     }

#include "ui/kit/design/layout.h"

#include <gtest/gtest.h>

#include <memory>

namespace zv::test {

class GalleryPage {
public:
    explicit GalleryPage(bool inRussian) : russian(inRussian) {}

    const bool russian;

    [[nodiscard]] QString text(const char* english, const char* inRussian) const {
        return russian ? inRussian : english;
    }

    /// Adds a titled row of views.
    void section(const QString& title, std::vector<LayoutItem> views);

    /// Makes a model or a source that lives until the page's views are gone.
    template <typename T, typename... Arguments>
    T& keep(Arguments&&... arguments) {
        auto kept = std::make_shared<T>(std::forward<Arguments>(arguments)...);
        kept_.push_back(kept);
        return *kept;
    }

    /// Renders the page in both languages. Fails if it is blank or the pictures cannot be written.
    static void render(const QString& name, void (*fill)(GalleryPage&));

private:
    std::vector<std::shared_ptr<void>> kept_;
    QBoxLayout* sections_ = column({.spacing = 12});
};

/// A value that a control shows but cannot change.
template <typename T>
Binding<T> constant(T value) {
    return {[value] { return value; }, [](T) {}};
}

} // namespace zv::test

#define GALLERY_PAGE(kit, name)                                                                                        \
    static void fill##kit##name(::zv::test::GalleryPage& page);                                                        \
    TEST(kit##Gallery, name) {                                                                                         \
        ::zv::test::GalleryPage::render(#kit "-" #name, fill##kit##name);                                              \
    }                                                                                                                  \
    static void fill##kit##name(::zv::test::GalleryPage& page)
