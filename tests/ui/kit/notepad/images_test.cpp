#include "base/notes/image_prep.h"
#include "base/notes/pictures.h"
#include "support/basics/damaged_files.h"
#include "support/qt/manual_clock.h"
#include "support/views/pointer.h"
#include "support/views/view_host.h"
#include "ui/kit/notepad/image_cache.h"
#include "ui/kit/notepad/image_intake.h"
#include "ui/kit/notepad/note_editor.h"
#include "ui/kit/notepad/note_text_view.h"
#include "ui/kit/notepad/zoom_canvas.h"
#include "ui/kit/notepad/zoom_model.h"
#include "ui/kit/notepad/zoom_view.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace zv::test {
namespace {

using LookKind = ZVNoteImageLook::Kind;

constexpr QChar kImage = QChar::ObjectReplacementCharacter;

/// A picture in a note is as wide as the text, so a wide one keeps the note short.
QByteArray widePicture(int width, int height) {
    return encoded(noise(width).copy(0, 0, width, height), "png");
}

/// A tab of the performer's notepad with its image store, whose pictures cross to a producer's store.
class NoteWithImages : public testing::Test {
protected:
    NoteWithImages() {
        editor = new ZVNoteEditor({.text = [this] { return text(); },
                                   .format = [this] { return format(); },
                                   .label = "Notes",
                                   .images = [this] { return std::optional(ZVNoteImageHost{.images = own}); },
                                   .onText = [this](const QString& now) { text = now; },
                                   .onImages = [this](std::vector<QByteArray> images,
                                                      int at) { pasted.emplace_back(std::move(images), at); }},
                                  clock);
    }

    /// Puts an image at `at`, as the notebook does once the image is stored.
    void insert(const ZVImageHandle& image, int at) {
        ZVNoteFormat next = format();
        next.images[at] = {image.id, image.width, image.height, image.bytes, image.mime};
        text = text().left(at) + QChar::ObjectReplacementCharacter + text().mid(at);
        format = next;
        settleViews();
    }

    /// Carries the lines of both stores for `seconds`.
    void carry(double seconds) {
        for (const double end = now + seconds; now < end; now += 1.0 / 64) {
            for (const QString& line : own->pump()) peer->receive(line);
            for (const QString& line : peer->pump()) own->receive(line);
            clock.advance(1.0 / 64);
        }
    }

    [[nodiscard]] ZVNoteImageLook look(const ZVImageHandle& image) const {
        return ZVNoteImageHost{.images = own}.look({image.id, image.width, image.height, image.bytes, image.mime});
    }

