#pragma once

#include "ui/kit/design/button.h"

#include <QUrl>

#include <optional>

namespace zv {

/// The application's icon beside its name, its version and an optional third line.
class ZVAboutHeader : public View {
public:
    ZVAboutHeader(const LiveText& name, const LiveText& version, const std::optional<LiveText>& detail = {},
                  QWidget* parent = nullptr);
};

/// A line of text that opens an address in the desktop's browser.
class ZVAboutLink : public Button {
public:
    ZVAboutLink(const LiveText& title, const Live<QUrl>& url, QWidget* parent = nullptr);

    [[nodiscard]] Accessibility accessibility() override;
};

} // namespace zv
