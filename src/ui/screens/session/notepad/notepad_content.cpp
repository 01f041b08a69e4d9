#include "ui/screens/session/notepad/notepad_content.h"

#include "runtime/event_loop.h"
#include "ui/kit/notepad/footer.h"
#include "ui/kit/notepad/image_intake.h"
#include "ui/kit/notepad/note_editor.h"
#include "ui/kit/notepad/note_text_view.h"
#include "ui/kit/notepad/static_text.h"
#include "ui/kit/notepad/zoom_view.h"
#include "ui/screens/session/keys/artist_keys.h"
#include "ui/screens/session/notepad/notepad_tabs.h"
#include "ui/screens/session/notepad/notepad_text.h"
#include "ui/screens/session/notepad/notepad_window.h"
#include "ui/screens/session/support/model_bindings.h"
#include "ui/screens/session/support/placement.h"
#include "ui/screens/session/support/small_controls.h"
#include "ui/screens/session/support/view_slot.h"
#include "ui/screens/texts/artist_toast.h"

#include <QPointer>

namespace zv {
namespace {

constexpr int kProducerSite = 1;
constexpr int kPerformerSite = 2;

QWidget* roundButton(const char* symbol, LiveText label, Action action) {
    return new ArtistSymbolButton(symbol, std::move(label), {.side = 22, .font = ZVFont::label}, std::move(action));
}

NoteTab selectedOrEmpty(const SessionModel& model) {
    const NoteTab* tab = model.selectedNote();
    return tab ? *tab : NoteTab{};
}

/// The footer's zoom has Ctrl with minus and with equals where the text size, which the window's shortcuts give them
/// to first, cannot act or has been given other keys; in the session window not while a card lies over the window,
/// whose keys are then the card's.
bool footerHasKeys(bool detached) {
    return detached || !ArtistKeys::shared().covered();
}

} // namespace

NotepadContent::NotepadContent(SessionModel& model, const SessionTexts& t, bool detached, QWidget* parent)
    : View(parent), model_(model), t_(t), detached_(detached) {
    // Its tabs, format bar and footer work on the text: a click on them keeps the keyboard in the editor.
    setProperty(ArtistKeys::typingAreaProperty, true);
    setLayout(column({.spacing = 10, .padding = pad(18, 16)},
                     {makeTabStrip(), makeShownLine(), grow(makeEditorBox()), makeFooter()}));
    placeOver(this, makeZoomOverlay());
}

void NotepadContent::environmentChanged() {
    View::environmentChanged();
    staticRendering_ = environment().zvStaticRendering;
}

void NotepadContent::showEvent(QShowEvent* event) {
    View::showEvent(event);
    // Moved while the person wrote in it, the notepad keeps the writing: in the window that takes the keyboard, or in
    // the main window, which would give it to its first control, a fader that the arrows move.
    if (!NotepadWindow::shared().takeKeyboard()) return;
    post([self = QPointer(this)] {
        const auto* editor = self ? self->findChild<ZVNoteEditor*>() : nullptr;
        if (!editor || !editor->isVisible()) return;
        // A window's editor is new, and its caret would stand at the start: the writing goes on where it stopped.
        editor->textView()->select(self->model_.noteSelection(self->model_.noteSelected()));
        editor->textView()->setFocus(Qt::OtherFocusReason);
    });
}

QString NotepadContent::peerName() const {
    return model_.producerName->isEmpty() ? t_(K::nb_producer) : model_.producerName();
}

QWidget* NotepadContent::makeTabStrip() {
    SessionModel& model = model_;
    auto* plus = new ZVNotePlusButton(t_.live(K::nb_new), [this] { model_.newNote({}, t_(K::nb_new_name)); });
    std::vector<LayoutItem> items{new NotepadTabs(model, t_), shownWhen([&model] { return model.canAddNote(); }, plus),
                                  stretch(8)};
    if (detached_) {
        items.emplace_back(roundButton("rectangle.portrait.and.arrow.forward", t_.live(K::nb_window_back),
                                       [&model] { dockNotepad(model); }));
    } else {
        items.emplace_back(
            roundButton("macwindow.on.rectangle", t_.live(K::nb_window), [&model] { detachNotepad(model); }));
        items.emplace_back(roundButton("xmark", t_.live(PK::pro_close), [&model] { showTextPanel(model, false); }));
    }
    return sized(-1, ZVNoteHeader::height, box(row({.spacing = 2}, items)));
}

QWidget* NotepadContent::makeShownLine() {
    const auto text = [this] {
        const NoteTab* shown = model_.notebook->tab(model_.notebook->shown);
        return shown ? t_.now()(K::lyrics_showing, {}, {{"tab", shown->name}}) : QString();
    };
    return shownWhen([this] { return model_.noteShownByProducer(); },
                     new Label(text, ZVFont::small, ZVVantrell::textDim));
}

QWidget* NotepadContent::makeEditorBox() {
    auto* bar = new ZVNoteFormatBar([this] { return model_.noteBarState(model_.noteSelected()); },
                                    [this] { return NotepadText::strings(t_); }, [this] { return actions(); });
    QWidget* editor = switched([this] { return staticRendering_(); }, [this](bool still) { return makeEditor(still); });
    View* page = box(row({.padding = pad(16, 0)}, {grow(editor)}));
    QWidget* toast = makeToast();
    placeIn(page, toast, [toast](QSize size) {
        const int height = toast->heightForWidth(size.width());
        return QRect(0, size.height() - height, size.width(), height);
    });
    return new Panel(Plate{10, ZVVantrell::strip}, column({}, {bar, horizontalRule(ZVVantrell::line), grow(page)}));
}

QWidget* NotepadContent::makeEditor(bool still) {
    SessionModel& model = model_;
    const auto text = [&model] { return selectedOrEmpty(model).text; };
    const auto format = [&model] { return model.noteFormat(model.noteSelected()); };
    const auto zoom = [&model] { return model.noteZoom() / 100.0; };
    const auto peer = [&model] { return model.notePeerCaret(model.noteSelected()); };
    const auto images = [this] {
        return ZVNoteImageHost{model_.noteImages(), NotepadText::imageStrings(t_, peerName())};
    };
    if (still) {
        const auto selection = [&model] {
            const NoteTabID tab = model.noteSelected();
            return model.noteSel->contains(tab) ? std::optional(model.noteSel->at(tab)) : std::nullopt;
        };
        return new ZVNoteStaticText({text, format, zoom, selection, peer, t_.live(K::nb_placeholder), images});
    }
    const auto names = [this] {
        return std::map<int, QString>{{kProducerSite, model_.producerName()}, {kPerformerSite, t_(K::nb_you)}};
    };
    return new ZVNoteEditor(
        {.text = text,
         .format = format,
         .zoom = zoom,
         .peer = peer,
         .label = t_.live(K::nb_editor),
         .names = names,
         .images = images,
         .tab = [&model] { return model.noteSelected(); },
         .onText = [&model](const QString& edited) { model.editNote(edited); },
         .onSelect = [&model](NoteRange range) { model.selectNoteRange(range); },
         .onImages = [&model](std::vector<QByteArray> data, int at) { model.insertNoteImages(std::move(data), at); },
         .onRetry = [&model](const QString& id) { model.retryNoteImage(id); },
         .onOpenImage = [this](const QString& id) { zoomImage_ = id; },
         .onCancel = [&model](const QString& id) { model.cancelNoteImage(id); }},
        model.clock());
}

QWidget* NotepadContent::makeToast() {
    const auto text = [this] {
        const std::optional<ZVImageError> error = model_.noteImageNotice();
        if (error) return NotepadText::imageStrings(t_, {}).phrase(*error);
        return model_.noteFullNotice() ? t_(K::nb_full) : QString();
    };
    return shownWhen([this] { return model_.noteImageNotice->has_value() || model_.noteFullNotice(); },
                     new ArtistToast(text));
}

QWidget* NotepadContent::makeFooter() {
    const auto legend = [this] {
        const QString me = model_.myName->isEmpty() ? t_(K::nb_artist) : model_.myName();
        return ZVNoteLegend::Entries{{peerName(), ZVNoteMarker::copper}, {me, ZVNoteMarker::gold}};
    };
    const Binding<int> zoom{[this] { return model_.noteZoom(); }, [this](int percent) { model_.noteZoom = percent; }};
    return new ZVNoteFooter(
        legend, zoom, [this] { return NotepadText::strings(t_); }, [this] { return footerHasKeys(detached_); });
}

QWidget* NotepadContent::makeZoomOverlay() {
    const auto image = [this] { return zoomImage_() ? model_.noteImages()->image(*zoomImage_()) : ZVImageState{}; };
    return switched(image, [this](const ZVImageState& state) -> QWidget* {
        if (state.kind != ZVImageState::Kind::ready) return nullptr;
        return new ZVNoteZoomView({.path = state.path,
                                   .width = state.width,
                                   .height = state.height,
                                   .title = [this] { return selectedOrEmpty(model_).name; },
                                   .strings = [this] { return NotepadText::zoomStrings(t_); },
                                   .onBack = [this] { zoomImage_ = std::nullopt; },
                                   .onCloseNotepad = [this] { closeFromViewer(); }});
    });
}

ZVNoteActions NotepadContent::actions() {
    SessionModel& model = model_;
    ZVNoteActions actions{.toggle = [&model](ZVNoteBits bit) { model.toggleNoteBit(bit); },
                          .mark = [&model] { model.markNote(); },
                          .markColor = [&model](std::optional<ZVNoteMarker> color) { model.markNote(color); },
                          .size = [&model](ZVNoteSize size) { model.setNoteSize(size); },
                          .image = [this] { chooseImages(); }};
    if (model.selectedNote())
        actions.exportAction = [this](bool pdf) { NotepadText::exportTab(selectedOrEmpty(model_), pdf, model_, t_); };
    return actions;
}

void NotepadContent::chooseImages() {
    // The session, and this view and its window with it, may end while the dialog runs.
    const std::weak_ptr<SessionModel> session = model_.weak_from_this();
    std::vector<QByteArray> images = ZVNoteImageIntake::choose(t_(K::nb_image));
    if (const auto model = session.lock()) model->insertNoteImages(std::move(images));
}

void NotepadContent::closeFromViewer() {
    zoomImage_ = std::nullopt;
    if (detached_) {
        window()->close();
    } else {
        showTextPanel(model_, false);
    }
}

} // namespace zv
