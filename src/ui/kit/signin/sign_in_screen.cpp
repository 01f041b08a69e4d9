#include "ui/kit/signin/sign_in_screen.h"

#include "ui/kit/design/label.h"
#include "ui/kit/design/layout.h"
#include "ui/kit/signin/sign_in_style.h"
#include "ui/kit/signin/sign_in_view.h"

#include <QScrollArea>

namespace zv {
namespace {

constexpr std::array<ZVRGB, 3> kDots = {ZVRGB{0xFF5F57}, ZVRGB{0xFEBC2E}, ZVRGB{0x28C840}};
constexpr Font kTitleFont = Font{11}.tracked(3.3);

QString titleCase(const QString& name) {
    QStringList words = name.toLower().split(' ');
    for (QString& word : words) {
        if (!word.isEmpty()) word[0] = word[0].toUpper();
    }
    return words.join(' ');
}

} // namespace

ZVSignInTitleBar::ZVSignInTitleBar(const QString& appName, QWidget* trailing, QWidget* parent)
    : ZVTitleBarView(parent) {
    // The window manager draws the real buttons; a picture shows where they would be.
    auto* dots = new Canvas({3 * 12 + 2 * 8, 12}, [this](QPainter& painter, const QRectF&) {
        if (!environment().zvStaticRendering) return;
        for (int dot = 0; dot < 3; ++dot) fillShape(painter, Shape::circle({6.0 + dot * 20, 6}, 12), kDots[dot]);
    });
    dots->setAccessibility({.hidden = true});
    auto* brand = (new Label("VANTRELL ", kTitleFont, ZVVantrell::textDim))->fixed();
    auto* name = (new Label(appName, kTitleFont, ZVVantrell::copper))->fixed();
    auto* title = box(row({}, {brand, name}));
    title->setAccessibility({.role = QAccessible::StaticText, .hidesChildren = true});
    title->followName(QString("Vantrell " + titleCase(appName)));
    setLayout(row({.spacing = 18, .padding = {14, 0, 10, 0}}, {dots, title, stretch(), trailing}));
    setFixedHeight(barHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ZVSignInTitleBar::paint(QPainter& painter) {
    painter.fillRect(bounds(), QColor(ZVSignInColor::titleBar));
    painter.fillRect(QRectF(0, height() - 1, width(), 1), QColor(ZVVantrell::line));
}

ZVSignInScreen::ZVSignInScreen(const QString& appName, Live<ZVLocale> locale, std::shared_ptr<ZVSignInModel> model,
                               std::optional<ZVSignInStrings> strings, Action onCancel, QWidget* parent)
    : View(parent), appName_(appName) {
    // A new account's mails go out in the language that the window speaks.
    observe(this, [model, locale] { model->locale = locale(); });
    const Live<ZVSignInStrings> texts = [strings, locale] {
        return strings ? *strings : ZVSignInStrings::forLocale(locale());
    };
    ZVSignInView::Options options{.onCancel = std::move(onCancel), .inWindow = true};
    if (options.onCancel) options.cancelTitle = fieldOf(texts, &ZVSignInStrings::cancel);
    form_ = new ZVSignInView(model, appName, texts, std::move(options));
    form_->setParent(this);
}

void ZVSignInScreen::environmentChanged() {
    View::environmentChanged();
    if (laidOut_) return;
    laidOut_ = true;
    // Between stretches rather than aligned, so that the form's height is measured at its own width: a wrapped error
    // then gets the lines it needs instead of squeezing the fields below it.
    auto* padded = box(row({.padding = {0, 24, 0, 24}}, {stretch(), form_, stretch()}));
    QWidget* below = padded;
    if (!environment().zvStaticRendering) {
        QScrollArea* scroll = scrolling(box(column({}, {stretch(), padded, stretch()})));
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        below = scroll;
    }
    setLayout(column({}, {new ZVSignInTitleBar(appName_), grow(below)}));
}

void ZVSignInScreen::paint(QPainter& painter) {
    painter.fillRect(bounds(), QColor(ZVVantrell::bg));
}

} // namespace zv
