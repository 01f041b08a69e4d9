#include "ui/kit/notepad/note_editor.h"

#include "ui/kit/design/layout.h"
#include "ui/kit/notepad/note_text.h"
#include "ui/kit/notepad/note_text_view.h"

#include <algorithm>

namespace zv {
namespace {

constexpr double kProgressInterval = 0.2;
constexpr double kSpinnerInterval = 0.05;

bool anyWaiting(const std::vector<ZVNoteImageLook>& looks) {
    return std::ranges::any_of(looks, &ZVNoteImageLook::waiting);
}

} // namespace

ZVNoteEditor::ZVNoteEditor(Options options, Clock& clock, QWidget* parent)
    : View(parent), options_(std::move(options)), clock_(clock), view_(new NoteTextView(clock, this)) {
    setLayout(column({}, {grow(view_)}));
    setFocusProxy(view_);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    view_->onText = options_.onText;
    view_->onSelect = options_.onSelect;
    view_->onImages = options_.onImages;
    view_->onRetry = options_.onRetry;
    view_->onCancel = options_.onCancel;
    view_->onOpenImage = options_.onOpenImage;
    view_->imagesChanged = [this] { refreshImages(); };
    view_->beforeEdit = [this] {
        if (options_.text() != shown_->text) apply(wanted());
    };

    observe(this, [this] { view_->setAccessibleName(options_.label()); });
    observe(this, [this] { view_->setPeer(options_.peer()); });
    observe(this, [this] {
        const Shown next = wanted();
        if (next != shown_ || next.text != view_->text()) apply(next);
    });
}

ZVNoteEditor::Shown ZVNoteEditor::wanted() const {
    ZVNoteFormat drawn = options_.format().branded();
    drawn.peer.reset();
    return {options_.tab(), options_.text(), std::move(drawn), options_.zoom(), options_.names(), options_.images()};
}

// Restyling costs as much as the whole note, and a producer who types fast changes it many times a second. A hidden
// editor therefore takes only the text, which costs as much as the change, and restyles once when it shows.
void ZVNoteEditor::apply(const Shown& next) {
    const bool restyles = isVisible();
    view_->showText(next.text, !shown_ || shown_->tab != next.tab, [&next, restyles](ZVNoteDocument& document) {
        if (restyles) ZVNoteText::restyle(document, next.format, next.zoom, next.names, next.images);
    });
    shown_ = next;
    styled_ = restyles;
    refreshImages();
}

void ZVNoteEditor::showEvent(QShowEvent* event) {
    View::showEvent(event);
    if (shown_ && !styled_) apply(*shown_);
}

std::vector<ZVNoteImageRef> ZVNoteEditor::imageRefs() const {
    std::vector<ZVNoteImageRef> refs;
    if (!shown_->images) return refs;
    for (const auto& [position, ref] : shown_->format.images) refs.push_back(ref);
    return refs;
}

std::vector<ZVNoteImageLook> ZVNoteEditor::imageLooks() const {
    std::vector<ZVNoteImageLook> looks;
    for (const ZVNoteImageRef& ref : imageRefs()) looks.push_back(shown_->images->look(ref));
    return looks;
}

void ZVNoteEditor::refreshImages() {
    // Asked first: an image that settles between the two questions is then still drawn once more.
    watch();
    const auto looks = imageLooks();
    if (std::exchange(looks_, looks) != looks || anyWaiting(looks)) view_->viewport()->update();
}

void ZVNoteEditor::watch() {
    if (!shown_->images || shown_->images->settled(imageRefs())) return timer_.cancel();
    const double interval = anyWaiting(imageLooks()) ? kSpinnerInterval : kProgressInterval;
    if (timer_.isActive() && interval == interval_) return;
    interval_ = interval;
    timer_ = clock_.every(interval, [this] { refreshImages(); });
}

} // namespace zv
