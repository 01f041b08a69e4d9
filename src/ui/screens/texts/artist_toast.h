#pragma once

#include "ui/kit/design/label.h"
#include "ui/kit/design/layout.h"

namespace zv {

/// A short notice on a small card, with free space around it. Clicks pass through it.
class ArtistToast : public View {
public:
    explicit ArtistToast(LiveText text, QWidget* parent = nullptr) : View(parent) {
        auto* words = (new WrappingText(std::move(text), ZVFont::small, ZVVantrell::text))->limitLines(2);
        auto* card =
            new Panel(Plate{8, ZVVantrell::card, ZVVantrell::lineStrong}, row({.padding = pad(12, 8)}, {words}));
        setLayout(row({.padding = pad(10)}, {stretch(), card, stretch()}));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
};

} // namespace zv
