// What the producer sends of the notepad's images: its lines of offers, chunks, previews and answers, and the bytes
// of an image that it offers whole. The receiver keeps what arrives in a folder, so every input starts from an empty
// one, and the answers to each line are asked for as the session asks for them.

#include "base/notes/image_prep.h"
#include "base/notes/note_images.h"

#include <QDir>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {

using namespace zv;

/// Room for 100 kB in four images, in chunks of a kilobyte, so that the quotas are reached too.
ZVNoteImages freshImages(const QTemporaryDir& folder) {
    QDir(folder.path()).removeRecursively();
    QDir().mkpath(folder.path());
    return {ZVNoteImages::Role::artist, folder.path(), 1024, 100'000, 4, [] { return 1000.0; }};
}

/// The letters A, B and C after a blank stand for three ids, so that lines can name the same image.
QString withIds(QString line) {
    for (const QChar letter : QString("ABC")) line.replace(QString(' ') + letter, ' ' + QString(64, letter.toLower()));
    return line;
}

void readLines(ZVNoteImages& images, const QString& text) {
    images.setGate(false, true);
    for (const QString& line : text.split('\n')) {
        images.receive(withIds(line));
        static_cast<void>(images.pump());
    }
}

/// The bytes offered under their own hash and sent in chunks, as a producer sends an image it has prepared.
void readOfferedImage(ZVNoteImages& images, const QByteArray& bytes) {
    if (bytes.isEmpty()) return;
    images.setGate(false, true);
    const QString id = ZVImagePrep::sha(bytes);
    images.receive(QString("blob.offer %1 %1 %2 image/png 3 2").arg(id).arg(bytes.size()));
    for (qsizetype offset = 0; offset < bytes.size(); offset += 1024) {
        images.receive(QString("blob.chunk %1 %2 %3")
                           .arg(id)
                           .arg(offset)
                           .arg(QString::fromLatin1(bytes.mid(offset, 1024).toBase64())));
        static_cast<void>(images.pump());
    }
    if (images.has(id) && images.bytes(id) != bytes) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const QTemporaryDir folder;
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    {
        ZVNoteImages images = freshImages(folder);
        readLines(images, QString::fromUtf8(input));
    }
    {
        ZVNoteImages images = freshImages(folder);
        readOfferedImage(images, input);
    }
    return 0;
}
