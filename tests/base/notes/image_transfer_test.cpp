#include "base/notes/note_image_link.h"

#include "base/log/app_log.h"
#include "base/notes/image_prep.h"

#include "base/notes/pictures.h"
#include "base/notes/queue_channel.h"
#include "os/files.h"
#include "runtime/resources.h"
#include "support/basics/temp_folder.h"
#include "support/qt/spin.h"

#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace zv {
namespace {

namespace fs = std::filesystem;
using Role = ZVNoteImages::Role;
using Flight = ZVImageFlight::Kind;
using Transfer = ZVTransferState::Kind;

constexpr double kTick = 1.0 / 64;

struct Side {
    Side(Role role, const fs::path& folder, const double& now)
        : dir(folder),
          images(std::make_shared<ZVNoteImages>(role, fromPath(folder), ZVNoteImages::chunkSize,
                                                ZVNoteImages::defaultByteQuota, ZVNoteImages::defaultCountQuota,
                                                [&now] { return now; })) {
        images->setLog([this](const QString& line) { journal << line; });
    }

    fs::path dir;
    QStringList journal;
    std::shared_ptr<ZVNoteImages> images;
    test::QueueChannel channel;
    ZVNoteImageLink link{images, &channel};
};

/// The producer sends a picture of three chunks to the artist.
class ImageTransfer : public testing::Test {
protected:
    /// Runs both sides at the session's fast tick.
    void run(double seconds, const std::function<bool()>& until = [] { return false; }) {
        for (const double end = now + seconds; now < end && !until(); now += kTick) {
            step(producer, artist);
            step(artist, producer);
        }
    }

    void step(Side& from, Side& to) {
        from.link.update(recording, grade, up);
        from.link.tick();
        for (QString line : std::exchange(from.channel.waiting, {})) {
            const QStringList words = line.split(' ');
            const bool hasOffset = words[0] == "blob.ack" || words[0] == "blob.chunk";
            wire << words[0].mid(5) +
                        (hasOffset ? ':' + QString::number(words[2].toInt() / ZVNoteImages::chunkSize) : QString());
            if (words[0] == "blob.chunk") chunkTimes.push_back(now);
            tamper(line);
            to.channel.onBlobLine(line);
        }
    }

    /// What has crossed since the last call, with offsets counted in chunks.
    QString crossed() { return std::exchange(wire, {}).join(' '); }

    void runUntilFirstChunkArrived() {
        run(60, [&] { return !chunkTimes.empty(); });
        EXPECT_EQ(crossed(), "prev offer ack:0 chunk:0 ack:1");
    }

    void expectDelivered() {
        EXPECT_EQ(producer.images->transfer(id).kind, Transfer::delivered);
        EXPECT_EQ(artist.images->image(id), ZVImageState::ready(fromPath(artistFile(".jpg")), 220, 220));
        EXPECT_EQ(artist.images->bytes(id), producer.images->bytes(id));
        EXPECT_FALSE(producer.link.wantsFastTick() || artist.link.wantsFastTick());
    }

    [[nodiscard]] fs::path artistFile(const char* extension) const { return artist.dir / toPath(id + extension); }

    const test::TempFolder tmp;
    double now = 1000;
    Side producer{Role::producer, tmp / "producer", now};
    Side artist{Role::artist, tmp / "artist", now};
    const QByteArray picture = test::encoded(test::noise(220), "png");
    const QString id = producer.images->send(picture, true).id;

