#pragma once

/// The parameters that producer and performer share. The engine keeps the same table, in the same order.

#include <QStringList>
#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <variant>
#include <vector>

namespace zv {

enum class Party { performer, producer };

[[nodiscard]] QString rawValue(Party party);
[[nodiscard]] std::optional<Party> partyNamed(const QString& rawValue);

class ParamValue {
public:
    [[nodiscard]] static ParamValue level(double value) { return ParamValue(value); }
    [[nodiscard]] static ParamValue flag(bool value) { return ParamValue(value); }
    [[nodiscard]] static ParamValue choice(QString value) { return ParamValue(std::move(value)); }
    [[nodiscard]] static ParamValue integer(std::int64_t value) { return ParamValue(value); }

    /// Each is none for a value of another kind.
    [[nodiscard]] std::optional<double> asLevel() const { return as<double>(); }
    [[nodiscard]] std::optional<bool> asFlag() const { return as<bool>(); }
    [[nodiscard]] std::optional<QString> asChoice() const { return as<QString>(); }
    [[nodiscard]] std::optional<std::int64_t> asInteger() const { return as<std::int64_t>(); }

    bool operator==(const ParamValue&) const = default;

private:
    using Content = std::variant<double, bool, QString, std::int64_t>;

    explicit ParamValue(Content content) : content_(std::move(content)) {}

    template <class T>
    [[nodiscard]] std::optional<T> as() const {
        if (const T* value = std::get_if<T>(&content_)) return *value;
        return std::nullopt;
    }

    Content content_;
};

struct ParamSpec {
    enum class Kind { choice, integer, level, flag };
    enum class Place { mix, mic, fx, fxDetail, hearing, scene, talk, offscreen };

    QString key;
    Kind kind;
    ParamValue initial;
    Place place;
    std::set<Party> writers = {Party::performer, Party::producer};
    QStringList choices;     ///< of a choice, in order
    std::int64_t lowest = 0; ///< of an integer, like `highest`
    std::int64_t highest = 0;

    [[nodiscard]] static ParamSpec level(QString key, double initial, Place place);
    [[nodiscard]] static ParamSpec flag(QString key, bool initial, Place place);
    [[nodiscard]] static ParamSpec choice(QString key, QStringList choices, QString initial, Place place);
    [[nodiscard]] ParamSpec writtenOnlyBy(Party writer) const;

    /// Whether the value is of this parameter's kind. One that is merely out of range is accepted.
    [[nodiscard]] bool accepts(const ParamValue& value) const;
    [[nodiscard]] ParamValue normalized(const ParamValue& value) const;

    bool operator==(const ParamSpec&) const = default;
};

/// The model's state of one parameter. Writer and time are none while it has its initial value.
struct ParamEntry {
    ParamValue value;
    std::optional<Party> by;
    std::optional<double> at;

    bool operator==(const ParamEntry&) const = default;
};

namespace ParamKey {

inline constexpr const char* music = "music";
inline constexpr const char* voice = "voice";
inline constexpr const char* click = "click";
inline constexpr const char* clickOn = "click_on";
inline constexpr const char* mic = "mic";
inline constexpr const char* hear = "hear";
inline constexpr const char* scene = "scene";
inline constexpr const char* pmic = "pmic";
inline constexpr const char* talk = "talk";
inline constexpr const char* dimOn = "dim_on";
inline constexpr const char* dimDb = "dim_db";
inline constexpr const char* clickBar = "click_bar";

inline constexpr std::array cueChannels = {music, voice, click, talk};

[[nodiscard]] inline QString pan(const QString& channel) {
    return "pan_" + channel;
}
[[nodiscard]] inline QString mute(const QString& channel) {
    return "mute_" + channel;
}
[[nodiscard]] inline QString solo(const QString& channel) {
    return "solo_" + channel;
}

} // namespace ParamKey

/// The values of "hear": whether the performer must hold a key to talk.
namespace HearMode {
inline constexpr const char* always = "hear_always";
inline constexpr const char* ptt = "hear_ptt";
} // namespace HearMode

/// The values of "scene": what the performer's stage shows.
namespace SceneKind {
inline constexpr const char* video = "video";
inline constexpr const char* lyrics = "lyrics";
inline constexpr const char* project = "project";
} // namespace SceneKind

/// The values of "pmic": how the producer's talkback opens.
namespace ProducerMic {
inline constexpr const char* open = "open";
inline constexpr const char* ptt = "ptt";
inline constexpr const char* automatic = "auto";
} // namespace ProducerMic

namespace ParamTable {

[[nodiscard]] const std::vector<ParamSpec>& standard();
/// Null when `table` has no such key.
[[nodiscard]] const ParamSpec* find(const std::vector<ParamSpec>& table, const QString& key);

} // namespace ParamTable

/// A cue level as the faders show it. The engine's gain is (level / 0.8) cubed, so 0.8 is 0 dB.
namespace MixGain {

inline constexpr double silentDB = -90;

[[nodiscard]] double db(double level);
[[nodiscard]] double level(double db);

} // namespace MixGain

} // namespace zv
