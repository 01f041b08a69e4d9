#include "ui/screens/shots/layout_check.h"

#include "session/model/fake_backend.h"
#include "session/model/session_model.h"
#include "ui/kit/design/environment.h"
#include "ui/kit/design/font.h"
#include "ui/kit/design/layout.h"
#include "ui/kit/link/link_status_view.h"
#include "ui/screens/session/artist_layout.h"
#include "ui/screens/session/bottom/bottom_buttons.h"
#include "ui/screens/session/bottom/bottom_faders.h"
#include "ui/screens/session/bottom/bottom_status.h"
#include "ui/screens/session/header/artist_header.h"
#include "ui/screens/session/header/link_status.h"
#include "ui/screens/session/meter_hub.h"
#include "ui/screens/session/stage/artist_stage.h"
#include "ui/screens/session/stage/placeholders.h"
#include "ui/screens/session/stage/sound_drawer.h"
#include "ui/screens/session/stage/stage_plate.h"
#include "ui/screens/shots/shot_clock.h"
#include "ui/screens/texts/performer_controls.h"
#include "ui/screens/texts/theme.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QLayout>
#include <QRegularExpression>

#include <cmath>

namespace zv::LayoutCheck {
namespace {

constexpr int kMeasurePasses = 4;
constexpr double kSlack = 0.5;
constexpr int kSystemFont = 12;

/// Holds one view, in the dark scheme with hidden focus rings, while it is measured.
class Measure {
public:
    explicit Measure(QWidget* view) : view_(view), holder_(Plate{}, layers({view})) {
        holder_.setAttribute(Qt::WA_DontShowOnScreen);
        holder_.layout()->setSizeConstraint(QLayout::SetNoConstraint);
        setEnvironment(&holder_, &Environment::colorScheme, ColorScheme::dark);
        setEnvironment(&holder_, &Environment::zvStaticRendering, true);
        performerControls(&holder_, false);
        // Measured, never drawn.
        holder_.setUpdatesEnabled(false);
    }

    void layOut(QSize size) {
        holder_.resize(size);
        holder_.show();
        for (int pass = 0; pass < kMeasurePasses; ++pass) {
            settle();
            QCoreApplication::sendPostedEvents();
            holder_.layout()->activate();
        }
    }

    [[nodiscard]] QSizeF ideal() {
        layOut(kRoomy);
        layOut(wanted());
        return wanted();
    }

    [[nodiscard]] double heightAt(double width) {
        layOut({int(std::ceil(width)), kRoomy.height()});
        const int wrapped = view_->hasHeightForWidth() ? view_->heightForWidth(int(std::ceil(width))) : -1;
        return wrapped >= 0 ? wrapped : view_->sizeHint().height();
    }

private:
    static constexpr QSize kRoomy{2000, 2000};

    /// The size that a layout would give the view: its hint within its own limits.
    [[nodiscard]] QSize wanted() const {
        return view_->sizeHint().expandedTo(view_->minimumSize()).boundedTo(view_->maximumSize());
    }

    QWidget* view_;
    Panel holder_;
};

double textWidth(const QString& text, const QFont& font) {
    return QFontMetricsF(font).horizontalAdvance(text);
}

double textHeight(const QString& text, const QFont& font, double width) {
    return QFontMetricsF(font).boundingRect(QRectF(0, 0, width, 1e6), Qt::TextWordWrap, text).height();
}

QFont systemFont(double size) {
    return Font{size}.qfont();
}

/// As the named table gives it for the run's producer: the "_noname" twin when the name is blank.
QString named(const L10n& t, K key) {
    return L10n::fill(t.table(), rawValue(key), t.producerName, t.hasName());
}

template <typename View>
View* showingNumbers(View* view, const SessionModel& model) {
    setEnvironment(view, &Environment::zvShowNumbers, model.showNumbers());
    return view;
}

void takes(FakeBackend& backend, int count) {
    for (int take = 0; take < count; ++take) {
        backend.startRecording();
        backend.stopRecording();
    }
}

struct Maker {
    const QString& name;
    const std::optional<QString>& performer;

    Scenario plain(const QString& state, bool linked) const {
        Scenario s{state, nullptr, std::make_shared<FakeBackend>(name, performer, linked), nullptr};
        s.model = SessionModel::make(s.backend, ParamTable::standard());
        return s;
    }

    Scenario timed(const QString& state, bool linked) const {
        auto clock = std::make_shared<ShotClock>();
        Scenario s{state, clock, std::make_shared<FakeBackend>(name, performer, linked), nullptr};
        s.model = SessionModel::make(s.backend, ParamTable::standard(), *clock);
        return s;
    }

