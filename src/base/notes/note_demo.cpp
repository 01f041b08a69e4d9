#include "base/notes/note_demo.h"

#include <QStringList>

namespace zv::ZVNoteDemo {
namespace {

enum Line { title, verseHeading, verse1, verse2, verse3, verse4, chorusHeading, chorus1, chorus2, note };

struct Song {
    QStringList lines;
    QString performersPhrase; ///< in the fourth line of the verse
    QString breathWord;       ///< in the second line of the chorus, and named by the note
};

Song english() {
    return {{"Last Tram", "Verse", "The windows darken one by one,", "Rain writes your name along the glass,",
             "I count the stops I should have run,", "And watch the sleeping bridges pass.", "Chorus",
             "Carry me over the river tonight,", "Keep one lamp burning, just till it’s light.",
             "Breathe before “burning”"},
            "sleeping bridges",
            "burning"};
}

Song russian() {
    return {{"Последний трамвай", "Куплет", "Гаснут окна одно за другим,", "Дождь выводит строку на стекле,",
             "Город тает, как утренний дым,", "Только сонные крыши во мгле.", "Припев", "Увези меня ночью за мост,",
             "Где фонарь догорает, как свет старых звёзд.", "Вдох перед «догорает»"},
            "сонные крыши",
            "догорает"};
}

} // namespace

Tab lyrics(bool ru, int producerSite, int artistSite) {
    const Song song = ru ? russian() : english();
    const QString text = song.lines.join('\n');
    const auto rangeOf = [&](const QString& phrase) { return ZVNoteFormat::range(phrase, text).value_or(NoteRange()); };
    const ZVNoteFormat::Sample recipe{
        .styles = {{title, ZVNoteStyle::title},
                   {verseHeading, ZVNoteStyle::sub},
                   {chorusHeading, ZVNoteStyle::sub},
                   {note, ZVNoteStyle::small}},
        .bits = {{song.lines[verse2], ZVNoteBits::bold}, {song.lines[chorus2], ZVNoteBits::italic}},
        .markers = {{song.lines[verse3], ZVNoteMarker::copper, producerSite},
                    {song.performersPhrase, ZVNoteMarker::gold, artistSite},
                    {song.breathWord, ZVNoteMarker::copper, producerSite}},
    };
    return {.text = text,
            .format = ZVNoteFormat::sample(text, recipe),
            .selection = rangeOf(song.lines[verse2]),
            .peerCaret = rangeOf(song.performersPhrase).upper,
            .copperEnd = rangeOf(song.lines[verse3]).upper,
            .chorus = rangeOf(song.lines[chorus1])};
}

} // namespace zv::ZVNoteDemo
