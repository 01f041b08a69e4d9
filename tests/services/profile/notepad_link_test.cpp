#include "services/profile/notepad/notepad_link.h"

#include "services/profile/notepad/notepad_doc.h"
#include "support/profile/profile_fixture.h"

namespace zv {
namespace {

namespace Doc = ZVNotepadDoc;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::Key;

constexpr double kDelay = 2;
const QString kVerse = "T 1 1 1 0 Verse\nI 1 1 0 72\n";
const QByteArray kImage = "the bytes of an image";
const QString kImageSha = ZVSealFormat::sha(kImage);
const QString kImageLine = "B 1 9 1 " + kImageSha + " 4 3 21 image/png\n";
const QString kUnsealedAddress = "notepad.doc/" + Doc::id("song");

/// An application that keeps notepads, and reports every write to them as a change.
struct NotepadApp {
    NotepadApp(test::ProfileDevice& device, const std::shared_ptr<ZVSealKeyStore>& keys)
        : device(device),
          settings(*device.sync, {}, kDelay, device.clock, device.log),
          link(settings, host(), keys, kDelay, device.clock) {}

    ZVNotepadProfileLink::Host host() {
        const ZVNotepadProfileLink::Host::Images files{
            .has = [this](const QString& sha) { return images.contains(sha); },
            .read =
                [this](const QString& sha) { return images.contains(sha) ? std::optional(images[sha]) : std::nullopt; },
            .store = [this](const auto& ref, const QByteArray& bytes) { return images.emplace(ref.sha, bytes).second; },
            .allowed = [this] { return transfersAllowed; },
        };
        return {
            .keys = [this] { return song.isEmpty() ? QStringList() : QStringList{"song"}; },
            .read = [this](const QString&) { return song; },
            .store = [this](const QString&, const QByteArray& document) { edit(document); },
            .images = files,
        };
    }

    void edit(const QString& text) {
        song = text;
        link.localChanged("song", song);
    }

    /// What one pass queues, the next sends; and images follow their records.
    void settle() {
        if (!settings.active()) test::await(settings.activate(false));
        link.flush();
        for (int pass = 0; pass < 3; ++pass) device.syncNow();
    }

    test::ProfileDevice& device;
    QString song;
    std::map<QString, QByteArray> images;
    bool transfersAllowed = true;
    ZVProfileSettingsLink settings;
    ZVNotepadProfileLink link;
};

class NotepadLink : public test::ProfileFixture {
protected:
    NotepadApp& app(const std::shared_ptr<ZVSealKeyStore>& ownKeys = nullptr) {
        return apps.emplace_back(annasDevice(), ownKeys ? ownKeys : keys);
    }

    NotepadApp& appWithImage() {
        NotepadApp& made = app();
        made.images[kImageSha] = kImage;
        made.edit(kVerse + kImageLine);
        return made;
    }

    ZVSealKey key() { return *ZVSealKey::fromRaw(keys->read(anna).value()); }
    QString sealedAddress() { return "notepad.doc/" + key().recordID("song"); }
    QString sealedImageSha() { return ZVSealFormat::sha(key().sealBlob(kImage, kImageSha)); }