    Scenario late(const QString& state) const {
        Scenario s = timed(state, false);
        s.clock->advance(16);
        s.model->connectingTick();
        return s;
    }

    Scenario weak(const QString& state, const std::function<void(FakeBackend&)>& setup) const {
        Scenario s = timed(state, true);
        s.backend->producerJoin();
        setup(*s.backend);
        s.backend->weakLink(true);
        s.clock->advance(2);
        s.model->weakTick();
        s.model->gradeTick();
        s.clock->advance(15);
        s.model->gradeTick();
        s.clock->advance(3);
        s.model->gradeTick();
        return s;
    }

    Scenario lost(const QString& state, bool recording) const {
        Scenario s = timed(state, true);
        s.backend->producerJoin();
        if (recording) s.backend->startRecording();
        s.backend->linkUp(false);
        s.clock->advance(16);
        s.model->connectingTick();
        return s;
    }

    /// Linked, on the script's clock, then `steps`: for a state that lasts a while.
    Scenario timedWith(const QString& state, const std::function<void(FakeBackend&, SessionModel&)>& steps) const {
        Scenario s = timed(state, true);
        steps(*s.backend, *s.model);
        return s;
    }

    /// Linked, no clock, then `steps`.
    Scenario with(const QString& state, const std::function<void(FakeBackend&, SessionModel&)>& steps,
                  bool linked = true) const {
        Scenario s = plain(state, linked);
        steps(*s.backend, *s.model);
        return s;
    }
};

void join(FakeBackend& b, SessionModel&) {
    b.producerJoin();
}

void pushToTalk(SessionModel& m) {
    m.set(ParamKey::hear, ParamValue::choice(HearMode::ptt));
}

} // namespace

QString Problem::description() const {
    const auto whole = [](double value) { return QString::number(static_cast<long long>(std::trunc(value))); };
    return QString("%1×%2 · %3 · %4 · %5: нужно %6 pt, есть %7 pt")
        .arg(size.width())
        .arg(size.height())
        .arg(lang == ZVLang::ru ? "ru" : "en", state, part, whole(need), whole(have));
}

QString longName(ZVLang lang) {
    return lang == ZVLang::ru ? "Велимирон-Светогорий" : "Corvelinus Tamberlyn";
}

const std::vector<QSize>& checkedSizes() {
    static const std::vector<QSize> all{{1024, 640}, {1280, 800}, {1470, 956}};
    return all;
}

std::vector<Scenario> scenarios(const QString& name, const std::optional<QString>& performer) {
    const Maker m{name, performer};
    const auto noWeakSetup = [](FakeBackend&) {};
    std::vector<Scenario> all;
    all.push_back(m.plain("подключаемся", false));
    all.push_back(m.late("долго подключаемся"));
    all.push_back(m.plain("ждём", true));
    all.push_back(m.with("разговор", join));
    all.push_back(m.with("говорит", [](FakeBackend& b, SessionModel&) {
        b.producerJoin();
        b.talk(true);
    }));
    all.push_back(m.with("запись", [](FakeBackend& b, SessionModel&) {
        b.producerJoin();
        takes(b, bigTake);
        b.startRecording();
    }));
    // On the script's clock: on the system's, the saved take's plate went 3.5 s after the scenario was made, before
    // its picture was taken on a busy machine.
    all.push_back(m.timedWith("сохранён", [](FakeBackend& b, SessionModel&) {
        b.producerJoin();
        takes(b, bigTake);
    }));
    all.push_back(m.with("микрофон", [](FakeBackend& b, SessionModel& model) {
        b.producerJoin();
        model.toggleMic();
    }));
    all.push_back(m.weak("слабая", noWeakSetup));
    all.push_back(m.weak("слабая, запись", [](FakeBackend& b) { b.startRecording(); }));
    all.push_back(m.weak("слабая, текст", [](FakeBackend& b) { b.giveLyrics(FakeBackend::sampleLyrics()); }));
    all.push_back(m.lost("сессии нет", false));
    all.push_back(m.lost("сессии нет, запись", true));
    all.push_back(m.with("текст", [](FakeBackend& b, SessionModel&) {
        b.producerJoin();
        b.giveLyrics(FakeBackend::sampleLyrics());
    }));
    all.push_back(m.with("проект", [](FakeBackend& b, SessionModel&) {
        b.producerJoin();
        b.showProject(true);
    }));
    all.push_back(m.with("панель", [](FakeBackend& b, SessionModel& model) {
        b.producerJoin();
        model.soundOpen = true;
        b.producerSet("reverb", ParamValue::level(0.9));
    }));
    all.push_back(m.with("звук, ждём", [](FakeBackend&, SessionModel& model) { model.soundOpen = true; }));
    all.push_back(m.with("звук, говорит", [](FakeBackend& b, SessionModel& model) {
        b.producerJoin();
        b.talk(true);
        model.soundOpen = true;
    }));
    all.push_back(m.with("звук, запись", [](FakeBackend& b, SessionModel& model) {
        b.producerJoin();
        model.soundOpen = true;
        takes(b, bigTake);
        b.startRecording();
    }));
    all.push_back(m.with("звук, микрофон", [](FakeBackend& b, SessionModel& model) {
        b.producerJoin();
        model.soundOpen = true;
        model.toggleMic();
    }));
    all.push_back(m.with("звук, текст", [](FakeBackend& b, SessionModel& model) {
        b.producerJoin();
        model.soundOpen = true;
        b.giveLyrics(FakeBackend::sampleLyrics());
    }));
    all.push_back(m.with("звук, по кнопке", [](FakeBackend& b, SessionModel& model) {
        b.producerJoin();
        model.soundOpen = true;
        pushToTalk(model);
    }));
    all.push_back(m.with("без цифр", [](FakeBackend& b, SessionModel& model) {
        b.producerJoin();
        model.showNumbers = false;
    }));
    all.push_back(m.with("без цифр, звук", [](FakeBackend& b, SessionModel& model) {
        b.producerJoin();
        model.showNumbers = false;
        model.soundOpen = true;
    }));
    all.push_back(m.with("по кнопке", [](FakeBackend& b, SessionModel& model) {
        b.producerJoin();
        pushToTalk(model);
    }));
    all.push_back(m.with("ждём, AirDrop", [](FakeBackend& b, SessionModel&) { b.netServices(true); }));
    all.push_back(m.with("подключаемся, AirDrop", [](FakeBackend& b, SessionModel&) { b.netServices(true); }, false));
    all.push_back(m.with("звук, ждём, AirDrop", [](FakeBackend& b, SessionModel& model) {
        b.netServices(true);
        model.soundOpen = true;
    }));
    all.push_back(m.with("звук, говорит, AirDrop", [](FakeBackend& b, SessionModel& model) {
        b.netServices(true);
        b.producerJoin();
        b.talk(true);
        model.soundOpen = true;
    }));
    all.push_back(m.with("звук, запись, AirDrop", [](FakeBackend& b, SessionModel& model) {
        b.netServices(true);
        b.producerJoin();
        model.soundOpen = true;
        b.startRecording();
    }));
    all.push_back(m.with("мало места", [](FakeBackend& b, SessionModel&) {
        b.producerJoin();
        b.troubles({Trouble::bbSpace});
    }));
    all.push_back(m.with("мало места, звук", [](FakeBackend& b, SessionModel& model) {
        b.producerJoin();
        model.soundOpen = true;
        b.troubles({Trouble::lowDisk});
    }));
    return all;
}

QSizeF idealSize(QWidget* view) {
    Measure measure(view);
    return measure.ideal();
}

double idealHeight(QWidget* view, double width) {
    Measure measure(view);
    return measure.heightAt(width);
}

double headerNeed(SessionModel& model, const L10n& t) {
    PerformerEnvironment environment;
    environment.openArtistSettings = [] {};
    auto* header = new ArtistHeader(model, SessionTexts(t), environment);
    setEnvironment(header, &Environment::zvHeaderDensity, ZVHeaderDensity::tightest);
    const double width = idealSize(header).width();

    double give = 0;
    if (const std::optional<ZVLinkStatusText> status = LinkStatus::status(model, t)) {
        const auto measured = [&](bool lines) {
            return idealSize(
                       new ZVLinkStatusView(*status, {.showLines = lines, .tooltip = std::nullopt, .awdlOff = {}}))
                .width();
        };
        give = measured(true) - measured(false);
    } else {
        const QString label = LinkStatus::look(model.headerLink(), t, model.linkGrade(), model.linkMeasure()).text;
        give = textWidth(label, systemFont(13)) - 150;
    }
    return width - std::max(give, 0.0);
}

std::vector<Problem> run(ZVLang lang, const std::optional<QString>& given, QSize size) {
    const QString name = given.value_or(longName(lang));
    const double W = size.width();
    const double H = size.height();
    MeterHub hub;
    hub.apply(FakeBackend::sampleFrame(-60, -120, false, true), std::nullopt, false);
    const std::vector<Scenario> all = scenarios(name);
    const L10n t(lang, name);

    std::vector<Problem> problems;
    for (const Scenario& scenario : all) {
        SessionModel& model = *scenario.model;
        const auto check = [&](const QString& part, double need, double have) {
            if (need > have + kSlack) problems.push_back({lang, scenario.name, part, need, have, size});
        };
        const double S = std::max((W - 40 - 124 - 56) / 2, 0.0);
        const double M = H - 192;
        const double G = W - 24 - (model.textOpen() ? 392 : 0);
        const double I = model.soundOpen() ? G - 372 : G;
        const SessionTexts texts(t);

        check("шапка", headerNeed(model, t), W);
        const QSizeF faders =
            idealSize(showingNumbers(new BottomFaders(model, texts, hub, ArtistLayout::faderTrackMin), model));
        check("низ: фейдеры", faders.width() + ArtistLayout::rightGap + ArtistLayout::rightTextMin, S);
        check("низ: фейдеры, высота", faders.height(), 116);
        const double captionWidth = std::min<double>(
            std::clamp<double>(std::min<double>(S - 270, BottomStatus::textWidth(BottomStatus::state(model, t)) + 2),
                               120, 240),
            240);
        const int caption = static_cast<int>(captionWidth);
        check("низ: подпись, высота",
              idealHeight(showingNumbers(new BottomStatus(model, texts, caption), model), captionWidth), 124);
        check("низ: кнопки справа", idealSize(new BottomButtons(model, texts, std::optional<int>(), true)).width(), S);

        if (const std::optional<ArtistStage::Plate> plate = ArtistStage::topPlate(model, t)) {
            check("плашка сверху", idealSize(new StagePlate(*plate)).width(), I - 32);
        }
        const StageContent stage = model.stage();
        if (stage == StageContent::video || stage == StageContent::lyrics) {
            check("сцена: круг", 350, M);
            check("сцена: своя камера", 249, M);
        }
        if (model.textOpen()) {
            check("текст: видео ≥ 480", 480, G);
            check("текст: заголовок", textWidth(named(t, K::lyrics_from), systemFont(16)) + 12 + 28, 344);
            QString showing = named(t, K::lyrics_showing);
            showing.replace(QRegularExpression("\\{tab\\}"), named(t, K::lyrics_tab));
            check("текст: показывает", textWidth(showing, systemFont(kSystemFont)), 344);
        }
        if (model.soundOpen()) {
            check("мой звук: подсказка пресетов", textHeight(named(t, K::preset_hint), systemFont(kSystemFont), 328),
                  16);
            const std::vector<ParamSpec> effects = model.specs(ParamSpec::Place::fx);
            for (const ParamSpec& spec : effects) {
                const std::optional<PK> pro = keyFromRawValue<PK>("pro_" + spec.key);
                const QString label = pro ? t(*pro) : L10n::fill(t.table(), spec.key, t.producerName, t.hasName());
                check("мой звук: " + spec.key, textWidth(label, systemFont(kSystemFont)),
                      312.0 / static_cast<double>(effects.size()));
            }
            check("мой звук: высота",
                  idealHeight(showingNumbers(new SoundDrawer(model, texts, hub, false, nullptr), model), 360), M - 24);
        }
        if (const std::optional<CenterCard> card = model.centerCard()) {
            if (card->kind == CenterCard::Kind::waiting) {
                const K title = card->connection == Connection::connecting       ? K::conn_title
                                : card->connection == Connection::connectingLong ? K::conn_long_title
                                : card->connection == Connection::refused        ? K::conn_refused_title
                                                                                 : K::wait_title;
                check("ожидание: заголовок", textWidth(named(t, title), Theme::fontTitle), I - 48);
                check("ожидание: высота", idealHeight(new WaitingContent(model, card->connection, texts), I), M);
            } else {
                check("сессии нет: заголовок", textWidth(named(t, K::conn_long_title), Theme::fontTitle), G - 80);
                check("сессии нет: высота",
                      idealHeight(new WaitingCard(Connection::connectingLong, texts, true, std::optional<QString>()),
                                  G - 32),
                      M);
            }
        }
    }
    return problems;
}

std::vector<Problem> runAll(ZVLang lang, const std::optional<QString>& name) {
    std::vector<std::optional<QString>> names;
    if (name) {
        names = {name};
    } else {
        names = {longName(lang), QString()};
    }
    std::vector<Problem> all;
    for (const QSize size : checkedSizes()) {
        for (const std::optional<QString>& each : names) {
            std::vector<Problem> found = run(lang, each, size);
            all.insert(all.end(), found.begin(), found.end());
        }
    }
    return all;
}

} // namespace zv::LayoutCheck
