// What the producer sends beside the notebook's edits and the audio: the DAW's state line, the format text of a tab,
// the lyrics, and the video link's state message, each read as it arrives and asked what the screens ask of it.

#include "base/notes/daw_state.h"
#include "base/notes/note_format.h"
#include "services/video/link/state_message.h"
#include "session/model/vocabulary/session_values.h"

#include <QRectF>

#include <cstdint>
#include <cstdlib>
#include <ranges>

namespace {

using namespace zv;

/// A state that is read is written as a line that reads back as the same state.
void readDawLine(const QString& line) {
    const auto state = ZVDawStateLine::parse(line);
    if (state && ZVDawStateLine::parse(ZVDawStateLine::line(*state)) != state) std::abort();
}

/// Every query the screens make of a tab's format, over positions around the text and the runs it names.
void readFormat(const QString& text) {
    const ZVNoteFormat format = ZVNoteFormat::parse(text);
    const ZVNoteFormat drawn = format.branded();
    for (const int at : {-1, 0, 1, static_cast<int>(text.size()), INT32_MAX - 7}) {
        const NoteRange range{at, at + 7};
        static_cast<void>(format.run(at));
        static_cast<void>(format.style(at));
        static_cast<void>(format.state(ZVNoteBits::bold | ZVNoteBits::sizeL, range));
        static_cast<void>(format.size(range));
        static_cast<void>(format.highlighted(range));
        static_cast<void>(drawn.font(range));
        static_cast<void>(ZVNoteFormat::para(at, text));
    }
    // Each query walks every run, and the screens make a few at a time, so the first runs stand for all.
    for (const ZVNoteRun& run : format.runs | std::views::take(8)) {
        static_cast<void>(format.state(ZVNoteBits::italic, {run.from, run.to}));
        static_cast<void>(format.size({run.from, run.to}));
    }
}

/// A message that is read keeps its rectangles inside the picture.
void readVideoState(const QByteArray& bytes) {
    const auto message = VideoStateMessage::decode(bytes);
    if (!message) return;
    const QRectF picture(0, 0, 1, 1);
    for (const QRectF& rect : {message->screen, message->face}) {
        if (!rect.isEmpty() && !picture.contains(rect)) std::abort();
    }
    const auto again = VideoStateMessage::decode(message->encode());
    if (!again || again->cameraOn != message->cameraOn || again->level != message->level) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString text = QString::fromUtf8(bytes);
    readDawLine(text);
    readDawLine(QString(ZVDawStateLine::op) + ' ' + text);
    readFormat(text);
    readFormat("R 0 4 1 sf - 0\n" + text);
    if (const auto lyrics = Lyrics::parse(text); lyrics && lyrics->section.isEmpty()) std::abort();
    readVideoState(bytes);
    return 0;
}
