#include "base/notes/image_prep.h"

#include "base/notes/pictures.h"
#include "support/qt/spin.h"
#include "support/system/child_process.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

/// A picture from an independent encoder.
QByteArray magick(const char* arguments) {
    test::Command command{"convert"};
    for (const QString& word : QString(arguments).split(' ')) command.push_back(word.toStdString());
    return QByteArray::fromStdString(test::mustRun(command));
}

/// With the EXIF tag that says "turn by 90 degrees clockwise to view".
QByteArray turnedByTag(QByteArray jpeg) {
    return jpeg.insert(
        2, QByteArray::fromHex("ffe1 0022 457869660000 4d4d002a00000008 0001 0112 0003 00000001 00060000 00000000"));
}

std::optional<ZVImageError::Kind> refusalOf(const QByteArray& source) {
    try {
        std::ignore = ZVImagePrep::prepare(source);
        return std::nullopt;
    } catch (const ZVImageError& error) {
        return error.kind;
    }
}

TEST(ImagePrep, ScalesAPhotographDownAndTurnsItUpright) {
    const QByteArray photo = magick("-size 40x30 gradient:red-blue -scale 4000x3000 -set comment by-nika jpg:-");
    const ZVPreparedImage level = ZVImagePrep::prepare(photo);
    EXPECT_EQ(level.mime, "image/jpeg");
    EXPECT_EQ(QImage::fromData(level.data).size(), QSize(2560, 1920));

    const ZVPreparedImage turned = ZVImagePrep::prepare(turnedByTag(photo));
    EXPECT_EQ(QSize(turned.width, turned.height), QSize(1920, 2560));
    EXPECT_GT(qRed(QImage::fromData(turned.data).pixel(1919, 1280)), 200) << "the top is now on the right";
    EXPECT_TRUE(photo.contains("by-nika"));
    EXPECT_FALSE(turned.data.contains("by-nika") || turned.data.contains("Exif"));

    const auto preview = ZVImagePrep::preview(level.data);
    ASSERT_TRUE(preview);
    EXPECT_TRUE(ZVImagePrep::isPreview(*preview));
    EXPECT_EQ(QImage::fromData(*preview).size(), QSize(32, 24));
}

TEST(ImagePrep, KeepsPngOnlyForTransparencyOrWhereItIsSmaller) {
    QImage speckled = test::noise(100, QImage::Format_ARGB32);
    EXPECT_EQ(ZVImagePrep::prepare(test::encoded(speckled, "png")).mime, "image/jpeg");
    EXPECT_EQ(ZVImagePrep::prepare(magick("-size 500x500 xc:red png32:-")).mime, "image/png");
    EXPECT_EQ(ZVImagePrep::prepare(magick("-size 3000x10 xc:red png24:-")).mime, "image/jpeg");

    speckled.setPixel(99, 99, 0);
    const ZVPreparedImage kept = ZVImagePrep::prepare(test::encoded(speckled, "png"));
    EXPECT_EQ(kept.mime, "image/png");
    EXPECT_EQ(QImage::fromData(kept.data), speckled);

    const QByteArray clear = magick("-size 3000x1 xc:none png32:-");
    EXPECT_EQ(ZVImagePrep::prepare(clear).width, 2560);
    EXPECT_EQ(QImage::fromData(*ZVImagePrep::preview(clear)).pixel(0, 0), qRgb(255, 255, 255));
}

TEST(ImagePrep, TheIdDependsOnThePixelsAlone) {
    QImage image = test::noise(40, QImage::Format_ARGB32);
    image.setPixel(0, 0, 0);
    const ZVPreparedImage plain = ZVImagePrep::prepare(test::encoded(image, "png"));
    image.setText("Author", "nika");
    image.setDotsPerMeterX(11811);
    EXPECT_EQ(ZVImagePrep::prepare(test::encoded(image, "png")), plain);
    EXPECT_EQ(plain.id().toStdString(),
              test::runCommand({"sha256sum"}, {}, plain.data.toStdString()).output.substr(0, 64));
}

TEST(ImagePrep, RefusesWhatIsOversizedOrNoPicture) {
    const QByteArray jpeg = test::encoded(test::noise(65), "jpeg");
    const QByteArray png = test::encoded(test::noise(64), "png");
    EXPECT_FALSE(refusalOf(jpeg.leftJustified(10485760, 0)));
    EXPECT_EQ(refusalOf(jpeg.leftJustified(10485761, 0)), ZVImageError::tooLarge);
    for (const QByteArray& bad : QByteArrayList{{},
                                                "lyrics",
                                                png.left(png.size() / 2),
                                                jpeg.left(100),
                                                "<svg xmlns='http://www.w3.org/2000/svg' width='9' height='9'/>"}) {
        EXPECT_EQ(refusalOf(bad), ZVImageError::unsupported) << bad.size();
    }
    EXPECT_FALSE(ZVImagePrep::isPreview(jpeg));
    EXPECT_FALSE(ZVImagePrep::isPreview(png));
}

} // namespace
} // namespace zv
