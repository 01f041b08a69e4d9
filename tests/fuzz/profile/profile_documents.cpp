// What the profile service returns as a record's payload, and what the application opens of it: any bytes as a
// payload that may claim to be sealed, and the same bytes as the document of a record that another computer of the
// account sealed, with any lines as its names of blobs. The opened document is read as a notepad, merged and compared
// as the notepad's link does, and read as a settings object.

#include "services/profile/client/profile_client.h"
#include "services/profile/notepad/notepad_doc.h"
#include "services/profile/seal/profile_seal.h"
#include "services/profile/settings/settings_link.h"
#include "support/basics/temp_folder.h"

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

using namespace zv;

const QString kAccount = "account-1";
const QByteArray kRawKey(ZVSealKey::size, 'k');

/// A notepad read and written again reads as it did, covers itself, and merges with itself into itself; a merge
/// with another keeps all that the local side held.
void readAsNotepad(const QByteArray& document, const QByteArray& other) {
    const QByteArray encoded = ZVNotepadDoc::encode(ZVNotepadDoc::parse(document));
    if (ZVNotepadDoc::encode(ZVNotepadDoc::parse(encoded)) != encoded) std::abort();
    if (!ZVNotepadDoc::covers(document, document)) std::abort();
    if (ZVNotepadDoc::merge(document, document) != encoded) std::abort();
    if (!ZVNotepadDoc::covers(ZVNotepadDoc::merge(document, other), document)) std::abort();
    for (const ZVProfileBlobs::Ref& image : ZVNotepadDoc::images(document)) {
        if (!ZVProfileClient::validSHA(image.sha)) std::abort();
    }
    static_cast<void>(ZVNotepadDoc::hasText(QString::fromUtf8(document)));
}

void readAsSettings(const QByteArray& document) {
    if (const auto settings = ZVProfileSettingsLink::dict(document); settings && !settings->is_object()) std::abort();
    if (!ZVProfileSettingsLink::same(document, document)) std::abort();
}

/// Any lines of two names each, as another computer may have listed its blobs.
ZVSealKey::BlobMap namesOf(const QByteArray& text) {
    ZVSealKey::BlobMap names;
    for (const QByteArray& line : text.split('\n')) {
        const QList<QByteArray> pair = line.split(' ');
        if (pair.size() == 2) names[QString::fromLatin1(pair[0])] = QString::fromLatin1(pair[1]);
    }
    return names;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const qsizetype half = bytes.indexOf('\0');
    const QByteArray document = half < 0 ? bytes : bytes.left(half);
    const QByteArray rest = half < 0 ? QByteArray() : bytes.mid(half + 1);

    const test::TempFolder folder;
    const auto keys = std::make_shared<ZVMemorySealKeyStore>();
    keys->set(kAccount, kRawKey);
    ZVProfileSeal seal(ZVNotepadDoc::kind, keys, folder / "profile.json",
                       [](const QString& line) { static_cast<void>(line.size()); });
    const auto key = seal.load(kAccount);
    if (!key) std::abort();

    // As it came from the service: what does not claim to be sealed passes as it is, and what claims it opens only
    // when this key sealed it.
    const ZVProfileRecord pulled{.kind = ZVNotepadDoc::kind, .id = key->recordID("notes"), .payload = bytes};
    const auto opened = seal.open(pulled);
    if (!ZVSealFormat::isSealedRecord(bytes) && (!opened || opened->wasSealed || opened->record != pulled))
        std::abort();

    // As another computer of the account sealed it.
    const auto sealed = key->sealRecord(pulled.kind, pulled.id, document, namesOf(rest));
    if (!sealed) std::abort();
    const auto unsealed = seal.open({.kind = pulled.kind, .id = pulled.id, .payload = *sealed});
    if (!unsealed || !unsealed->wasSealed || unsealed->record.payload != document) std::abort();
    for (const auto& [sha, sealedSha] : seal.map()) {
        if (!ZVProfileClient::validSHA(sha) || !ZVProfileClient::validSHA(sealedSha)) std::abort();
    }

    readAsNotepad(unsealed->record.payload, rest);
    readAsSettings(unsealed->record.payload);
    return 0;
}
