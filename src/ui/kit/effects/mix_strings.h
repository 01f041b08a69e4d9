#pragma once

// The texts of the effect panels, from the kits' catalogue.

#include "base/language/catalog_strings.h"
#include "base/language/lang.h"
#include "ui/kit/effects/mix_group.h"

#include <QStringList>

#include <vector>

namespace zv {

struct ZVEQStrings : ZVCatalogStrings<ZVEQStrings> {
    QString title, lowCut, low, mid, high, shelf, bell, analyzer, reset;
    QString unitHz, unitKHz, unitDB, qLabel, off, slope;
    QString helpPlot, helpAnalyzer, helpReset, helpFreq, helpGain, helpQ, helpType, curveLabel;
    bool decimalComma = false;
    /// The units that may follow a typed number, in lower case.
    QStringList inputHz, inputKHz, inputDB, inputKilo;

    static constexpr const char* catalogPrefix = "eq";
    [[nodiscard]] static std::vector<Field> catalogFields();
};

/// The row that saves a block's values as its defaults.
struct ZVBlockDefaultsStrings : ZVCatalogStrings<ZVBlockDefaultsStrings> {
    QString set, revert, helpSet, helpRevert;

    static constexpr const char* catalogPrefix = "blockdef";
    [[nodiscard]] static std::vector<Field> catalogFields();
};

struct ZVMixStrings : ZVCatalogStrings<ZVMixStrings> {
    QString reverb, delay, equalizer, comp, compressor, helpOpen, helpValue;
    QString level, decay, preDelay, lowCut, highCut, damping, feedback, toReverb;
    QString amount, ratio, attack, release, makeUp;
    QString room, hall, quarter, eighth, dotted, pingPong;
    QString unitSeconds, unitMilliseconds, automatic;
    ZVEQStrings eq;
    ZVBlockDefaultsStrings defaults;

    /// Whole, with the texts of the EQ and of the defaults row.
    [[nodiscard]] static const ZVMixStrings& forLang(ZVLang lang);
    [[nodiscard]] QString name(ZVMixGroup group) const;

    static constexpr const char* catalogPrefix = "mix";
    [[nodiscard]] static std::vector<Field> catalogFields();
};

} // namespace zv
