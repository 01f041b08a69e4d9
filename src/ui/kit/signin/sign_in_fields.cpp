#include "ui/kit/signin/sign_in_fields.h"

#include "runtime/text.h"
#include "ui/kit/design/label.h"
#include "ui/kit/design/symbols.h"
#include "ui/kit/settings/settings_palette.h"
#include "ui/kit/settings/settings_text_field.h"
#include "ui/kit/signin/sign_in_buttons.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>

namespace zv {
namespace {

constexpr Font kEntryFont{13};
constexpr Font kCellFont = Font{20}.numbers();
constexpr double kFocusedBorder = 1.5;
constexpr int kCellWidth = 38;
constexpr int kCellHeight = 44;

bool isReturn(const QEvent* event) {
    if (event->type() != QEvent::KeyPress) return false;
    const int key = static_cast<const QKeyEvent*>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

// One entry

SignInField::SignInField(Options options, ZVSignInFocus& focus, QWidget* parent)
    : View(parent), options_(std::move(options)), focus_(focus) {
    setFixedHeight(ZVSignInMetrics::field);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    followName(options_.label);
    follow([this] { return focus_(); }, options_.invalid, [this] { return reveal_(); });
}

void SignInField::environmentChanged() {
    View::environmentChanged();
    if (!built_) build();
}

void SignInField::build() {
    built_ = true;
    QWidget* content = nullptr;
    if (environment().zvStaticRendering) {
        // A picture shows what the entry would hold, masked as it would be.
        content = new Label(
            [this] {
                const QString text = options_.text.get();
                if (text.isEmpty()) return options_.placeholder();
                return options_.secure && !reveal_() ? QString(graphemeCount(text), QChar(0x2022)) : text;
            },
            kEntryFont, [this] { return options_.text.get().isEmpty() ? ZVVantrell::quiet : ZVVantrell::text; });
    } else {
        editor_ = boundLineEdit(options_.label, options_.text, options_.placeholder, ZVVantrell::quiet);
        editor_->setFont(kEntryFont.qfont());
        editor_->installEventFilter(this);
        setFocusProxy(editor_);
        observe(editor_, [this] {
            editor_->setEchoMode(options_.secure && !reveal_() ? QLineEdit::Password : QLineEdit::Normal);
        });
        observe(editor_, [this] {
            if (focus_() == options_.id && !editor_->hasFocus() && editor_->isVisibleTo(window())) {
                untracked([this] { editor_->setFocus(Qt::OtherFocusReason); });
            }
        });
        content = editor_;
    }

    QWidget* reveal = nullptr;
    if (options_.secure) {
        auto* button = new Button([this] { reveal_ = !reveal_.peek(); });
        button->setLayout(row({}, {new SymbolView([this] { return QString(reveal_() ? "eye.slash" : "eye"); },
                                                  kEntryFont, ZVVantrell::textDim)}));
        button->setFixedSize(28, 28);
        button->followName([this] {
            const ZVSignInStrings strings = options_.strings();
            return reveal_() ? strings.hidePassword : strings.showPassword;
        });
        reveal = button;
    }
    setLayout(row({.spacing = 4, .padding = {10, 0, options_.secure ? 3 : 10, 0}}, {grow(content), reveal}));
}

bool SignInField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == editor_ && event->type() == QEvent::FocusIn) focus_ = options_.id;
    // The page that it belongs to may show only after the focus was given to it.
    if (watched == editor_ && event->type() == QEvent::Show && focus_.peek() == options_.id) editor_->setFocus();
    if (watched == editor_ && isReturn(event)) {
        callHost(options_.onSubmit);
        return true;
    }
    return View::eventFilter(watched, event);
}

Accessibility SignInField::accessibility() {
    Accessibility described = View::accessibility();
    described.value = options_.invalid() ? options_.strings().passwordsMismatch : QString();
    return described;
}

void SignInField::paint(QPainter& painter) {
    const bool invalid = options_.invalid();
    const bool focused = focus_() == options_.id;
    const ZVRGB border = invalid ? ZVSignInColor::alert : focused ? ZVVantrell::copper : ZVVantrell::lineStrong;
    const Shape box{bounds(), double(ZVSignInMetrics::radius)};
    fillShape(painter, box, ZVVantrell::panel);
    strokeBorder(painter, box, border, invalid || focused ? kFocusedBorder : 1);
}

// The code

CodeCells::CodeCells(Binding<QString> code, LiveText label, ZVSignInFocus& focus, Action onSubmit, QWidget* parent)
    : View(parent), code_(std::move(code)), label_(std::move(label)), focus_(focus), onSubmit_(std::move(onSubmit)) {
    setFixedHeight(kCellHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibility({.hidesChildren = false});
    follow(code_.get);
}

void CodeCells::environmentChanged() {
    View::environmentChanged();
    if (editor_ || environment().zvStaticRendering) return;
    // Nearly invisible, so that typing, paste and the caret still work; the cells show what it holds.
    editor_ = boundLineEdit(label_, code_, {}, ZVColor::clear);
    editor_->setFont(kCellFont.qfont());
    QPalette colors = editor_->palette();
    colors.setColor(QPalette::Text, ZVColor::clear);
    colors.setColor(QPalette::Highlight, ZVColor::clear);
    colors.setColor(QPalette::HighlightedText, ZVColor::clear);
    editor_->setPalette(colors);
    editor_->installEventFilter(this);
    setFocusProxy(editor_);
    setLayout(row({}, {grow(editor_)}));
    observe(editor_, [this] {
        if (focus_() == ZVSignInField::code && !editor_->hasFocus() && editor_->isVisibleTo(window())) {
            untracked([this] { editor_->setFocus(Qt::OtherFocusReason); });
        }
    });
}

std::optional<int> CodeCells::activeCell() const {
    const auto count = static_cast<int>(graphemeCount(code_.get()));
    return count < cells ? std::optional(count) : std::nullopt;
}

void CodeCells::paint(QPainter& painter) {
    const QStringList characters = graphemes(code_.get());
    const auto active = activeCell();
    const double gap = (width() - cells * kCellWidth) / double(cells - 1);
    for (int cell = 0; cell < cells; ++cell) {
        const QRectF place(cell * (kCellWidth + gap), 0, kCellWidth, kCellHeight);
        const Shape shape{place, double(ZVSignInMetrics::radius)};
        fillShape(painter, shape, ZVVantrell::panel);
        const bool isActive = active == cell;
        strokeBorder(painter, shape, isActive ? ZVVantrell::copper : ZVVantrell::lineStrong,
                     isActive ? kFocusedBorder : 1);
        if (cell < characters.size()) paintText(painter, place, characters[cell], kCellFont, ZVVantrell::text);
    }
}

void CodeCells::mousePressEvent(QMouseEvent* event) {
    focus_ = ZVSignInField::code;
    View::mousePressEvent(event);
}

bool CodeCells::eventFilter(QObject* watched, QEvent* event) {
    if (watched == editor_ && event->type() == QEvent::FocusIn) focus_ = ZVSignInField::code;
    if (watched == editor_ && event->type() == QEvent::Show && focus_.peek() == ZVSignInField::code)
        editor_->setFocus();
    if (watched == editor_ && isReturn(event)) {
        callHost(onSubmit_);
        return true;
    }
    if (watched == editor_ && event->type() == QEvent::KeyRelease) update();
    return View::eventFilter(watched, event);
}

// Errors

namespace {

QLayout* errorRow(const LiveText& text) {
    auto* dot = new Canvas({7, 7}, [](QPainter& painter, const QRectF& bounds) {
        fillShape(painter, Shape::circle(bounds.center(), 7), ZVPalette::red);
    });
    auto* message = (new WrappingText(text, Font{12}, ZVSignInColor::errorText))->spaceLines(2);
    return row({.spacing = 8, .padding = pad(10, 9), .align = Qt::AlignTop},
               {column({.padding = {0, 5, 0, 0}}, {dot, stretch()}), grow(message)});
}

} // namespace

ErrorPlate::ErrorPlate(LiveText text, QWidget* parent)
    : Panel(Plate{6, ZVSignInColor::errorBG}, errorRow(text), parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    followName(std::move(text));
    setAccessibility({.role = QAccessible::StaticText, .hidesChildren = true});
}

ZVUnreachableView::ZVUnreachableView(Live<ZVSignInStrings> strings, Action back, Action tryAgain, QWidget* parent)
    : View(parent), back_(std::move(back)), tryAgain_(std::move(tryAgain)) {
    auto* icon = new Canvas({56, 56}, [](QPainter& painter, const QRectF& bounds) {
        fillShape(painter, Shape::circle(bounds.center(), 56), ZVVantrell::card);
        paintSymbol(painter, bounds, "wifi.slash", 22, ZVTabsColor::iconOn);
    });
    icon->setAccessibility({.hidden = true});
    auto* title = (new WrappingText(fieldOf(strings, &ZVSignInStrings::unreachableTitle), Font{20, QFont::DemiBold},
                                    ZVVantrell::text))
                      ->aligned(Qt::AlignHCenter);
    title->setAccessibility({.role = QAccessible::Heading});
    auto* text = (new WrappingText(fieldOf(strings, &ZVSignInStrings::unreachableText), Font{13}, ZVVantrell::textDim))
                     ->spaceLines(3)
                     ->aligned(Qt::AlignHCenter);
    auto* buttons = row({.spacing = 10, .padding = {0, 8, 0, 0}},
                        {grow(new ZVSignInSecondaryButton(fieldOf(strings, &ZVSignInStrings::back),
                                                          ZVSignInMetrics::button, [this] { callHost(back_); })),
                         grow(new ZVSignInPrimaryButton(fieldOf(strings, &ZVSignInStrings::tryAgain), true,
                                                        ZVSignInMetrics::button, [this] { callHost(tryAgain_); }))});
    setLayout(column({.spacing = 14},
                     {aligned(icon, Qt::AlignHCenter), column({.padding = {0, 4, 0, 0}}, {title}), text, buttons}));
    setFocusPolicy(Qt::StrongFocus);
}

void ZVUnreachableView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) return callHost(back_);
    if (isReturn(event)) return callHost(tryAgain_);
    View::keyPressEvent(event);
}

void ZVUnreachableView::showEvent(QShowEvent* event) {
    View::showEvent(event);
    // The field that had the keyboard is hidden with the form, and Return and Escape are this page's now.
    setFocus(Qt::OtherFocusReason);
}

} // namespace zv
