#include "ui/kit/notepad/note_editor.h"

#include "runtime/text.h"
#include "ui/kit/design/layout.h"
#include "ui/kit/notepad/edit_history.h"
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

/// Where, in scalars of the new text, `after` formats otherwise than `before` did. Only the span `changed` of the
/// text changed, and the text grew by `growth` scalars; a run or an image that meets that span counts as changed.
NoteRange formatChanges(const ZVNoteFormat& before, const ZVNoteFormat& after, NoteRange changed, int growth) {
    NoteRange span = changed;
    const auto widen = [&span](int from, int to) { span = {std::min(span.lower, from), std::max(span.upper, to)}; };
    const int oldEnd = changed.upper - growth;
    // A run of `before` at its place in the new text; none when it meets the change, which then covers it.
    const auto moved = [&](ZVNoteRun run) -> std::optional<ZVNoteRun> {
        if (run.to <= changed.lower) return run;
        if (run.from >= oldEnd) {
            run.from += growth;
            run.to += growth;
            return run;
        }
        widen(std::min(run.from, changed.lower), run.to >= oldEnd ? run.to + growth : changed.upper);
        return std::nullopt;
    };
    std::vector<ZVNoteRun> old;
    for (const ZVNoteRun& run : before.runs) {
        if (const auto kept = moved(run)) old.push_back(*kept);
    }
    // Both lists go by position: what the one holds and the other lacks has changed.
    auto left = old.begin();
    auto right = after.runs.begin();
    while (left != old.end() || right != after.runs.end()) {
        if (left != old.end() && right != after.runs.end() && *left == *right) {
            ++left;
            ++right;
        } else if (right == after.runs.end() || (left != old.end() && left->from < right->from)) {
            widen(left->from, left->to);
            ++left;
        } else {
            widen(right->from, right->to);
            ++right;
        }
    }
    std::map<int, ZVNoteImageRef> images;
    for (const auto& [position, ref] : before.images) {
        if (position < changed.lower || position >= oldEnd)
            images[position < changed.lower ? position : position + growth] = ref;
    }
    for (const auto& [position, ref] : after.images) {
        const auto found = images.find(position);
        if (found == images.end() || !(found->second == ref)) widen(position, position + 1);
        if (found != images.end()) images.erase(found);
    }
    for (const auto& [position, ref] : images) widen(position, position + 1);
    return span;
}

} // namespace

ZVNoteEditor::ZVNoteEditor(Options options, Clock& clock, QWidget* parent)
    : View(parent), options_(std::move(options)), clock_(clock), view_(new NoteTextView(clock, this)) {
    setLayout(column({}, {grow(view_)}));
    // Rather than a focus proxy: Qt stops Tab at a widget whose proxy takes it, also where a host that moves the text
    // in the order of Tab leaves it behind, since a host can move only what takes the keyboard itself.
    ringWhileFocused(view_);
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
    connect(&view_->note(), &QTextDocument::contentsChange, this, &ZVNoteEditor::touch);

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

// Restyling costs as much as what it restyles, and a producer who types fast changes the note many times a second.
// A hidden editor therefore takes only the text, which costs as much as the change, and restyles once when it shows;
// a shown one restyles the paragraphs where the text or the formats changed.
void ZVNoteEditor::apply(const Shown& next) {
    const bool restyles = isVisible();
    const std::optional<NoteSpan> span = restyles ? changedSpan(next) : std::nullopt;
    view_->showText(next.text, !shown_ || shown_->tab != next.tab, [&](ZVNoteDocument& document) {
        if (!restyles) return;
        if (span) {
            if (span->from < span->to)
                ZVNoteText::restyle(document, next.format, next.zoom, next.names, next.images, span->from, span->to);
        } else {
            ZVNoteText::restyle(document, next.format, next.zoom, next.names, next.images);
        }
    });
    shown_ = next;
    styled_ = restyles;
    if (restyles) touched_.reset();
    refreshImages();
}

std::optional<NoteSpan> ZVNoteEditor::changedSpan(const Shown& next) const {
    if (!styled_ || !shown_ || shown_->tab != next.tab || shown_->zoom != next.zoom || shown_->names != next.names ||
        shown_->images != next.images)
        return std::nullopt;
    // What the text view will change to show `next`, on top of what changed in it since it was styled.
    const QString& now = view_->text();
    const NoteEdit edit = NoteEdit::between(now, next.text);
    NoteSpan touched = touched_.value_or(NoteSpan{edit.at, edit.at});
    const auto moved = [&edit](int offset) {
        if (offset <= edit.at) return offset;
        return offset >= edit.removedEnd() ? offset + edit.growth() : edit.insertedEnd();
    };
    touched = {std::min(moved(touched.from), edit.at), std::max(moved(touched.to), edit.insertedEnd())};
    const int oldLength = static_cast<int>(scalarCount(shown_->text));
    const int newLength = static_cast<int>(scalarCount(next.text));
    const NoteRange changed = ZVNotePos::scalars(next.text, touched.from, touched.to - touched.from);
    const NoteRange span = formatChanges(shown_->format, next.format, changed, newLength - oldLength);
    return NoteSpan{ZVNotePos::utf16(next.text, span.lower), ZVNotePos::utf16(next.text, span.upper)};
}

void ZVNoteEditor::touch(int at, int removed, int added) {
    // A text shown while hidden is restyled whole, and what `apply` itself changes is forgotten after it.
    if (!styled_) return;
    const auto moved = [&](int offset) {
        return offset < at ? offset : std::max(at + added, offset + added - removed);
    };
    touched_ = touched_ ? NoteSpan{std::min(moved(touched_->from), at), std::max(moved(touched_->to), at + added)}
                        : NoteSpan{at, at + added};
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