    bool recording = false;
    std::optional<ZVLinkGrade> grade = ZVLinkGrade::good;
    bool up = true;
    std::function<void(QString&)> tamper = [](QString&) {};
    QStringList wire;
    std::vector<double> chunkTimes;
};

TEST_F(ImageTransfer, CrossesInChunksPacedByTheGrade) {
    runUntilFirstChunkArrived();
    EXPECT_EQ(artist.images->preview(id), producer.images->preview(id));
    EXPECT_EQ(artist.images->flight(id)->done, ZVNoteImages::chunkSize);
    EXPECT_EQ(artist.images->image(id), ZVImageState::loading(producer.images->transfer(id).percent));
    grade = ZVLinkGrade::fair;
    run(2);

    ASSERT_EQ(crossed(), "chunk:1 ack:2 chunk:2 done");
    EXPECT_NEAR(chunkTimes[1] - chunkTimes[0], 21926 / 64000.0, kTick);
    EXPECT_NEAR(chunkTimes[2] - chunkTimes[1], 21930 / 32000.0, kTick);
    expectDelivered();
    EXPECT_EQ(producer.images->flight(id), ZVImageFlight{Flight::delivered});
    run(2);
    EXPECT_FALSE(producer.images->flight(id));
}

TEST_F(ImageTransfer, NothingLeavesWhileRecordingOrOnAPoorLink) {
    producer.channel.capacity = 0;
    run(1);
    producer.channel.capacity = ZVBlobLine::queue;
    recording = true;
    run(2);
    EXPECT_EQ(crossed(), "") << "not even the lines that were held back";

    recording = false;
    runUntilFirstChunkArrived();
    for (const auto bad : {std::optional(ZVLinkGrade::poor), std::optional<ZVLinkGrade>()}) {
        grade = bad;
        run(5);
    }
    EXPECT_EQ(crossed(), "");
    grade = ZVLinkGrade::good;
    run(2);
    expectDelivered();
    EXPECT_TRUE(producer.journal.last().endsWith("(из них пауза 12.0 с, досылок 0)"))
        << qPrintable(producer.journal.last());
}

TEST_F(ImageTransfer, ResumesAfterACutAndAfterACancel) {
    runUntilFirstChunkArrived();
    up = false;
    run(1);
    EXPECT_TRUE(artist.images->flight(id)->waiting);
    up = true;
    run(kTick / 2);
    EXPECT_EQ(crossed(), "prev offer ack:1");

    producer.images->cancel(id);
    run(20);
    EXPECT_EQ(crossed(), "prev cancel");
    EXPECT_EQ(artist.images->flight(id), ZVImageFlight{Flight::receivingStopped});
    EXPECT_FALSE(artist.link.wantsFastTick());

    producer.images->retry(id);
    run(2);
    EXPECT_EQ(crossed(), "prev offer ack:1 chunk:1 ack:2 chunk:2 done");
    expectDelivered();
}

TEST_F(ImageTransfer, RepeatsALostOfferChunkOrAnswer) {
    QStringList toLose{"offer", "chunk:1", "done"};
    tamper = [&](QString& line) {
        if (toLose.removeOne(wire.last())) line.clear();
    };
    run(7.9);
    EXPECT_EQ(crossed(), "prev offer");
    run(30);
    EXPECT_EQ(crossed(), "prev offer ack:0 chunk:0 ack:1 chunk:1 chunk:1 ack:2 chunk:2 done chunk:2 done");
    expectDelivered();
}

TEST_F(ImageTransfer, ALateAnswerToARepeatedOfferDoesNotRewind) {
    tamper = [&](QString& line) {
        if (wire.size() == 3) line.clear();
    };
    run(60, [&] { return !chunkTimes.empty(); });
    crossed();
    tamper = [](QString&) {};
    producer.images->receive("blob.ack " + id + " 0");
    run(2);
    EXPECT_EQ(crossed(), "chunk:1 ack:2 chunk:2 done");
}

TEST_F(ImageTransfer, EndsInAnErrorWhenCorruptTwiceAndCanBeAskedForAgain) {
    tamper = [&](QString& line) {
        if (wire.last() == "chunk:1") line.replace(1000, 8, "AAAAAAAA");
    };
    run(30);
    EXPECT_EQ(crossed(),
              "prev offer ack:0 chunk:0 ack:1 chunk:1 ack:2 chunk:2 ack:0 chunk:0 ack:1 chunk:1 ack:2 chunk:2 err");
    EXPECT_EQ(artist.images->image(id), ZVImageState::failed("checksum"));
    EXPECT_EQ(producer.images->transfer(id).kind, Transfer::failed);

    tamper = [](QString&) {};
    artist.images->retry(id);
    run(2);
    expectDelivered();
}

/// Offers and sends `body` to the artist as a producer of its own making would, under the id written as given.
QString sendAsHostileProducer(ZVNoteImages& artist, const QByteArray& body, const QString& mime, const QString& id) {
    artist.receive(QString("blob.offer %1 %1 %2 %3 300 200").arg(id).arg(body.size()).arg(mime));
    for (qsizetype at = 0; at < body.size(); at += ZVNoteImages::chunkSize) {
        const QByteArray chunk = body.mid(at, ZVNoteImages::chunkSize).toBase64();
        artist.receive(QString("blob.chunk %1 %2 %3").arg(id).arg(at).arg(QString::fromLatin1(chunk)));
    }
    return id.toLower();
}

TEST_F(ImageTransfer, TakesOnlyAPngOrJpegOfTheTypeItsOfferNamesAndWithinTheLongestSide) {
    const QByteArray gif = QByteArray::fromBase64("R0lGODlhAQABAIAAAP///wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw==");
    const QByteArray svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="300" height="200">)"
                           R"(<rect width="300" height="200" fill="red"/></svg>)";
    const auto blank = [](int width, int height) {
        QImage image(width, height, QImage::Format_Mono);
        image.fill(0);
        return test::encoded(image, "png");
    };
    const std::pair<QByteArray, const char*> refused[] = {
        {svg, kPngMime},
        {gif, kPngMime},
        {test::encoded(test::noise(8), "xpm"), kJpegMime},
        {test::encoded(test::noise(8), "bmp"), kPngMime},
        {test::encoded(test::noise(8), "pbm"), kPngMime},
        {test::encoded(test::noise(8), "jpeg"), kPngMime},
        {blank(6000, 6000), kPngMime},
        // Fewer pixels than the largest square, yet one side beyond it.
        {blank(10000, 600), kPngMime},
        {blank(600, ZVImagePrep::maxSide + 1), kPngMime},
    };
    for (const auto& [body, mime] : refused) {
        const QString hostile = sendAsHostileProducer(*artist.images, body, mime, ZVImagePrep::sha(body));
        EXPECT_EQ(artist.images->image(hostile), ZVImageState::failed("Not a PNG or JPEG image that can be shown"))
            << body.left(16).toStdString() << " as " << mime;
        for (const char* extension : {".png", ".jpg", ".part"})
            EXPECT_FALSE(fs::exists(artist.dir / toPath(hostile + extension))) << extension;
    }
    EXPECT_EQ(artist.images->image(sendAsHostileProducer(*artist.images, *producer.images->bytes(id), kJpegMime, id)),
              ZVImageState::ready(fromPath(artistFile(".jpg")), 300, 200));
}

