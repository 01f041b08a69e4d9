#pragma once

/// Pictures of the performer's interface, drawn offscreen into PNG files from scripted sessions, without an
/// engine, a network or an event loop. Each renderer returns how many files it wrote; a picture that cannot be
/// drawn, encoded or written is skipped without a word, and later ones keep their numbers.

#include "base/language/lang.h"
#include "ui/kit/design/palette.h"
#include "ui/screens/session/performer_environment.h"
#include "ui/screens/texts/l10n.h"

#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace zv {

class MeterHub;
class ZVBitmap;
class SessionModel;

namespace Shots {

/// One picture: the view is made when it is drawn and dropped afterwards.
struct Shot {
    QString name;
    std::function<QWidget*()> view;
    QSize size;
};

/// The main window's sizes, in points.
[[nodiscard]] const std::vector<QSize>& sizes();
/// The sample producer's and performer's first names in each language.
[[nodiscard]] QString names(ZVLang lang);
[[nodiscard]] QString performers(ZVLang lang);
[[nodiscard]] QString folderWord(ZVLang lang);

/// Makes `folder` and the folders above it; a failure shows as failed writes.
void makeFolder(const QString& folder);
/// Draws, encodes and writes pictures on the calling thread, the main one, one after the other. A renderer makes
/// one, hands it its pictures and asks it at the end how many were written.
class Writer {
public:
    /// Draws `view` at `size` and writes it to `file`. Nothing is drawn when the file's folder is missing or cannot
    /// be written.
    void write(QWidget& view, QSize size, double scale, const ZVRGB& background, const QString& file);
    /// The same at the height that the view asks for at `width`.
    void writeNatural(QWidget& view, int width, double scale, const ZVRGB& background, const QString& file);

    /// How many of the files handed over were written.
    [[nodiscard]] int written() const { return written_; }

private:
    int written_ = 0;
};

/// "%02d NAME.png" for the entry at `index` of a list.
[[nodiscard]] QString numbered(int index, const QString& name);

/// A hub fed once with a microphone at -9 dB and the producer's voice while they talk.
[[nodiscard]] std::shared_ptr<MeterHub> sampleHub(const SessionModel& model);
/// The main window over `model`, with texts of `strings`' language and the sample hub.
[[nodiscard]] QWidget* screen(const std::shared_ptr<SessionModel>& model, const L10n& strings,
                              PerformerEnvironment environment = {});

/// The main window in every layout scenario, at both sizes and in both languages, under SIZE/LANG.
int render(const QString& folder);
/// The audio card in its device situations and the main window with the device banner, under settings/LANG.
int renderAudio(const QString& folder);

} // namespace Shots
} // namespace zv
