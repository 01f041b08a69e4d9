#include "ui/kit/effects/mix_strings.h"

namespace zv {
namespace {

ZVMixStrings loadWhole(ZVLang lang) {
    ZVMixStrings strings = ZVMixStrings::load(lang);
    strings.defaults = ZVBlockDefaultsStrings::load(lang);
    strings.eq = ZVEQStrings::load(lang);
    strings.eq.decimalComma = usesDecimalComma(lang);
    // The keyboard's layout need not be that of the interface, so both languages' units are understood.
    strings.eq.inputHz = {"hz", "гц"};
    strings.eq.inputKHz = {"khz", "кгц"};
    strings.eq.inputDB = {"db", "дб"};
    strings.eq.inputKilo = {"k", "к"};
    return strings;
}

} // namespace

const ZVMixStrings& ZVMixStrings::forLang(ZVLang lang) {
    static const ZVMixStrings english = loadWhole(ZVLang::en);
    static const ZVMixStrings russian = loadWhole(ZVLang::ru);
    return lang == ZVLang::ru ? russian : english;
}

QString ZVMixStrings::name(ZVMixGroup group) const {
    switch (group) {
    case ZVMixGroup::reverb: return reverb;
    case ZVMixGroup::delay: return delay;
    case ZVMixGroup::eq: return equalizer;
    case ZVMixGroup::comp: return comp;
    }
    return {};
}

std::vector<ZVEQStrings::Field> ZVEQStrings::catalogFields() {
    return {
        {"title", &ZVEQStrings::title},
        {"lowCut", &ZVEQStrings::lowCut},
        {"low", &ZVEQStrings::low},
        {"mid", &ZVEQStrings::mid},
        {"high", &ZVEQStrings::high},
        {"shelf", &ZVEQStrings::shelf},
        {"bell", &ZVEQStrings::bell},
        {"analyzer", &ZVEQStrings::analyzer},
        {"reset", &ZVEQStrings::reset},
        {"unitHz", &ZVEQStrings::unitHz},
        {"unitKHz", &ZVEQStrings::unitKHz},
        {"unitDB", &ZVEQStrings::unitDB},
        {"qLabel", &ZVEQStrings::qLabel},
        {"off", &ZVEQStrings::off},
        {"slope", &ZVEQStrings::slope},
        {"helpPlot", &ZVEQStrings::helpPlot},
        {"helpAnalyzer", &ZVEQStrings::helpAnalyzer},
        {"helpReset", &ZVEQStrings::helpReset},
        {"helpFreq", &ZVEQStrings::helpFreq},
        {"helpGain", &ZVEQStrings::helpGain},
        {"helpQ", &ZVEQStrings::helpQ},
        {"helpType", &ZVEQStrings::helpType},
        {"curveLabel", &ZVEQStrings::curveLabel},
    };
}

std::vector<ZVBlockDefaultsStrings::Field> ZVBlockDefaultsStrings::catalogFields() {
    return {
        {"set", &ZVBlockDefaultsStrings::set},
        {"revert", &ZVBlockDefaultsStrings::revert},
        {"helpSet", &ZVBlockDefaultsStrings::helpSet},
        {"helpRevert", &ZVBlockDefaultsStrings::helpRevert},
    };
}

std::vector<ZVMixStrings::Field> ZVMixStrings::catalogFields() {
    return {
        {"reverb", &ZVMixStrings::reverb},
        {"delay", &ZVMixStrings::delay},
        {"equalizer", &ZVMixStrings::equalizer},
        {"comp", &ZVMixStrings::comp},
        {"compressor", &ZVMixStrings::compressor},
        {"helpOpen", &ZVMixStrings::helpOpen},
        {"helpValue", &ZVMixStrings::helpValue},
        {"level", &ZVMixStrings::level},
        {"decay", &ZVMixStrings::decay},
        {"preDelay", &ZVMixStrings::preDelay},
        {"lowCut", &ZVMixStrings::lowCut},
        {"highCut", &ZVMixStrings::highCut},
        {"damping", &ZVMixStrings::damping},
        {"feedback", &ZVMixStrings::feedback},
        {"toReverb", &ZVMixStrings::toReverb},
        {"amount", &ZVMixStrings::amount},
        {"ratio", &ZVMixStrings::ratio},
        {"attack", &ZVMixStrings::attack},
        {"release", &ZVMixStrings::release},
        {"makeUp", &ZVMixStrings::makeUp},
        {"room", &ZVMixStrings::room},
        {"hall", &ZVMixStrings::hall},
        {"quarter", &ZVMixStrings::quarter},
        {"eighth", &ZVMixStrings::eighth},
        {"dotted", &ZVMixStrings::dotted},
        {"pingPong", &ZVMixStrings::pingPong},
        {"unitSeconds", &ZVMixStrings::unitSeconds},
        {"unitMilliseconds", &ZVMixStrings::unitMilliseconds},
        {"automatic", &ZVMixStrings::automatic},
    };
}

} // namespace zv
