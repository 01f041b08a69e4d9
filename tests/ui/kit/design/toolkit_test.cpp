#include "support/views/pointer.h"
#include "support/views/view_host.h"
#include "ui/kit/design/button.h"
#include "ui/kit/design/keyboard_focus_cue.h"
#include "ui/kit/design/label.h"
#include "ui/kit/design/layout.h"
#include "ui/kit/design/overlay.h"
#include "ui/kit/design/paint.h"
#include "ui/kit/design/plain_text.h"
#include "ui/kit/design/popover.h"
#include "ui/kit/design/scroll_catcher.h"
#include "ui/kit/design/symbol_table.h"
#include "ui/kit/design/symbols.h"

#include <QApplication>
#include <QLineEdit>
#include <QPixmapCache>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextDocumentFragment>
#include <gtest/gtest.h>

#include <functional>
#include <tuple>
#include <vector>

namespace zv {
namespace {

using test::Pointer;
using test::settleViews;
using test::ViewHost;

constexpr ZVRGB kRed{0xFF0000};

TEST(Font, NumbersHaveOneWidthInEveryWeight) {
    for (const auto weight : {QFont::Light, QFont::Normal, QFont::Medium, QFont::DemiBold, QFont::Bold}) {
        const Font font{18, weight};
        EXPECT_LT(font.width("11:11"), font.width("00:48"));
        EXPECT_EQ(font.numbers().width("11:11"), font.numbers().width("00:48"));
        EXPECT_NEAR(font.numbers().width("Second take"), font.width("Second take"), 1) << weight;
    }
}

// A text is fitted once for each width and face and then kept; drawing it again elsewhere fits it anew.
TEST(PaintText, FitsEachTextForItsOwnWidthAndFace) {
    const QString text = "A name that is much too long";
    const auto drawn = [&text](double width, const Font& font) {
        QImage image(400, 40, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        paintText(painter, QRectF(0, 0, width, 40), text, font, Qt::white, Qt::AlignLeft);
        return image;
    };
    const Font small{14, QFont::Normal};
    const Font large{20, QFont::Normal};
    const double smallFits = small.width(text) + 2;
    ASSERT_GT(large.width(text), smallFits);

    const QImage whole = drawn(400, small);
    const QImage shortened = drawn(80, small);
    EXPECT_NE(shortened, whole);
    EXPECT_NE(drawn(smallFits, large), drawn(400, large));
    EXPECT_EQ(drawn(smallFits, small), whole);
    EXPECT_EQ(drawn(400, small), whole);
    EXPECT_EQ(drawn(80, small), shortened);
}

// A text that fits is drawn as `drawText` draws it on some baseline, in either direction of the painter, in each
// face and colour, at one pixel to the point and at two, however often the same text comes back.
TEST(PaintText, DrawsTheGlyphsThatDrawTextWould) {
    for (const int ratio : {1, 2}) {
        const auto image = [ratio] {
            QImage blank(300 * ratio, 40 * ratio, QImage::Format_ARGB32_Premultiplied);
            blank.setDevicePixelRatio(ratio);
            blank.fill(Qt::transparent);
            return blank;
        };
        const Font small{14, QFont::Normal};
        const Font bold{18, QFont::Bold};
        for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
            for (const QString& text : {QString("Anna (vocals) 2"), QString::fromUtf8("Анна — вокал, 2"),
                                        QString::fromUtf8("שלום (2) abc"), QString::fromUtf8("Ivan مرحبا 12!")}) {
                for (const auto& [font, color] :
                     {std::pair{small, QColor(Qt::white)}, {bold, QColor(Qt::red)}, {small, QColor(Qt::green)}}) {
                    QImage painted = image();
                    QPainter painter(&painted);
                    painter.setLayoutDirection(direction);
                    paintText(painter, QRectF(0, 0, 300, 40), text, font, color, Qt::AlignLeft);
                    painter.end();
                    bool matched = false;
                    for (int step = 0; step < 40 * ratio && !matched; ++step) {
                        const double baseline = static_cast<double>(step) / ratio;
                        QImage expected = image();
                        QPainter reference(&expected);
                        reference.setLayoutDirection(direction);
                        reference.setFont(font);
                        reference.setPen(color);
                        reference.drawText(QPointF(0, baseline), text);
                        reference.end();
                        matched = expected == painted;
                    }
                    EXPECT_TRUE(matched) << text.toStdString() << " " << direction << " " << color.name().toStdString()
                                         << " " << ratio;
                }
            }
        }
    }
}

// Each glow is drawn from its own picture, whichever were drawn just before it. Each of these glows differs from the
// one before it in a single measure (a corner, the blur with the same reach or a greater, a channel of the colour, its
// opacity, the width or the height of a thin shape round at its ends), and is drawn as it is drawn alone: after as many
// other glows as push out any kept for being drawn lately, with the cache emptied. Drawn again after the others, with
// the cache emptied or not, each is drawn as it was alone.
TEST(PaintGlow, DrawsEachGlowFromItsOwnPictureWhateverWasDrawnBefore) {
    struct Glow {
        const char* what;
        Shape shape;
        ZVRGB color;
        double blur;
    };
    const ZVRGB blue(0x3366CC, 0.5);
    const std::vector<Glow> glows = {
        {"round at its ends", {{20, 20, 10, 20}, 5}, blue, 4},
        {"less round", {{20, 20, 10, 20}, 4}, blue, 4},
        {"a little more blurred", {{20, 20, 10, 20}, 4}, blue, 4.1},
        {"far more blurred", {{20, 20, 10, 20}, 4}, blue, 9},
        {"bluer", {{20, 20, 10, 20}, 4}, ZVRGB(0x3366CD, 0.5), 9},
        {"more opaque", {{20, 20, 10, 20}, 4}, ZVRGB(0x3366CD, 0.6), 9},
        {"thin", {{20, 20, 2, 20}, 1}, blue, 1},
        {"less thin", {{20, 20, 3, 20}, 1}, blue, 1},
        {"shorter", {{20, 20, 3, 6}, 1}, blue, 1},
    };
    const auto draw = [](const Glow& glow) {
        QImage image(100, 80, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        paintGlow(painter, glow.shape, glow.color, glow.blur);
        return image;
    };
    // Others that differ from each other in both their blur and their colour, and from all of the above.
    const auto drawOthers = [&] {
        for (int other = 0; other < 12; ++other)
            (void)draw({"other", {{10, 10, 30, 20}, 3}, kRed.opacity(0.2 + 0.05 * other), 2 + 0.25 * other});
    };
    std::vector<QImage> alone;
    for (const Glow& glow : glows) {
        drawOthers();
        QPixmapCache::clear();
        alone.push_back(draw(glow));
    }
    for (std::size_t one = 0; one < glows.size(); ++one) {
        for (std::size_t other = one + 1; other < glows.size(); ++other)
            EXPECT_NE(alone[one], alone[other]) << glows[one].what << ", " << glows[other].what;
    }
    drawOthers();
    for (std::size_t index = 0; index < glows.size(); ++index)
        EXPECT_EQ(draw(glows[index]), alone[index]) << glows[index].what << ", after the one before it";
    for (const bool emptied : {false, true}) {
        drawOthers();
        if (emptied) QPixmapCache::clear();
        for (std::size_t index = glows.size(); index-- > 0;)
            EXPECT_EQ(draw(glows[index]), alone[index]) << glows[index].what << (emptied ? ", the cache emptied" : "");
    }
}

TEST(Symbols, EveryOnePaintsSomething) {
    for (const SymbolEntry& symbol : kSymbolTable) {
        QImage blank(24, 24, QImage::Format_RGB32);
        blank.fill(Qt::black);
        QImage image = blank.copy();
        QPainter painter(&image);
        paintSymbol(painter, image.rect(), symbol.name, 16, Qt::white);
        painter.end();
        EXPECT_FALSE(image == blank) << symbol.name;
    }
}

TEST(Text, FollowsItsModelAndIsNeverMarkup) {
    Observable<QString> name{"Al"};
    auto* label = new Label(name);
    auto* wrapped = new WrappingText(name);
    ViewHost host(box(column({}, {label, wrapped, stretch()})), QSize(90, 200));
    EXPECT_FALSE(label->isTruncated());

    name = "<b>A much longer name</b> & more";
    setHelp(label, name());
    settleViews();
    EXPECT_TRUE(label->isTruncated());
    EXPECT_FALSE(wrapped->isTruncated());
    EXPECT_GE(wrapped->height(), 3 * label->height());
    EXPECT_EQ(QTextDocumentFragment::fromHtml(label->toolTip()).toPlainText(), name());
}

// Lines made even are no narrower than the words that the whole width keeps whole: narrower widths that still gave as
// many lines cut a name, "Аполлинари" over "я услышит", and a long word of a status line a little wider than its own.
TEST(Text, EvenLinesCutNoWordThatTheWholeWidthKeepsWhole) {
    const struct {
        QString text;
        Font font;
        int width;
    } cases[] = {{"Нажмите на микрофон, и Аполлинария услышит", ZVFont::small, 120},
                 {"Click the microphone so Wolfgangamadeus can hear you", ZVFont::small, 120},
                 {"Константинопольская вас не слышит", Font{15}, 240}};
    for (const auto& c : cases) {
        auto* text = (new WrappingText(c.text, c.font))->evenLines();
        const ViewHost host(box(column({}, {sized(c.width, -1, text), stretch()})), QSize(c.width, 200));
        const QStringList whole = wrapText(c.text, c.font, c.width);
        const QStringList lines = text->lines();
        ASSERT_GE(whole.size(), 2) << c.text.toStdString();
        EXPECT_EQ(lines.size(), whole.size()) << c.text.toStdString();
        EXPECT_EQ(lines.join(' '), c.text) << "no word cut: " << lines.join(" | ").toStdString();
        EXPECT_FALSE(text->isTruncated()) << c.text.toStdString();
        EXPECT_EQ(text->width(), c.width);
    }
}

TEST(Environment, TheNearestHostWinsAndAMovedSubtreeIsTold) {
    struct Reader : View {
        int minHit = -1;
        void environmentChanged() override { minHit = environment().zvMinHit; }
    };
    QWidget outer;
    auto* inner = new QWidget;
    auto* reader = new Reader;
    reader->setParent(inner);
    setEnvironment(&outer, &Environment::zvMinHit, 44);
    setEnvironment(inner, &Environment::zvShowNumbers, false);
    inner->setParent(&outer);
    EXPECT_EQ(reader->minHit, 44);

    setEnvironment(inner, &Environment::zvMinHit, 44);
    setEnvironment(&outer, &Environment::zvMinHit, 10);
    EXPECT_EQ(reader->minHit, 44);
    EXPECT_FALSE(reader->environment().zvShowNumbers);
}

TEST(Layout, AViewThatStartsHiddenAppearsInItsPlace) {
    Observable<bool> shown{false};
    auto* first = shownWhen(shown, new Label("first"));
    auto* second = shownWhen(true, new Label("second"));
    EXPECT_FALSE(second->isVisible());
    ViewHost host(box(row({.spacing = 8}, {first, second, stretch()})), QSize(200, 20));
    EXPECT_TRUE(second->isVisible());
    EXPECT_EQ(second->x(), 0);
    shown = true;
    settleViews();
    EXPECT_EQ(second->x(), first->width() + 8);
}

TEST(View, AKeptPaintingLiesOverWhatChangesBeneathAndChangesOnlyWithItsOwnState) {
    constexpr ZVRGB kGreen{0x00FF00};
    constexpr ZVRGB kBlue{0x0000FF};
    Observable<bool> groundIsBlue{false};
    Observable<bool> markIsBlue{false};
    int markPaints = 0;
    auto* ground = new Canvas({}, [&](QPainter& painter, const QRectF& bounds) {
        painter.fillRect(bounds, (groundIsBlue() ? kBlue : kRed).color());
    });
    ground->follow([&] { return groundIsBlue(); });
    auto* mark = new Canvas({}, [&](QPainter& painter, const QRectF&) {
        ++markPaints;
        painter.fillRect(QRectF(0, 0, 10, 10), (markIsBlue() ? kBlue : kGreen).color());
    });
    mark->follow([&] { return markIsBlue(); });
    mark->setKeepsPainting(true);
    ViewHost host(box(layers({ground, mark})), QSize(40, 40));
    EXPECT_EQ(host.colorAt(mark, {5, 5}), kGreen.hex);
    EXPECT_EQ(host.colorAt(mark, {20, 20}), kRed.hex);
    const int kept = markPaints;

    groundIsBlue = true;
    settleViews();
    EXPECT_EQ(host.colorAt(mark, {20, 20}), kBlue.hex) << "what lies beneath shows through the clear part";
    EXPECT_EQ(host.colorAt(mark, {5, 5}), kGreen.hex);
    EXPECT_EQ(markPaints, kept) << "a repaint from beneath copies what was kept";

    markIsBlue = true;
    settleViews();
    EXPECT_EQ(host.colorAt(mark, {5, 5}), kBlue.hex);
    EXPECT_EQ(markPaints, kept + 1);
    host.resizeContent({60, 60});
    EXPECT_EQ(host.colorAt(mark, {5, 5}), kBlue.hex);
    EXPECT_EQ(host.colorAt(mark, {50, 50}), kBlue.hex);
}

/// A view that counts the painters begun on it. Of its own it draws nothing, as a container.
class PaintersCounted : public View {
public:
    mutable int painters = 0;

protected:
    // A painter that begins on a device asks it whether another painter paints for it.
    QPainter* sharedPainter() const override {
        ++painters;
        return View::sharedPainter();
    }
};

class DrawingCounted : public PaintersCounted {
protected:
    void paint(QPainter& painter) override { painter.fillRect(QRectF(0, 0, 10, 10), kRed.color()); }
};

TEST(View, BeginsAPainterForEachRepaintOnlyWhereItDraws) {
    const struct {
        const char* what;
        std::function<PaintersCounted*()> make;
        bool draws;
    } cases[] = {
        {"a container", [] { return new PaintersCounted; }, false},
        {"a view that draws", [] { return new DrawingCounted; }, true},
    };
    for (const auto& c : cases) {
        PaintersCounted* view = c.make();
        ViewHost host(box(layers({view})), QSize(40, 40));
        EXPECT_EQ(host.colorAt(view, {5, 5}) == kRed.hex, c.draws) << c.what;
        view->painters = 0;
        for (int repaint = 0; repaint < 3; ++repaint) view->repaint();
        // Qt asks more than once as a painter begins.
        EXPECT_EQ(view->painters >= 3, c.draws) << c.what;
        EXPECT_EQ(view->painters == 0, !c.draws) << c.what;
    }
}

TEST(Overlay, OverflowFollowsItsViewAndStaysUnderPanels) {
    auto* spilling = new Canvas(
        {20, 20}, [](QPainter& painter, const QRectF& bounds) { fillShape(painter, Shape{bounds}.inset(-6), kRed); });
    spilling->setOverflow(6);
    auto* drawer = new Panel(Plate{.fill = ZVColor::field});
    drawer->hide();
    View* holder = box(row({}, {spilling}));
    ViewHost host(box(layers({aligned(holder, Qt::AlignCenter), drawer})), QSize(60, 60));
    EXPECT_EQ(host.colorAt(spilling, {-3, 10}), kRed.hex);

    host.resizeContent({160, 60});
    EXPECT_EQ(host.colorAt(spilling, {-3, 10}), kRed.hex);
    drawer->show();
    EXPECT_EQ(host.colorAt(spilling, {-3, 10}), ZVColor::field.hex);
    drawer->hide();
    holder->hide();
    EXPECT_EQ(host.colorAt(spilling, {-3, 10}), ZVColor::bg.hex);
}

// A view's overflow shows wherever no panel painted after it lies, after each change to the widgets between two
// paints.
TEST(Overlay, OverflowShowsWhereNoPanelLiesOverItAfterEachChange) {
    auto* root = new QWidget;
    auto* spilling = new Canvas(
        {20, 20}, [](QPainter& painter, const QRectF& bounds) { fillShape(painter, Shape{bounds}.inset(-6), kRed); });
    spilling->setParent(root);
    spilling->setGeometry(20, 20, 20, 20);
    spilling->setOverflow(6);
    auto* drawer = new Panel(Plate{.fill = ZVColor::field}, nullptr, root);
    drawer->setGeometry(60, 0, 30, 60);
    ViewHost host(root, QSize(100, 60));
    QWidget* cover = nullptr;
    const std::vector<std::tuple<const char*, std::function<void()>, bool>> changes = {
        {"apart", [] {}, false},
        {"the panel moved over it", [&] { drawer->move(10, 0); }, true},
        {"the panel beneath it", [&] { drawer->stackUnder(spilling); }, false},
        {"the panel above it again", [&] { spilling->stackUnder(drawer); }, true},
        {"the panel no longer covering", [&] { setCoversDecorations(drawer, false); }, false},
        {"the panel covering again", [&] { setCoversDecorations(drawer, true); }, true},
        {"the panel hidden", [&] { drawer->hide(); }, false},
        {"the panel shown", [&] { drawer->show(); }, true},
        {"the panel narrower", [&] { drawer->resize(5, 60); }, false},
        {"the panel wider", [&] { drawer->resize(30, 60); }, true},
        {"the view moved away", [&] { spilling->move(60, 20); }, false},
        {"a new panel over it",
         [&] {
             cover = new Panel(Plate{.fill = ZVColor::field}, nullptr, root);
             cover->setGeometry(50, 0, 30, 60);
             cover->show();
         },
         true},
        {"the new panel deleted", [&] { delete cover; }, false},
    };
    for (const auto& [change, apply, covered] : changes) {
        apply();
        EXPECT_EQ(host.colorAt(spilling, {-3, 10}), covered ? ZVColor::field.hex : kRed.hex) << change;
    }
}

TEST(FocusRing, ShowsFromTabUntilAClick) {
    ZVKeyboardFocusCue cue;
    cue.install();
    auto* button = sized(60, 30, new Button);
    ViewHost host(button);
    observe(&host, [&] { setEnvironment(&host, &Environment::zvFocusRing, ZVFocusRing{kRed, 2, -3, cue.visible()}); });
    const auto ringShows = [&] { return host.colorAt(button, {30, -3}) == kRed.hex; };

    button->setFocus();
    QTest::keyClick(host.windowHandle(), Qt::Key_Down);
    EXPECT_FALSE(ringShows());
    QTest::keyClick(host.windowHandle(), Qt::Key_Tab);
    EXPECT_TRUE(ringShows());
    Pointer().click(button);
    EXPECT_FALSE(ringShows());
}

// A view that holds the control that takes the keyboard is ringed while the control has it, and is no stop of Tab's
// itself: Tab goes from the button beside it straight to the control, and back.
TEST(FocusRing, RingsAViewWhileTheControlThatItHoldsHasTheKeyboard) {
    ZVKeyboardFocusCue cue;
    cue.install();
    auto* holder = sized(80, 30, new View);
    auto* field = new QLineEdit(holder);
    field->setGeometry(10, 5, 60, 20);
    holder->ringWhileFocused(field);
    auto* button = sized(60, 30, new Button);
    ViewHost host(box(row({.spacing = 20}, {button, holder})));
    observe(&host, [&] { setEnvironment(&host, &Environment::zvFocusRing, ZVFocusRing{kRed, 2, -3, cue.visible()}); });
    const auto ringShows = [&] { return host.colorAt(holder, {40, -3}) == kRed.hex; };

    button->setFocus();
    QTest::keyClick(host.windowHandle(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), field);
    EXPECT_TRUE(ringShows());
    QTest::keyClick(host.windowHandle(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), button);
    EXPECT_FALSE(ringShows());
}

// An area that is handed the keyboard as a place for Tab to start from, as the stage is when a session opens, is
// no control: a ring around it would look like a state of its own, such as a take's frame.
TEST(FocusRing, LeavesAnAreaThatHoldsTheKeyboardWithoutBeingAStopOfTabsUnringed) {
    ZVKeyboardFocusCue cue;
    cue.install();
    auto* area = sized(80, 30, new View);
    auto* button = sized(60, 30, new Button);
    ViewHost host(box(row({.spacing = 20}, {button, area})));
    observe(&host, [&] { setEnvironment(&host, &Environment::zvFocusRing, ZVFocusRing{kRed, 2, -3, cue.visible()}); });
    const auto ringShows = [&](QWidget* view, int x) { return host.colorAt(view, {x, -3}) == kRed.hex; };

    button->setFocus();
    QTest::keyClick(host.windowHandle(), Qt::Key_Tab);
    ASSERT_TRUE(ringShows(button, 30));
    area->setFocus(Qt::OtherFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), area);
    EXPECT_FALSE(ringShows(area, 40));
    EXPECT_FALSE(ringShows(button, 30));
}

TEST(Button, ActsOncePerCompletedClickAndMayBeDeletedByIt) {
    int clicks = 0;
    const QPointer button = sized(60, 30, new Button([&] { ++clicks; }));
    ViewHost host(button);
    Pointer pointer;
    pointer.moveTo(button).dragBy(0, 30);
    EXPECT_EQ(clicks, 0);
    pointer.click(button).wait(50).click();
    QTest::keyClick(button, Qt::Key_Space);
    QAccessible::queryAccessibleInterface(button)->actionInterface()->doAction(
        QAccessibleActionInterface::pressAction());
    EXPECT_EQ(clicks, 4);

    button->setAction([&] { delete button; });
    pointer.click();
    EXPECT_TRUE(button.isNull());
}

TEST(HoldButton, EveryPressIsReleasedExactlyOnce) {
    const std::pair<const char*, std::function<void(QWidget*, Pointer&)>> endings[] = {
        {"released outside", [](QWidget*, Pointer& pointer) { pointer.moveBy(0, 30).release(); }},
        {"hidden", [](QWidget* button, Pointer&) { button->hide(); }},
        {"disabled", [](QWidget* button, Pointer&) { button->setEnabled(false); }},
        {"deleted", [](QWidget* button, Pointer&) { delete button; }},
        {"another window", [](QWidget*, Pointer&) { const ViewHost other(new Label("other")); }},
    };
    for (const auto& [what, end] : endings) {
        std::string log;
        auto* button = sized(30, 30, new HoldButton);
        QObject::connect(button, &HoldButton::pressed, [&] { log += 'v'; });
        QObject::connect(button, &HoldButton::released, [&] { log += '^'; });
        ViewHost host(button);
        Pointer pointer;
        end(button, pointer.moveTo(button).press().moveBy(2, 2));
        EXPECT_EQ(log, "v^") << what;
        pointer.release();
        EXPECT_EQ(log, "v^") << what;
    }
}

TEST(Pointer, AWindowShownUnderTheRestingPointerSeesItComeIn) {
    for (int window = 1; window <= 2; ++window) {
        auto* label = sized(60, 30, new Label("here"));
        ViewHost host(label);
        Pointer().moveTo(label);
        EXPECT_TRUE(label->underMouse()) << "window " << window;
    }
}

TEST(ScrollCatcher, KeepsTheWheelFromTheListAroundIt) {
    double amount = 0;
    auto* control = sized(40, 40, new View);
    zvOnScroll(control, [&](double delta) { amount += delta; });
    QScrollArea* list = scrolling(box(column({}, {control, space(500)})));
    ViewHost host(list, QSize(200, 100));

    Pointer().moveTo(control).wheel(-1);
    EXPECT_EQ(amount, -8);
    EXPECT_EQ(list->verticalScrollBar()->value(), 0);
    Pointer().moveTo(list, QPoint(120, 70)).wheel(-1);
    EXPECT_GT(list->verticalScrollBar()->value(), 0);
}

TEST(Popover, FollowsItsFlagAndClearsItWhenDismissed) {
    Observable<bool> open{false};
    auto* anchor = new Label("anchor");
    ViewHost host(anchor);
    Popover::attach(anchor, bindTo(open), [] { return sized(120, 60, new View); });
    const auto reopened = [&] {
        open = true;
        settleViews();
        return anchor->findChild<Popover*>();
    };

    ASSERT_NE(reopened(), nullptr);
    EXPECT_GE(reopened()->y(), anchor->mapToGlobal(QPoint(0, anchor->height())).y());
    QTest::keyClick(reopened(), Qt::Key_Escape);
    EXPECT_FALSE(open());
    settleViews();
    ASSERT_NE(reopened(), nullptr);
    open = false;
    settleViews();
    EXPECT_EQ(anchor->findChild<Popover*>(), nullptr);
}

} // namespace
} // namespace zv
