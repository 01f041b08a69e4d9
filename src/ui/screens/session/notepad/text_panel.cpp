#include "ui/screens/session/notepad/text_panel.h"

#include "ui/kit/chrome/split_row.h"
#include "ui/kit/design/label.h"
#include "ui/kit/meters/redraw.h"
#include "ui/screens/session/notepad/notepad_content.h"
#include "ui/screens/session/support/model_bindings.h"
#include "ui/screens/session/support/placement.h"
#include "ui/screens/session/support/small_controls.h"
#include "ui/screens/session/support/view_slot.h"

#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextEdit>

namespace zv {
namespace {

constexpr Font kLyricsFont{17};

/// The lyrics, which can be selected and copied but not changed.
class LyricsSheet : public QTextEdit {
public:
    LyricsSheet(const SessionModel& model, const SessionTexts& t) {
        setReadOnly(true);
        setUndoRedoEnabled(false);
        setFrameShape(QFrame::NoFrame);
        setContextMenuPolicy(Qt::NoContextMenu);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        viewport()->setAutoFillBackground(false);
        setFont(kLyricsFont);
        document()->setDocumentMargin(0);
        observe(this, [this, &model, t] {
            // The model's other changes must not cost the reader their place and their selection.
            const auto lyrics = model.lyricsAvailable() ? model.lyrics() : std::nullopt;
            const auto wanted = std::pair(lyrics, t(K::note_from));
            if (std::exchange(shown_, wanted) != wanted) write(lyrics, wanted.second);
        });
    }

private:
    void write(const std::optional<Lyrics>& lyrics, const QString& noteFrom) {
        clear();
        if (!lyrics) return;
        QTextCursor cursor(document());
        const auto add = [&cursor](const QString& text, const ZVRGB& color) {
            QTextCharFormat format;
            format.setForeground(color.color());
            cursor.insertText(text, format);
        };
        QTextBlockFormat line;
        line.setLineHeight(TextPanel::lineGap, QTextBlockFormat::LineDistanceHeight);
        cursor.setBlockFormat(line);
        add(lyrics->section, ZVVantrell::textDim);
        for (const QString& text : lyrics->lines) {
            cursor.insertBlock(line);
            add(text, ZVVantrell::text);
        }
        if (!lyrics->note) return;
        line.setTopMargin(TextPanel::lineGap);
        cursor.insertBlock(line);
        add(noteFrom, ZVVantrell::copper);
        add("  " + *lyrics->note, ZVVantrell::textDim);
    }

    void showEvent(QShowEvent* event) override {
        setVerticalScrollBarPolicy(environmentOf(this).zvStaticRendering ? Qt::ScrollBarAlwaysOff
                                                                         : Qt::ScrollBarAsNeeded);
        QTextEdit::showEvent(event);
    }

    std::pair<std::optional<Lyrics>, QString> shown_;
};

QWidget* makeLyricsTabRow(const SessionModel& model, const SessionTexts& t) {
    auto* chip = new Panel(Plate{8, ZVVantrell::selection},
                           row({.spacing = 6, .padding = pad(12, 0)},
                               {(new Label("●", ZVFont::tick, ZVVantrell::ok))->fixed(),
                                (new Label(t.live(K::lyrics_tab), ZVFont::body, ZVVantrell::onSelection))->fixed()}));
    chip->setAccessibility({.role = QAccessible::PageTab, .selected = true, .hidesChildren = true});
    chip->followName(t.live(K::lyrics_tab));
    chip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* showing = new Label([t] { return t.now()(K::lyrics_showing, {}, {{"tab", t(K::lyrics_tab)}}); },
                              ZVFont::small, ZVVantrell::textDim);
    return shownWhen([&model] { return model.lyricsAvailable(); },
                     box(row({.spacing = 6}, {sized(-1, 28, chip), grow(showing)})));
}

QWidget* makeSheetPanel(SessionModel& model, const SessionTexts& t) {
    auto* title = new Label(t.live(K::lyrics_from), Font{16}, ZVVantrell::text);
    auto* close = new RoundClose(t.live(PK::pro_close), [&model] { showTextPanel(model, false); });
    auto* sheet = new Panel(Plate{10, ZVVantrell::strip}, row({.padding = pad(16, 14)}, {new LyricsSheet(model, t)}));
    return box(column({.spacing = 12, .padding = pad(18, 16)},
                      {row({.spacing = 12}, {grow(title), close}), makeLyricsTabRow(model, t), grow(sheet)}));
}

} // namespace

TextPanel::TextPanel(SessionModel& model, const SessionTexts& t, QWidget* parent)
    : Panel(zvPanelSurface, nullptr, parent) {
    const auto hasTabs = [&model] {
        ZVRedraw::hit("text");
        return !model.notebook->tabs.empty();
    };
    const auto make = [&model, t](bool notes) -> QWidget* {
        return notes ? new NotepadContent(model, t, false) : makeSheetPanel(model, t);
    };
    QWidget* content = switched(hasTabs, make);
    content->layout()->setSizeConstraint(QLayout::SetNoConstraint);
    placeOver(this, content);
    followName(t.live(K::lyrics_from));
}

} // namespace zv
