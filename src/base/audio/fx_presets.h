#pragma once

#include "base/audio/versioned_json.h"
#include "runtime/user_defaults.h"

#include <QString>
#include <QStringList>

#include <array>
#include <map>
#include <optional>
#include <utility>

namespace zv {

/// Effect parameters by name: a position from 0 to 1, or for a choice the index of its option.
using FxValues = std::map<QString, double>;

/// The performer's three effect presets, in slots 1 to 3, and own default values. A plain value that
/// never touches the live parameters. Its stored form keeps what other versions of the program put there.
class ZVFxPresets {
public:
    static constexpr int currentVersion = 2;
    static constexpr int count = 3;
    static constexpr double tolerance = 0.0015;

    /// A knob and the EQ gain that always has the same value.
    static constexpr std::array<std::pair<const char*, const char*>, 2> sameScale{
        {{"low", "eq_lo_g"}, {"high", "eq_hi_g"}}};

    /// All 31 parameters: the knobs, then the details.
    [[nodiscard]] static const QStringList& keys();
    [[nodiscard]] static const QStringList& knobs();
    [[nodiscard]] static const std::map<QString, QStringList>& choices();
    [[nodiscard]] static const FxValues& defaults();
    [[nodiscard]] static const std::array<FxValues, count>& factory();

    [[nodiscard]] static std::optional<int> choiceIndex(const QString& key, const QString& option);

    /// The option nearest to a stored number; none when the key is no choice.
    [[nodiscard]] static std::optional<QString> choiceOption(const QString& key, double value);

    /// Whether `other` matches every parameter that `current` holds, which must be at least one.
    [[nodiscard]] static bool same(const FxValues& current, const FxValues& other);

    [[nodiscard]] static constexpr bool isSlot(int slot) { return slot >= 1 && slot <= count; }

    /// The slot's saved values, else its factory preset; empty when there is no such slot.
    [[nodiscard]] FxValues values(int slot) const;
    [[nodiscard]] bool isFactory(int slot) const { return isSlot(slot) && !saved_[slot - 1]; }

    /// Brings the values into range; the slot's factory preset supplies those that are missing or not finite.
    void save(int slot, const FxValues& values);
    void restoreFactory() { saved_ = {}; }

    [[nodiscard]] const FxValues& userDefaults() const { return userDefaults_; }

    /// `defaults()` with the user's own put over them.
    [[nodiscard]] FxValues defaultValues() const;
    void setDefault(const QStringList& which, const FxValues& from);
    void revertDefault(const QStringList& which);

    [[nodiscard]] int version() const { return version_; }

    /// Members of the wrong kind are dropped; anything but an object gives the initial record.
    [[nodiscard]] static ZVFxPresets fromJson(const Json& stored);
    [[nodiscard]] Json toJson() const;

    /// As a data item of the store, which may be null.
    [[nodiscard]] static ZVFxPresets load(const UserDefaults* store, const QString& key);
    void save(UserDefaults* store, const QString& key) const;

    bool operator==(const ZVFxPresets&) const = default;

private:
    void readSlots(const Json& stored);

    std::array<std::optional<FxValues>, count> saved_;
    int version_ = currentVersion;
    FxValues userDefaults_;

    ZVJSON::object_t extraDflt_;
    std::array<ZVJSON::object_t, count> extraSlots_;
    ZVJSON::object_t extraTop_;
    ZVJSON::array_t extraTail_; ///< slots beyond the third
};

} // namespace zv
