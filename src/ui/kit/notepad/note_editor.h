#pragma once

#include "runtime/clock.h"
#include "ui/kit/design/view.h"
#include "ui/kit/notepad/image_host.h"
#include "ui/kit/notepad/note_layout.h"

#include <map>
#include <optional>
#include <vector>

namespace zv {

class NoteTextView;

/// The editable view of a notepad tab. It changes no model: it reports what the user does, and shows what
/// its host then holds. Positions count Unicode scalars.
class ZVNoteEditor : public View {
    Q_OBJECT

public:
    struct Options {
        LiveText text = {};
        Live<ZVNoteFormat> format = {};
        Live<double> zoom = 1.0;
        Live<std::optional<ZVNotePeerCaret>> peer = {};
        LiveText label = {};
        Live<std::map<int, QString>> names = {}; ///< by site, for the tooltips of markers
        Live<std::optional<ZVNoteImageHost>> images = {};
        /// Tells one note from another, so that undo never carries an edit into a different tab.
        Live<std::uint64_t> tab = {};

        std::function<void(const QString& text)> onText = {};
        std::function<void(NoteRange selection)> onSelect = {};
        std::function<void(std::vector<QByteArray> images, int at)> onImages = {};
        std::function<void(const QString& id)> onRetry = {};
        std::function<void(const QString& id)> onOpenImage = {};
        std::function<void(const QString& id)> onCancel = {};
    };

    explicit ZVNoteEditor(Options options, Clock& clock = systemClock(), QWidget* parent = nullptr);

    /// A QTextEdit, and the editor's focus proxy.
    [[nodiscard]] NoteTextView* textView() const { return view_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    /// What the text view's contents were made from.
    struct Shown {
        std::uint64_t tab = 0;
        QString text;
        ZVNoteFormat format;
        double zoom = 1;
        std::map<int, QString> names;
        std::optional<ZVNoteImageHost> images;

        bool operator==(const Shown&) const = default;
    };

    [[nodiscard]] Shown wanted() const;
    void apply(const Shown& next);
    /// What of the note to restyle for `next`: all of it, or the UTF-16 span where its text or formats changed.
    [[nodiscard]] std::optional<NoteSpan> changedSpan(const Shown& next) const;
    /// Widens `touched_` by a change of the text view's contents.
    void touch(int at, int removed, int added);

    /// Transfers are not observable, so they are polled for as long as an image has not settled.
    void watch();
    void refreshImages();
    [[nodiscard]] std::vector<ZVNoteImageRef> imageRefs() const;
    [[nodiscard]] std::vector<ZVNoteImageLook> imageLooks() const;

    Options options_;
    Clock& clock_;
    NoteTextView* view_ = nullptr;
    std::optional<Shown> shown_;
    bool styled_ = false; ///< Whether the text view shows the formats of `shown_` too, or only its text.
    /// Where the text view's contents changed since they were last styled, in UTF-16 offsets of its text.
    std::optional<NoteSpan> touched_;
    std::vector<ZVNoteImageLook> looks_;
    Timer timer_;
    double interval_ = 0;
};

} // namespace zv
