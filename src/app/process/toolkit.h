#pragma once

#include <QApplication>

#include <optional>
#include <stdexcept>

namespace zv {

/// Qt's application object, named, dressed and given its icon. It has to outlive every widget.
class Toolkit {
public:
    /// Where windows go, unless QT_QPA_PLATFORM says otherwise.
    enum class Screen { desktop, offscreen };

    struct NoDisplay : std::runtime_error {
        using std::runtime_error::runtime_error;
    };

    /// Throws `NoDisplay` where Qt itself would abort.
    explicit Toolkit(Screen screen);

private:
    // Qt sees none of our command line, whose options it might take for its own.
    std::vector<QByteArray> words_;
    std::vector<char*> argv_;
    int argc_ = 0;
    std::optional<QApplication> application_;
};

/// The name by which people know the application.
[[nodiscard]] QString applicationTitle();

} // namespace zv
