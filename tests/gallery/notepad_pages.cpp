#include "base/notes/pictures.h"
#include "support/views/gallery.h"
#include "ui/kit/notepad/footer.h"
#include "ui/kit/notepad/format_bar.h"
#include "ui/kit/notepad/marker_palette.h"
#include "ui/kit/notepad/note_editor.h"
#include "ui/kit/notepad/static_text.h"
#include "ui/kit/notepad/tab_strip.h"
#include "ui/kit/notepad/zoom_view.h"

#include <QPainter>
#include <QTemporaryDir>

namespace zv {
namespace {

using test::GalleryPage;

ZVNoteStrings noteStrings(const GalleryPage& page) {
    ZVNoteStrings strings;
    if (page.russian) return strings;
    strings.style = "Style";
    strings.font = "Font";
    strings.textStyle = "Text style";
    strings.styles = {{ZVNoteStyle::title, "Title"},
                      {ZVNoteStyle::sub, "Subtitle"},
                      {ZVNoteStyle::body, "Body"},
                      {ZVNoteStyle::small, "Small"}};
    strings.fonts = {{ZVNoteFont::sf, "SF Pro"}, {ZVNoteFont::ny, "New York"}, {ZVNoteFont::mono, "Mono"}};
    strings.marker = "Marker";
    strings.markerColors = {
        {ZVNoteMarker::gold, "Yellow"}, {ZVNoteMarker::orange, "Orange"}, {ZVNoteMarker::copper, "Copper"},
        {ZVNoteMarker::red, "Red"},     {ZVNoteMarker::pink, "Pink"},     {ZVNoteMarker::purple, "Purple"},
        {ZVNoteMarker::blue, "Blue"},   {ZVNoteMarker::green, "Green"},   {ZVNoteMarker::gray, "Grey"}};
    strings.markerNone = "No marker";
    strings.image = "Picture";
    strings.sizeLabel = "My size";
    strings.smaller = "Smaller";
    strings.larger = "Larger";
    strings.more = "Export";
    return strings;
}

/// A picture with something to see in it: a sunset over water.
QImage sunset(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, height);
    sky.setColorAt(0, QColor(0x2B1E3A));
    sky.setColorAt(0.6, QColor(0xE08A4C));
    sky.setColorAt(0.61, QColor(0x1E3A4A));
    sky.setColorAt(1, QColor(0x0E1C24));
    painter.fillRect(image.rect(), sky);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xF6C86A));
    painter.drawEllipse(QPointF(width * 0.6, height * 0.58), height * 0.12, height * 0.12);
    return image;
}

struct Note {
    QString text;
    ZVNoteFormat format;
};

Note lyrics(const GalleryPage& page, const ZVImageHandle& picture) {
    const QString title = page.text("Harbour Lights", "Огни гавани");
    const QString verse = page.text("The ferry left at half past nine,\nI kept your coat, you kept the time.",
                                    "Паром ушёл в начале дня,\nтвоё пальто хранит меня.");
    const QString chorus = page.text("Chorus: leave the lights on low", "Припев: оставь огни гореть");
    Note note{title + '\n' + verse + '\n' + chorus + '\n' + QChar::ObjectReplacementCharacter, {}};
    note.format.paras[0] = ZVNoteStyle::title;
    note.format.paras[3] = ZVNoteStyle::sub;
    const int verseStart = static_cast<int>(title.size()) + 1;
    note.format.runs.push_back({.from = verseStart + 4, .to = verseStart + 10, .marker = ZVNoteMarker::gold});
    note.format.runs.push_back({.from = verseStart + 15,
                                .to = verseStart + 22,
                                .bits = ZVNoteBits::bold,
                                .marker = ZVNoteMarker::pink,
                                .markerSite = 1});
    note.format.runs.push_back({.from = verseStart + 24, .to = verseStart + 28, .bits = ZVNoteBits::italic});
    const int at = static_cast<int>(note.text.size()) - 1;
    note.format.images[at] = {picture.id, picture.width, picture.height, picture.bytes, picture.mime};
    return note;
}

QWidget* framed(QWidget* content, int width, int height) {
    auto* panel = new Panel(Plate{10, ZVVantrell::bg, ZVVantrell::lineStrong}, column({}, {grow(content)}));
    panel->setFixedSize(width, height);
    return panel;
}