TEST_F(ImageTransfer, AColourProfileNamedByTheProducerKeepsToItsLineInTheLog) {
    // A pixel whose colour profile, named "x\n[00:00:00.000] FORGED\x1b[2J", is noise: the decoder's warning names it.
    const QByteArray forged = QByteArray::fromBase64(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAAyGlDQ1B4ClswMDowMDowMC4wMDBdIEZPUkdFRBtbMkoAAHicAaAAX/8AAACgpU3K"
        "GCUwux1tEyze1iN7LtkeP3IfyxlxF0SU1kk8nVw0YL4xIB5p/tqg7ui5mX9cfCmZ/a/lkyU81lSvTfrXFCegrrP+6SMvivIhH57kkcWxC+y1Vjv8"
        "Hm+TQn7LyP4pVeXNjkbcjtS3wnZNKlpNdncG+F2GkAJK1r2jQBvpyMvMyTX2zR9hImrhUziuGjQATTO6DSRqwEyBsbryhqRNtnN5B5YAAAAMSURB"
        "VHicY2BgYAAAAAQAAfYXOFUAAAAASUVORK5CYII=");
    ZVAppLog::takeToolkitMessages();
    testing::internal::CaptureStderr();
    sendAsHostileProducer(*artist.images, forged, kPngMime, ZVImagePrep::sha(forged));
    const std::string logged = testing::internal::GetCapturedStderr();
    qInstallMessageHandler(nullptr);

    // Only the name is looked for: the words around it are the decoder's, and may change with its version.
    EXPECT_THAT(logged, testing::HasSubstr(R"(x\n[00:00:00.000] FORGED\x1b[2J)"));
    EXPECT_THAT(logged, testing::Not(testing::HasSubstr("\n[00:00:00.000] FORGED")));
    EXPECT_THAT(logged, testing::Not(testing::HasSubstr("\x1b")));
}

TEST_F(ImageTransfer, AnIdInUpperCaseIsTheSameImageAsInLowerCase) {
    const QByteArray prepared = *producer.images->bytes(id);
    sendAsHostileProducer(*artist.images, prepared, kJpegMime, id.toUpper());
    sendAsHostileProducer(*artist.images, prepared, kJpegMime, id);
    EXPECT_EQ(artist.images->image(id).kind, ZVImageState::Kind::ready);
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(artist.dir)) files.push_back(entry.path().filename());
    std::ranges::sort(files);
    EXPECT_EQ(files, (std::vector<std::string>{toPath(id + ".jpg"), toPath(id + ".json")}));
}

