#pragma once

#include "ui/kit/design/view.h"

#include <optional>

namespace zv {

/// What the two kinds of text share. Text is always plain: nothing in it is read as markup.
class TextView : public View {
    Q_OBJECT

public:
    [[nodiscard]] const QString& text() const { return text_; }
    [[nodiscard]] const Font& textFont() const { return font_; }
    [[nodiscard]] const ZVRGB& color() const { return color_; }

    /// For a view made with constants; one made with getters follows those.
    void setText(const QString& text);
    void setTextFont(const Font& font);
    void setColor(const ZVRGB& color);
    void setAlignment(Qt::Alignment alignment);

    /// Whether some of the text is cut off at the present size.
    [[nodiscard]] virtual bool isTruncated() const = 0;

protected:
    TextView(LiveText text, const Font& font, Live<ZVRGB> color, QWidget* parent);
    [[nodiscard]] Qt::Alignment alignment() const { return alignment_; }

private:
    QString text_;
    Font font_;
    ZVRGB color_ = ZVColor::text;
    Qt::Alignment alignment_ = Qt::AlignLeft;
};

/// One line of text, cut with an ellipsis when it gets less room than it asks for.
class Label : public TextView {
    Q_OBJECT

public:
    explicit Label(LiveText text = {}, const Font& font = ZVFont::body, Live<ZVRGB> color = ZVColor::text,
                   QWidget* parent = nullptr);

    /// Lets the text shrink to this fraction of its size before it is cut.
    Label* shrinkTo(double minimumScale);
    Label* elideAt(Qt::TextElideMode place);
    /// Never narrower or wider than its text.
    Label* fixed();
    Label* aligned(Qt::Alignment alignment);

    [[nodiscard]] bool isTruncated() const override;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paint(QPainter& painter) override;

private:
    double minimumScale_ = 1;
    Qt::TextElideMode elide_ = Qt::ElideRight;
};

/// Text that wraps onto as many lines as its width needs.
class WrappingText : public TextView {
    Q_OBJECT

public:
    explicit WrappingText(LiveText text = {}, const Font& font = ZVFont::body, Live<ZVRGB> color = ZVColor::text,
                          QWidget* parent = nullptr);

    /// Cuts the text with an ellipsis on line `lines`; 0 is no limit.
    WrappingText* limitLines(int lines);
    WrappingText* spaceLines(int points);
    /// Lines of even length: a text that needs more than one line is wrapped at the least width that keeps it to as
    /// many, so that no word is left alone on the last.
    WrappingText* evenLines();
    WrappingText* aligned(Qt::Alignment alignment);

    [[nodiscard]] bool isTruncated() const override;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;
    [[nodiscard]] int heightForWidth(int width) const override;
    /// The lines as painted at the present width.
    [[nodiscard]] QStringList lines() const { return shownLines(width()); }

protected:
    void paint(QPainter& painter) override;

private:
    [[nodiscard]] QStringList shownLines(int width) const;
    /// The text wrapped at `width`, evened if asked, before any limit of lines.
    [[nodiscard]] QStringList laidLines(int width) const;

    int lineLimit_ = 0;
    bool even_ = false;
    int lineSpacing_ = 0;
    /// The last lines worked out, which a repaint asks for twice, and asks again for each repaint.
    struct Wrapped {
        QString text;
        Font font;
        int width = 0;
        int lineLimit = 0;
        QStringList lines;
    };
    mutable std::optional<Wrapped> wrapped_;
};

/// The lines that `text` breaks into at `width`; an empty text is one empty line.
[[nodiscard]] QStringList wrapText(const QString& text, const Font& font, double width);

} // namespace zv
