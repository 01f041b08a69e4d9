/// The demo's lyrics, notebooks and meter readings.

#include "base/notes/note_demo.h"
#include "session/model/fake_backend.h"

namespace zv {
namespace {

// A tab's id is a counter above the four bits of the site that made it.
constexpr NoteTabID kLyricsTab = 17;
constexpr NoteTabID kBackingVocalsTab = 33;
constexpr NoteTabID kOwnWordsTab = 1618;

constexpr double kBackingTrackDB = -14;
constexpr double kVoiceDB = -11;
constexpr double kClickDB = -22;

MeterLevel levelAt(double db, bool over = false) {
    return {.peakDB = db - 2, .holdDB = db, .rmsDB = db - 6, .over = over};
}

MeterPoint mono(double db) {
    return {.valid = true, .left = levelAt(db)};
}

MeterPoint stereo(double db, bool over = false) {
    return {.valid = true, .left = levelAt(db, over), .right = levelAt(db - 0.5)};
}

} // namespace

Lyrics FakeBackend::sampleLyrics() {
    return {.section = "Куплет 1",
            .lines = {"Над рекою гаснет вечер", "Тихо светят фонари", "Я иду тебе навстречу", "Через город до зари"},
            .note = "Вторую строку — мягче"};
}

Notebook FakeBackend::sampleNotebook(NoteTabID shown, bool ru) {
    if (!ru) {
        return {.tabs = {{kLyricsTab, "Lyrics", "Verse 1\nFirst line\nSecond line\n\nChorus\nChorus line"},
                         {kBackingVocalsTab, "Backing vocals", "Backing vocal parts"}},
                .shown = shown,
                .producerTakesTabs = true};
    }
    return {.tabs = {{kLyricsTab, "Текст песни", "Куплет 1\nПервая строка\nВторая строка\n\nПрипев\nСтрока припева"},
                     {kBackingVocalsTab, "Бэк-вокал", "Партии бэк-вокала"}},
            .shown = shown,
            .producerTakesTabs = true};
}

Notebook FakeBackend::t13Notebook(bool ru, const QString& lyricsName) {
    ZVNoteDemo::Tab song = ZVNoteDemo::lyrics(ru, kProducerNoteSite, kPerformerNoteSite);
    song.format.peer =
        ZVNotePeer{.site = kProducerNoteSite, .caret = song.peerCaret, .sel = song.peerCaret, .typing = true, .seq = 1};
    return {.tabs = {{kLyricsTab, lyricsName, song.text, song.format},
                     {kBackingVocalsTab, ru ? "Бэк-вокал" : "Backing vocals", ru ? "Партии" : "Parts"},
                     {kOwnWordsTab, ru ? "Мои слова" : "My words"}},
            .shown = kLyricsTab,
            .producerTakesTabs = true};
}

MeterFrame FakeBackend::sampleFrame(double micDB, double talkDB, bool muted, bool over) {
    return {.micPre = stereo(micDB, over),
            .mic = muted ? stereo(MeterLevel::floorDB) : stereo(micDB, over),
            .minus = stereo(kBackingTrackDB),
            .voice = mono(muted ? MeterLevel::floorDB : kVoiceDB),
            .click = mono(kClickDB),
            .talk = mono(talkDB),
            .simple = over ? SimpleLevel::loud : SimpleThresholds::level(micDB),
            .muted = muted};
}

} // namespace zv
