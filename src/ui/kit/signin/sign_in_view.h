#pragma once

#include "services/signin/sign_in_model.h"
#include "ui/kit/design/view.h"
#include "ui/kit/signin/sign_in_fields.h"
#include "ui/kit/signin/sign_in_strings.h"

#include <map>
#include <memory>
#include <optional>
#include <vector>

class QLineEdit;

namespace zv {

/// Actions that take the place of the model's own sign-in behind the provider buttons.
struct ZVSignInSocial {
    Action apple = {};
    Action google = {};
};

/// The sign-in form: shows a `ZVSignInModel` page by page. Each entry exists once, for every page that has it.
/// Built once; it follows the model, and keeps nothing of its own but which entry has the keyboard.
class ZVSignInView : public View {
public:
    using Field = ZVSignInField;

    struct Options {
        ZVSignInSocial social = {};
        /// Adds a cancel button; it may destroy the form. Outside a window it also adds the brand line and margins.
        Action onCancel = {};
        LiveText cancelTitle = {};
        bool inWindow = false; ///< The window has a title bar with the brand.
    };

    ZVSignInView(std::shared_ptr<ZVSignInModel> model, const QString& appName, Live<ZVSignInStrings> strings,
                 Options options, QWidget* parent = nullptr);

    /// Null in a static rendering.
    [[nodiscard]] QLineEdit* entry(Field field) const { return entries_.at(field)(); }
    [[nodiscard]] std::optional<Field> focusedField() const { return focus_.peek(); }

    /// As tall as its wrapped texts need at its one width.
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paint(QPainter& painter) override;
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    using Step = ZVSignInModel::Step;
    using Text = QString ZVSignInStrings::*;

    [[nodiscard]] LiveText text(Text field) const;
    [[nodiscard]] Live<bool> on(std::vector<Step> steps) const;
    [[nodiscard]] Live<bool> idleOn(std::vector<Step> steps) const;
    [[nodiscard]] Action goTo(Step step) const;
    [[nodiscard]] Action providerAction(ZVIdentityKind kind) const;
    [[nodiscard]] Action submit() const;

    QWidget* brandLine(const QString& appName);
    QWidget* title();
    QWidget* errorPlate();
    QWidget* form();
    QWidget* providerBlock();
    QWidget* labelled(Text label, QWidget* entry);
    QWidget* entryBlock(Field field);
    QWidget* codeBlock();
    QWidget* primaryRow();
    QWidget* resendLine();
    QWidget* links();
    QWidget* busyBlock();

    void followFocus();
    void takeFocus();
    void submitFullCode();

    std::shared_ptr<ZVSignInModel> model_;
    Live<ZVSignInStrings> strings_;
    Options options_;
    std::map<Field, std::function<QLineEdit*()>> entries_;
    ZVSignInFocus focus_;
};

} // namespace zv