GALLERY_PAGE(Notepad, Editor) {
    auto& dir = page.keep<QTemporaryDir>();
    auto images = std::make_shared<ZVNoteImages>(ZVNoteImages::Role::artist, dir.filePath("images"));
    const ZVImageHandle picture = images->send(test::encoded(sunset(640, 260), "png"), false);
    const Note note = lyrics(page, picture);
    const ZVNoteImageHost host{.images = images};
    const ZVNotePeerCaret peer{.pos = 9, .color = ZVNoteMarker::blue, .name = page.text("Mira", "Мира")};

    auto* editor = new ZVNoteEditor({.text = note.text,
                                     .format = note.format,
                                     .peer = std::optional(peer),
                                     .label = "Notes",
                                     .images = std::optional(host)});
    auto* still = new ZVNoteStaticText({.text = note.text,
                                        .format = note.format,
                                        .selection = std::optional(NoteRange{0, 4}),
                                        .peer = std::optional(peer),
                                        .images = std::optional(host)});
    auto* empty =
        new ZVNoteStaticText({.placeholder = page.text("Lyrics, chords, notes…", "Текст, аккорды, заметки…")});
    page.section(page.text("Editor, picture of a note, empty note", "Редактор, снимок заметки, пустая заметка"),
                 {framed(editor, 340, 420), framed(still, 340, 420), framed(empty, 220, 120)});
}

GALLERY_PAGE(Notepad, ImageLooks) {
    auto& dir = page.keep<QTemporaryDir>();
    auto images = std::make_shared<ZVNoteImages>(ZVNoteImages::Role::artist, dir.filePath("images"));
    const QByteArray bytes = test::encoded(sunset(480, 200), "png");
    const auto place = [&](const QString& line, const ZVImageHandle& image) {
        const QString text = line + '\n' + QChar::ObjectReplacementCharacter;
        ZVNoteFormat format;
        format.images[static_cast<int>(line.size()) + 1] = {image.id, image.width, image.height, image.bytes,
                                                            image.mime};
        return framed(new ZVNoteStaticText(
                          {.text = text, .format = format, .images = std::optional(ZVNoteImageHost{.images = images})}),
                      240, 160);
    };
    images->linkChanged(false);
    const ZVImageHandle waiting = images->send(bytes, true);
    const ZVImageHandle ready = images->send(test::encoded(sunset(480, 201), "png"), false);
    page.section(page.text("Waiting for the link, and ready", "Ждёт связи и готова"),
                 {place(page.text("Sending", "Отправка"), waiting), place(page.text("Here", "На месте"), ready)});
}

GALLERY_PAGE(Notepad, Bars) {
    const ZVNoteStrings strings = noteStrings(page);
    ZVNoteBarState state;
    state.bits = {{ZVNoteBits::bold, ZVNoteMix::on}, {ZVNoteBits::italic, ZVNoteMix::mixed}};
    state.markerOn = true;
    state.marker = ZVNoteMarker::pink;
    auto* bar = new ZVNoteFormatBar(
        state, strings, ZVNoteActions{.toggle = [](ZVNoteBits) {}, .exportAction = [](bool) {}, .image = [] {}});
    auto* palette = new ZVNoteMarkerPalette(ZVNoteMarker::pink, strings, [](std::optional<ZVNoteMarker>) {});
    auto* footer = new ZVNoteFooter(ZVNoteLegend::Entries{{page.text("Mira", "Мира"), ZVNoteMarker::blue},
                                                          {page.text("Me", "Я"), ZVNoteMarker::pink}},
                                    test::constant(110), strings);
    page.section(page.text("Format bar", "Панель формата"), {framed(bar, 360, 40)});
    page.section(
        page.text("Marker palette", "Палитра маркеров"),
        {new Panel(Plate{10, ZVVantrell::card, ZVVantrell::lineStrong}, column({.padding = pad(8)}, {palette}))});
    page.section(page.text("Footer", "Подвал"), {framed(footer, 360, 36)});

    const auto tab = [&](const QString& name, bool on, bool isPrivate) {
        return new ZVNoteTabLabel(on, isPrivate, ZVNoteTabLabel::title(name, on));
    };
    page.section(page.text("Tabs", "Вкладки"),
                 {tab(page.text("Lyrics", "Текст"), true, false), tab(page.text("Chords", "Аккорды"), false, false),
                  tab(page.text("Mine", "Моё"), false, true),
                  new ZVNotePlusButton(page.text("New tab", "Новая вкладка"), [] {})});
}

GALLERY_PAGE(Notepad, Zoom) {
    auto& dir = page.keep<QTemporaryDir>();
    const QString path = dir.filePath("sunset.png");
    sunset(1200, 500).save(path);
    ZVNoteZoomStrings strings;
    if (page.russian) {
        strings = {"Уменьшить", "Увеличить", "Вписать", "Вписать в окно", "Закрыть заметки", "Назад"};
    }
    auto* zoom =
        new ZVNoteZoomView({.path = path, .title = page.text("Harbour Lights", "Огни гавани"), .strings = strings});
    page.section(page.text("Image viewer", "Просмотр картинки"), {framed(zoom, 420, 300)});
}

} // namespace
} // namespace zv
