#pragma once

#include <QObject>

namespace zv {

/// Gives the text that has the keyboard its own editing keys (Ctrl+A, Ctrl+C, Ctrl+V, Ctrl+X, Ctrl+Z and their like)
/// by the key's place, under a layout without Latin letters: Qt knows them only by a Latin letter of some layout the
/// user has, so that with a Russian layout alone Ctrl and the key where "V" is pasted nothing. Watches every window
/// of the application while it lives. Main thread only.
class EditingKeysByPlace : public QObject {
public:
    explicit EditingKeysByPlace(QObject* parent);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace zv