TEST_F(ImageTransfer, AnImageThatCannotBeSavedIsNotReportedDelivered) {
    for (const char* blocked : {".json", ".part", ".jpg"}) {
        fs::create_directory(artistFile(blocked));
        run(2);
        EXPECT_EQ(wire.last(), "err") << blocked;
        EXPECT_EQ(artist.images->image(id), ZVImageState::failed("Couldn't save the image")) << blocked;
        fs::remove(artistFile(blocked));
        producer.images->retry(id);
    }
    run(2);
    expectDelivered();
}

TEST_F(ImageTransfer, AnOfferOfAStoredImageRestoresItsDescription) {
    ASSERT_FALSE(os::writeFileAtomically(artistFile(".jpg"), producer.images->bytes(id)->toStdString()));
    fs::create_directory(artistFile(".json"));
    run(1);
    EXPECT_EQ(crossed(), "prev offer err");

    fs::remove(artistFile(".json"));
    producer.images->retry(id);
    run(1);
    EXPECT_EQ(crossed(), "prev offer done");
    expectDelivered();
}

TEST_F(ImageTransfer, AVanishedFileFailsTheImageUntilARetryWritesItBack) {
    fs::remove_all(producer.dir);
    run(1);
    EXPECT_EQ(producer.journal.last(), "note-img: файл пропал " + id.left(8));
    producer.images->retry(id);
    run(2);
    expectDelivered();
}

TEST_F(ImageTransfer, TheArtistsFilesArePrivateAndGoWithTheSession) {
    const QString own = artist.images->send(test::encoded(test::noise(20), "png"), false).id;
    runUntilFirstChunkArrived();
    EXPECT_EQ(artist.images->transfer(own).kind, Transfer::local);
    EXPECT_EQ(fs::status(artist.dir).permissions(), fs::perms(0700));
    std::vector<fs::perms> modes;
    for (const auto& entry : fs::directory_iterator(artist.dir)) modes.push_back(entry.status().permissions());
    EXPECT_EQ(modes, std::vector(4, fs::perms(0600)));

    TaskScope scope;
    std::optional<ZVImageHandle> late;
    scope.startNow([&]() -> Task<> { late = co_await artist.images->sendAsync(picture, true); });
    fs::create_directory_symlink(producer.dir, artist.dir / "link");
    artist.link.endSession();
    producer.link.endSession();
    ASSERT_TRUE(test::spinUntil([&] { return scope.isIdle(); }));
    EXPECT_FALSE(late);
    EXPECT_TRUE(fs::is_empty(artist.dir));
    EXPECT_TRUE(producer.images->has(id));
    EXPECT_EQ(test::await(artist.images->sendAsync(picture, true)).id, id);
}

TEST_F(ImageTransfer, NeverUsesAFolderThatSomeoneElsePlanted) {
    const fs::path victim = tmp / "victim";
    ASSERT_FALSE(os::writeFileAtomically(victim / "song.wav", "take"));
    const auto expectUntouched = [&] {
        EXPECT_THROW(artist.images->send(picture, true), std::runtime_error);
        producer.images->retry(id);
        run(1);
        EXPECT_EQ(crossed(), "prev offer err");
        artist.link.endSession();
        EXPECT_EQ(std::distance(fs::directory_iterator(artist.dir), {}), 1);
        EXPECT_TRUE(fs::exists(artist.dir / "song.wav"));
    };
    fs::remove(artist.dir);
    fs::create_directory_symlink(victim, artist.dir);
    expectUntouched();

    fs::remove(artist.dir);
    fs::rename(victim, artist.dir);
    // Only root can give a folder away.
    if (::chown(artist.dir.c_str(), ::geteuid() + 1, -1) == 0) expectUntouched();
}

TEST_F(ImageTransfer, TheLinkKeepsTheNewestRefusedLinesAndPassesDawLinesOn) {
    QStringList dawLines;
    artist.link.onDawLine = [&](const QString& line) { dawLines << line; };
    for (const char* line : {"blob.daw", "blob.dawn", "blob.daw playing -"}) artist.channel.onBlobLine(line);
    EXPECT_EQ(dawLines, (QStringList{"blob.daw", "blob.daw playing -"}));

    const auto idOf = [](int number) { return QString::number(number).rightJustified(64, '0'); };
    for (int number = 1; number <= 30; ++number)
        artist.channel.onBlobLine(QString("blob.offer %1 %1 9 image/png 1 1").arg(idOf(number)));
    EXPECT_EQ(artist.link.tick(), 4);
    artist.channel.capacity = 100;
    EXPECT_EQ(artist.link.tick(), 16);
    EXPECT_EQ(artist.channel.waiting[4], "blob.ack " + idOf(15) + " 0");
}

} // namespace
} // namespace zv