    std::shared_ptr<ZVMemorySealKeyStore> keys = std::make_shared<ZVMemorySealKeyStore>();
    std::list<NotepadApp> apps;
};

TEST_F(NotepadLink, ShowsTheServiceOnlySealedBytesAndWaitsForTheKey) {
    if (!start()) return;
    NotepadApp& first = appWithImage();
    first.settle();
    EXPECT_THAT(profile->payloads(anna), ElementsAre(Key(sealedAddress())));
    EXPECT_THAT(profile->blobs(anna), ElementsAre(Key(sealedImageSha())));

    const auto lateKeys = std::make_shared<ZVMemorySealKeyStore>();
    NotepadApp& second = app(lateKeys);
    second.edit("T 2 1 1 0 Chorus\n");
    second.settle();
    EXPECT_TRUE(second.device.sync->waitingForKey());
    EXPECT_EQ(lateKeys->read(anna), std::nullopt) << "a second key would split the account";

    lateKeys->set(anna, keys->read(anna));
    second.settle();
    first.settle();
    EXPECT_FALSE(second.device.sync->waitingForKey());
    EXPECT_EQ(Doc::parse(first.song).tabs.size(), 2U);
    EXPECT_EQ(second.song, first.song);
    EXPECT_EQ(second.images, first.images);

    for (const standin::Request& request : service->server.requests("/v1/profile")) {
        const QByteArray payload = QByteArray::fromBase64(request.text("payload").toUtf8());
        if (request.method == "PUT") EXPECT_TRUE(payload.startsWith("VTE1") || request.body.startsWith("VTB1"));
        const QByteArray seen = request.path.toUtf8() + request.body + payload;
        for (const QString& secret : QStringList{"Verse", "Chorus", Doc::id("song"), kImageSha, kImage})
            EXPECT_FALSE(seen.contains(secret.toUtf8())) << secret.toStdString();
    }
}

TEST_F(NotepadLink, ConvergesAfterOfflineEditsOnTwoDevices) {
    if (!start()) return;
    NotepadApp& first = app();
    NotepadApp& second = app();
    first.edit(kVerse);
    first.settle();
    second.settle();

    const std::int64_t revision = profile->items(anna).at(sealedAddress()).rev;
    service->takeDown(Service::kApi);
    first.edit(first.song + "I 1 2 1 105\nT 1 2 1 0 Intro\n");
    second.edit(second.song + "I 1 3 1 111\nX 1 1\nT 2 1 1 0 Chorus\n");
    clock.advance(kDelay);
    for (NotepadApp& each : apps) {
        each.device.syncNow();
        EXPECT_EQ(each.device.store->pendingCount(), 1);
    }
    service->bringUp(Service::kApi);
    for (NotepadApp* each : {&first, &second, &first, &second}) each->settle();

    const QByteArray everything = "T 1 2 1 0 Intro\nI 1 1 0 72\nI 1 2 1 105\nI 1 3 1 111\nX 1 1\nT 2 1 1 0 Chorus\n";
    for (const NotepadApp& each : apps) EXPECT_TRUE(Doc::covers(each.song.toUtf8(), everything));
    EXPECT_EQ(profile->items(anna).at(sealedAddress()).rev, revision + 2) << "one write for each edit, and no echo";
}

TEST_F(NotepadLink, MovesUnsealedDataUnderTheSealAndKeepsItUntilThatHasWorked) {
    if (!start()) return;
    keys->setSyncAllowed(false);
    NotepadApp& device = appWithImage();
    device.settle();
    EXPECT_THAT(profile->payloads(anna), ElementsAre(Key(kUnsealedAddress)));
    EXPECT_THAT(profile->blobs(anna), ElementsAre(Key(kImageSha)));
    EXPECT_EQ(lines.filter("без сквозного шифра").size(), 1);

    keys->setSyncAllowed(true);
    profile->setLimits({.blobBytes = kImage.size()});
    device.settle();
    EXPECT_THAT(profile->payloads(anna), ElementsAre(Key(sealedAddress())));
    EXPECT_THAT(profile->blobs(anna), ElementsAre(Key(kImageSha))) << "the service's only copy";
    EXPECT_EQ(device.device.sync->tooLargeCount(), 1);

    profile->setLimits({});
    test::ProfileDevice& computer = device.device;
    apps.clear();
    computer.restart();
    NotepadApp& restarted = apps.emplace_back(computer, keys);
    restarted.images[kImageSha] = kImage;
    restarted.settle();
    EXPECT_THAT(profile->blobs(anna), ElementsAre(Key(sealedImageSha())));
}

TEST_F(NotepadLink, KeepsAnUnsealedRecordWhoseReplacementCannotBeWritten) {
    if (!start()) return;
    NotepadApp& device = app();
    device.settle();
    ZVProfileStore& store = *device.device.store;
    // One that was never uploaded would be gone from memory even though the write fails.
    const ZVProfileRecord unsealed{.kind = Doc::kind, .id = Doc::id("song"), .payload = *Doc::payload(kVerse, "song")};
    std::filesystem::remove(store.url());
    std::filesystem::create_directory(store.url());
    store.adoptRemote(unsealed);
    device.link.reconcile();
    EXPECT_THAT(device.device.payloads(), ElementsAre(Key(kUnsealedAddress)));
    EXPECT_EQ(device.song, unsealed.payload);

    std::filesystem::remove(store.url());
    device.link.reconcile();
    EXPECT_THAT(device.device.payloads(), ElementsAre(Key(sealedAddress())));
}

TEST_F(NotepadLink, SealsARecordAgainOnceItsImageIsAtHand) {
    if (!start()) return;
    NotepadApp& first = app();
    first.edit(kVerse + kImageLine);
    first.settle();
    first.images[kImageSha] = kImage;
    first.settle();

    NotepadApp& second = app();
    profile->setBlob(anna, sealedImageSha(), "forged");
    second.settle();
    EXPECT_THAT(second.images, IsEmpty());
    profile->setBlob(anna, sealedImageSha(), std::nullopt);
    first.settle();
    second.settle();
    EXPECT_EQ(second.images, first.images);
}

TEST_F(NotepadLink, DeletesUnusedImagesEvenWhenAnotherDeviceWasFirst) {
    if (!start()) return;
    for (const bool sealed : {false, true}) {
        keys->setSyncAllowed(sealed);
        NotepadApp& first = app();
        NotepadApp& second = app();
        const QString element = sealed ? "21" : "20";
        first.settle();
        first.images[kImageSha] = kImage;
        first.edit(first.song + kVerse + "B 1 " + element + " 1 " + kImageSha + " 4 3 21 image/png\n");
        first.settle();
        second.transfersAllowed = false;
        second.settle();
        EXPECT_THAT(second.images, IsEmpty());
        second.transfersAllowed = true;
        second.settle();
        EXPECT_EQ(second.images, first.images);

        first.edit(first.song + "X 1 " + element + '\n');
        first.settle();
        EXPECT_THAT(profile->blobs(anna), IsEmpty());
        second.settle();
        EXPECT_EQ(second.device.sync->state(), ZVProfileSyncState{});
    }
    EXPECT_EQ(lines.count("DELETE /profile/blobs → 404"), 2);
}

} // namespace
} // namespace zv
