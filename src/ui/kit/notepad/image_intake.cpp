#include "ui/kit/notepad/image_intake.h"

#include "base/notes/image_prep.h"

#include <QFile>
#include <QFileDialog>
#include <QImageReader>
#include <QMimeData>
#include <QMimeDatabase>
#include <QUrl>

#include <algorithm>

namespace zv::ZVNoteImageIntake {
namespace {

QStringList imageFiles(const QMimeData& board) {
    QStringList paths;
    for (const QUrl& url : board.urls()) {
        if (!url.isLocalFile()) continue;
        const QMimeType type = QMimeDatabase().mimeTypeForFile(url.toLocalFile(), QMimeDatabase::MatchExtension);
        if (type.name().startsWith("image/")) paths << url.toLocalFile();
    }
    return paths;
}

std::vector<QByteArray> readAll(const QStringList& paths) {
    std::vector<QByteArray> contents;
    for (const QString& path : paths) {
        if (auto data = read(path)) contents.push_back(std::move(*data));
    }
    return contents;
}

QString nameFilter() {
    QStringList patterns;
    for (const QByteArray& suffix : QImageReader::supportedImageFormats()) patterns << "*." + QString(suffix);
    return patterns.join(' ');
}

} // namespace

std::optional<QByteArray> read(const QString& path) {
    // Opening a pipe would block the window.
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) return std::nullopt;
    QByteArray data = file.read(ZVImagePrep::sourceLimit + 1);
    return data.isEmpty() ? std::nullopt : std::optional(std::move(data));
}

std::vector<QByteArray> items(const QMimeData& board, bool forPaste) {
    if (const QStringList files = imageFiles(board); !files.isEmpty()) return readAll(files);
    if (forPaste && board.hasFormat("text/plain") && !board.text().isEmpty()) return {};
    for (const char* type : dataTypes) {
        if (const QByteArray data = board.data(type); !data.isEmpty()) return {data};
    }
    return {};
}

bool hasImage(const QMimeData& board, bool forPaste) {
    return !items(board, forPaste).empty();
}

bool offersImage(const QMimeData& board) {
    return std::ranges::any_of(dataTypes, [&board](const char* type) { return board.hasFormat(type); }) ||
           !imageFiles(board).isEmpty();
}

std::vector<QByteArray> choose(const QString& title, QWidget* parent) {
    const QString filter = title + " (" + nameFilter() + ')';
    return readAll(
        QFileDialog::getOpenFileNames(parent, title, {}, filter, nullptr, QFileDialog::HideNameFilterDetails));
}

} // namespace zv::ZVNoteImageIntake
