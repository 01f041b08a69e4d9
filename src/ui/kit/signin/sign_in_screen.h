#pragma once

#include "services/signin/sign_in_model.h"
#include "ui/kit/chrome/title_bar.h"
#include "ui/kit/signin/sign_in_strings.h"

#include <memory>
#include <optional>

namespace zv {

class ZVSignInView;

/// The bar across the top of a window before anyone is signed in: the brand and the application's name.
class ZVSignInTitleBar : public ZVTitleBarView {
public:
    static constexpr int barHeight = 38;

    /// `appName` is in capitals.
    explicit ZVSignInTitleBar(const QString& appName, QWidget* trailing = nullptr, QWidget* parent = nullptr);

protected:
    void paint(QPainter& painter) override;
};

/// A sign-in that fills a window: the title bar, and below it the form, which scrolls when it has to.
class ZVSignInScreen : public View {
public:
    /// `appName` and `locale` are the account hub's. Without `strings` the texts follow `locale`.
    /// `onCancel` may destroy the screen.
    ZVSignInScreen(const QString& appName, Live<ZVLocale> locale, std::shared_ptr<ZVSignInModel> model,
                   std::optional<ZVSignInStrings> strings, Action onCancel, QWidget* parent = nullptr);

    [[nodiscard]] ZVSignInView* form() const { return form_; }

protected:
    void paint(QPainter& painter) override;
    /// Lays the form out once the screen knows whether it is drawn for a picture, which does not scroll.
    void environmentChanged() override;

private:
    QString appName_;
    ZVSignInView* form_ = nullptr;
    bool laidOut_ = false;
};

} // namespace zv
