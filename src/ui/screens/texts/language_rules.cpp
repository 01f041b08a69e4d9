#include "ui/screens/texts/language_rules.h"

namespace zv {

ZVLang systemLang(const QProcessEnvironment& environment, const QStringList& preferred) {
    return langFromRawValue(environment.value("PERFORMER_LANG")).value_or(langFromSystem(preferred));
}

SK pendingTakesKey(qint64 count, ZVLang lang) {
    if (lang == ZVLang::en) return count == 1 ? SK::as_bb_pending_one : SK::as_bb_pending_many;

    const qint64 lastDigit = count % 10;
    const bool teen = count % 100 / 10 == 1;
    if (teen) return SK::as_bb_pending_many;
    if (lastDigit == 1) return SK::as_bb_pending_one;
    return lastDigit >= 2 && lastDigit <= 4 ? SK::as_bb_pending_few : SK::as_bb_pending_many;
}

} // namespace zv