    QTemporaryDir dir;
    double now = 1000;
    std::shared_ptr<ZVNoteImages> own = std::make_shared<ZVNoteImages>(
        ZVNoteImages::Role::artist, dir.filePath("own"), 4096, ZVNoteImages::defaultByteQuota,
        ZVNoteImages::defaultCountQuota, [this] { return now; });
    std::shared_ptr<ZVNoteImages> peer = std::make_shared<ZVNoteImages>(
        ZVNoteImages::Role::producer, dir.filePath("peer"), 4096, ZVNoteImages::defaultByteQuota,
        ZVNoteImages::defaultCountQuota, [this] { return now; });
    ManualClock clock;
    Observable<QString> text{"ab"};
    Observable<ZVNoteFormat> format;
    std::vector<std::pair<std::vector<QByteArray>, int>> pasted;
    ZVNoteEditor* editor = nullptr;
};

TEST_F(NoteWithImages, APastedPictureShowsItsUploadThenTheDoubleTickThenItself) {
    ViewHost host(editor, QSize(360, 320));
    NoteTextView& view = *editor->textView();
    view.setFocus();
    view.setTextCursor(view.note().select(1, 1));
    const QByteArray picture = widePicture(400, 120);
    auto* board = new QMimeData;
    board->setData("image/png", picture);
    QApplication::clipboard()->setMimeData(board);
    QTest::keyClick(&view, Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(pasted.size(), 1U);
    EXPECT_EQ(pasted[0].second, 1);
    ASSERT_EQ(pasted[0].first.size(), 1U);
    EXPECT_EQ(text(), "ab") << "a picture was pasted as text";

    own->linkChanged(false); // the picture waits for the link
    const ZVImageHandle image = own->send(pasted[0].first[0], true);
    insert(image, 1);
    const auto expectLook = [&](LookKind kind, bool delivered = false) {
        const ZVNoteImageLook now = look(image);
        EXPECT_EQ(now.kind, kind);
        EXPECT_EQ(now.delivered, delivered);
        return host.picture();
    };
    ASSERT_EQ(look(image), (ZVNoteImageLook{LookKind::upload, false, 0, image.bytes, true}));
    const QImage waiting = host.picture();
    clock.advance(0.2); // the spinner turns
    EXPECT_NE(host.picture(), waiting);

    own->linkChanged(true);
    carry(0.2);
    ASSERT_EQ(look(image).kind, LookKind::upload);
    EXPECT_GT(look(image).done, 0);
    EXPECT_LT(look(image).done, image.bytes);
    const QImage sending = expectLook(LookKind::upload);
    EXPECT_NE(sending, waiting);

    carry(10);
    ASSERT_EQ(peer->image(image.id).kind, ZVImageState::Kind::ready);
    now -= 9; // back to just after the end of the transfer, while the double tick shows
    clock.advance(0.2);
    EXPECT_NE(expectLook(LookKind::plain, true), sending);
    now += 9;
    clock.advance(0.2);
    EXPECT_NE(expectLook(LookKind::plain), sending);
    view.clearFocus(); // and with it the caret's blinking
    EXPECT_EQ(clock.pendingTimers(), 0U) << "a settled note still polls";
}

TEST_F(NoteWithImages, ThePictureThatWasHitIsTheOneSelectedAndDeletedWhenItStandsTwice) {
    const ZVImageHandle image = own->send(widePicture(400, 60), false);
    insert(image, 1);
    insert(image, 3); // "a" picture "b" picture
    ASSERT_EQ(text(), QString("a") + kImage + "b" + kImage);
    ViewHost host(editor, QSize(360, 500));
    NoteTextView& view = *editor->textView();
    const ZVNoteLayoutManager layout(view.note());
    const auto second = layout.imageFrame(3);
    ASSERT_TRUE(second && layout.imageFrame(1));
    ASSERT_GT(second->top(), layout.imageFrame(1)->bottom());

    const QPoint onSecond = (second->center() - QPointF(0, second->height() / 4)).toPoint();
    Pointer().click(view.viewport()).moveTo(view.viewport(), onSecond).click();
    ASSERT_EQ(view.textCursor().selectionStart(), 3);
    ASSERT_EQ(view.textCursor().selectionEnd(), 4);
    EXPECT_EQ(view.selectedImageRect(), second);

    QTest::keyClick(&view, Qt::Key_Delete);
    EXPECT_EQ(text(), QString("a") + kImage + "b");
}

TEST(NoteImageIntake, AnOversizedFileIsReadOnlyUpToItsRefusal) {
    QTemporaryDir dir;
    QFile huge(dir.filePath("huge.png"));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    ASSERT_TRUE(huge.write(encoded(noise(64), "png")));
    ASSERT_TRUE(huge.resize(ZVImagePrep::sourceLimit * 3));
    huge.close();

    const auto read = ZVNoteImageIntake::read(huge.fileName());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->size(), ZVImagePrep::sourceLimit + 1);
    ZVNoteImages images(ZVNoteImages::Role::artist, dir.filePath("images"));
    try {
        static_cast<void>(images.send(*read, true));
        ADD_FAILURE() << "an oversized picture was taken";
    } catch (const ZVImageError& error) {
        EXPECT_EQ(ZVNoteImageStrings().phrase(error), "Картинка больше 10 МБ");
    }
    EXPECT_FALSE(ZVNoteImageIntake::read(dir.filePath("missing.png")));
}

TEST(NoteImageDraw, DecodesAFileOnlyAsTheTypeThatItsNameGivesAndWithinTheLongestSide) {
    QTemporaryDir dir;
    const auto drawn = [&](const QString& name, const QByteArray& body) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(body) == body.size());
        file.close();
        return !ZVNoteImageDraw::bitmap(file.fileName()).isNull();
    };
    // Beyond the longest side, yet within what the image library itself would decode.
    QImage huge(3000, 3000, QImage::Format_Mono);
    huge.fill(0);
    QImage wide(10000, 600, QImage::Format_Mono);
    wide.fill(0);
    EXPECT_FALSE(drawn("svg.png", R"(<svg xmlns="http://www.w3.org/2000/svg" width="300" height="200"/>)"));
    EXPECT_FALSE(drawn("bmp.jpg", encoded(noise(8), "bmp")));
    EXPECT_FALSE(drawn("jpeg.png", encoded(noise(8), "jpeg")));
    EXPECT_FALSE(drawn("huge.png", encoded(huge, "png")));
    EXPECT_FALSE(drawn("wide.png", encoded(wide, "png")));
    EXPECT_TRUE(drawn("fine.png", encoded(noise(8), "png")));
    EXPECT_TRUE(drawn("fine.jpg", encoded(noise(8), "jpeg")));
}

// The notepad draws the file that the image folder stored: whatever stands in its place is drawn as nothing, at
// once, and left there.
TEST(NoteImageDraw, DrawsNothingFromWhateverStandsInTheFilesPlaceAndLeavesItThere) {
    QTemporaryDir dir;
    const QString name = dir.filePath("image.png");
    expectEachReadAsNothing(name.toStdString(), [&] { return ZVNoteImageDraw::bitmap(name).isNull(); });
}

TEST(NoteZoomModel, ZoomsInStepsTogglesOnDoubleClickAndKeepsAFitWhenTheViewportChanges) {
    ZVNoteZoomModel model({2000, 1000});
    model.setViewport({800, 600});
    EXPECT_EQ(model.state(), (ZVNoteZoomState{0.4, {0, 100}, true}));
    model.zoomIn();
    EXPECT_EQ(model.state(), (ZVNoteZoomState{0.5, {-100, 50}, false}));
    model.setViewport({1200, 900});
    EXPECT_EQ(model.state(), (ZVNoteZoomState{0.5, {100, 200}, false}));
    model.setViewport({800, 600});
    model.fit();
    model.doubleClick({100, 100});
    EXPECT_EQ(model.state(), (ZVNoteZoomState{1, {-150, 0}, false}));
    model.doubleClick({100, 100});
    EXPECT_EQ(model.state(), (ZVNoteZoomState{0.4, {0, 100}, true}));
    model.setViewport({1200, 900});
    EXPECT_EQ(model.state(), (ZVNoteZoomState{0.6, {0, 150}, true}));
    model.setViewport({0, 900});
    EXPECT_EQ(model.viewport(), QSizeF(1200, 900));

    ZVNoteZoomModel steps({100, 100});
    steps.setViewport({800, 600});
    QList<int> percents;
    for (int step = 0; step < 10; ++step) {
        steps.zoomIn();
        percents << steps.state().percent();
    }
    EXPECT_EQ(percents, (QList<int>{125, 156, 195, 244, 305, 381, 477, 596, 745, 800}));
    EXPECT_EQ(steps.state().scale, ZVNoteZoomMath::maxScale);

    ZVNoteZoomModel wide({8000, 1000});
    wide.setViewport({800, 600});
    wide.drag({-50, 10});
    EXPECT_EQ(wide.state(), (ZVNoteZoomState{0.25, {-50, 175}, true}));
}

TEST(NoteZoomView, ZoomsAroundThePointerPansAndFitsAgain) {
    QTemporaryDir dir;
    const QString path = dir.filePath("photo.png");
    ASSERT_TRUE(noise(800).save(path));
    bool back = false;
    auto* zoom = new ZVNoteZoomView({.path = path, .title = "Photo", .onBack = [&] { back = true; }});
    ViewHost host(zoom, QSize(420, 360));
    auto* canvas = zoom->findChild<ZVNoteZoomCanvas*>();
    ASSERT_TRUE(canvas);
    EXPECT_EQ(canvas->accessibleName(), "Photo");
    const ZVNoteZoomState fitted = zoom->model().state();
    ASSERT_TRUE(fitted.isFit);
    ASSERT_LT(fitted.scale, 1);
    const QImage fittedPicture = host.picture();

    const QPoint at(100, 80);
    Pointer pointer;
    pointer.moveTo(canvas, at).wheel(8);
    const ZVNoteZoomState larger = zoom->model().state();
    ASSERT_GT(larger.scale * 800, canvas->width()) << "the zoomed picture would be centred, not held";
    const QPointF underPointer = (QPointF(at) - larger.origin) / larger.scale;
    pointer.wheel(2);
    const ZVNoteZoomState zoomed = zoom->model().state();
    EXPECT_GT(zoomed.scale, larger.scale);
    EXPECT_FALSE(zoomed.isFit);
    EXPECT_NEAR(zoomed.origin.x() + underPointer.x() * zoomed.scale, at.x(), 1);
    EXPECT_NEAR(zoomed.origin.y() + underPointer.y() * zoomed.scale, at.y(), 1);

    pointer.dragBy(-40, -30);
    EXPECT_EQ(zoom->model().state().scale, zoomed.scale);
    EXPECT_EQ(zoom->model().state().origin, zoomed.origin - QPointF(40, 30));
    EXPECT_NE(host.picture(), fittedPicture);

    pointer.click(findNamed(zoom, "Fit to window"));
    EXPECT_EQ(zoom->model().state(), fitted);
    EXPECT_EQ(host.picture(), fittedPicture);
    QTest::keyClick(canvas, Qt::Key_Escape);
    EXPECT_TRUE(back);
}

} // namespace
} // namespace zv::test
