#pragma once

/// The main window in fixed session states, each driven by a script over the demo backend on a clock of its own,
/// and the scenario records that describe further states by switches instead of a script.

#include "base/language/lang.h"
#include "session/model/vocabulary/media_status.h"
#include "ui/kit/design/environment.h"
#include "ui/kit/effects/preset_shot.h"
#include "ui/screens/session/artist_layout.h"

#include <QSize>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace zv {

class ArtistViewState;
class FakeBackend;
class SessionModel;
class ShotClock;

namespace ArtistShots {

/// A model with what it needs to live: its backend and its clock.
struct Session {
    std::shared_ptr<ShotClock> clock;
    std::shared_ptr<FakeBackend> backend;
    std::shared_ptr<SessionModel> model;
};

struct Shot {
    QString name;
    /// The state in query form, for the list of references; drawing never reads it.
    QString props;
    /// Drives the session into the shot's state; the language picks the sample texts.
    std::function<void(FakeBackend&, SessionModel&, ShotClock&, ZVLang)> setup;
    RemoteVideo video = RemoteVideo::live;
};

[[nodiscard]] const std::vector<QSize>& sizes();
[[nodiscard]] const std::vector<Shot>& shots();
/// Every byte but letters and digits as "%XX".
[[nodiscard]] QString percentEncoded(const QString& text);

[[nodiscard]] Session model(const Shot& shot, ZVLang lang);
/// The main window of the shot; it keeps its session alive.
[[nodiscard]] QWidget* view(const Shot& shot, ZVLang lang);
/// Each shot at each size in each language, as "our-NAME-WIDTH-LANG.png" at twice the point size, in `folder`,
/// or in its subfolder r142 unless `flat`.
int render(const QString& folder, bool flat);

// ---- Scenario records

enum class T13Notepad { marker, window };

struct T02 {
    QString name;
    bool swapped = false;
    StageCorner corner = StageCorner::bottomRight;
    bool sound = false;
    std::map<QString, double> fx = {};
    bool rec = false;
    RemoteVideo remote = RemoteVideo::live;
    bool weak = false;
    bool remotePortrait = false;
    bool myPortrait = false;
    bool hover = false;
    int seconds = 0;
    bool reconnecting = false;
    std::optional<QString> producer = {};
    ZVScribbleStyle scribble = ZVScribbleStyle::oneLine;
    std::optional<ZVPresetShot> preset = {};
    std::optional<T13Notepad> t13 = {};
    bool lowSpace = false;
};

[[nodiscard]] const std::vector<T02>& t02();
[[nodiscard]] const std::vector<T02>& t03();
[[nodiscard]] const std::vector<T02>& t05();
[[nodiscard]] T02 t04(const QString& producer, const QString& name, ZVScribbleStyle scribble);

struct T02Session {
    Session session;
    std::shared_ptr<ArtistViewState> view;
};

[[nodiscard]] T02Session t02Model(const T02& scenario, ZVLang lang);
/// The main window over a scenario's session; it keeps the session alive.
[[nodiscard]] QWidget* screen(const T02Session& session, const T02& scenario, ZVLang lang);
[[nodiscard]] QWidget* t02View(const T02& scenario, ZVLang lang);
/// The main window with the notepad in a window of its own over it, `size` points large.
[[nodiscard]] QWidget* t13WindowView(const T02& scenario, ZVLang lang, QSize size);

/// Where the notepad's window lies over a main window of `size`.
[[nodiscard]] QRect t13WindowFrame(QSize size);

} // namespace ArtistShots

/// `view` in a frame that keeps `kept` alive until the view is gone.
[[nodiscard]] QWidget* keptWith(QWidget* view, std::shared_ptr<void> kept);

} // namespace zv
