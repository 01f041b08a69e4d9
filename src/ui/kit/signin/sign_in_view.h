#pragma once

#include "services/signin/sign_in_model.h"
#include "ui/kit/design/view.h"
#include "ui/kit/signin/sign_in_strings.h"

#include <map>
#include <memory>
#include <optional>

class QLineEdit;

namespace zv {

/// Actions that take the place of the model's own sign-in behind the provider buttons.
struct ZVSignInSocial {
    Action apple = {};
    Action google = {};
};

/// The sign-in form: shows a `ZVSignInModel` page by page. Each entry exists once, for every page that has it.
class ZVSignInView : public View {
public:
    enum class Field { name, email, password, newPassword, confirmPassword, code };

    struct Options {
        ZVSignInSocial social = {};
        /// Adds a cancel button; it may destroy the form. Outside a window it also adds the brand line and margins.
        Action onCancel = {};
        LiveText cancelTitle = {};
        bool inWindow = false; ///< The window has a title bar with the brand.
    };

    ZVSignInView(std::shared_ptr<ZVSignInModel> model, const QString& appName, Live<ZVSignInStrings> strings,
                 Options options, QWidget* parent = nullptr);

    [[nodiscard]] QLineEdit* entry(Field field) const { return entries_.at(field); }

protected:
    void paint(QPainter& painter) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    using Step = ZVSignInModel::Step;
    using Text = QString ZVSignInStrings::*;

    [[nodiscard]] LiveText text(Text field) const;
    [[nodiscard]] Live<bool> on(std::vector<Step> steps) const;
    [[nodiscard]] Live<bool> idleOn(std::vector<Step> steps) const;
    [[nodiscard]] Action goTo(Step step) const;
    [[nodiscard]] Action providerAction(ZVIdentityKind kind) const;

    QWidget* page();
    QWidget* title();
    QWidget* errorPlate();
    QWidget* form();
    QWidget* providerBlock();
    QWidget* entryBlock(Field field);
    QWidget* codeBlock();
    QWidget* primaryRow();
    QWidget* links();
    QWidget* busyBlock();

    void followFocus();
    void takeFocus();

    std::shared_ptr<ZVSignInModel> model_;
    Observable<ZVSignInStrings> strings_;
    Options options_;
    std::map<Field, QLineEdit*> entries_;
    std::optional<Field> focus_; ///< The entry that has the keyboard, or gets it back after a wait.
};

} // namespace zv
