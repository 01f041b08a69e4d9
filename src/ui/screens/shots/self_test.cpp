#include "ui/screens/shots/self_test.h"

#include "base/language/kit_catalog.h"
#include "os/folders.h"
#include "runtime/resources.h"
#include "ui/screens/session/windows/window_fit.h"
#include "ui/screens/shots/layout_check.h"
#include "ui/screens/texts/l10n.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>
#include <cstdio>

namespace zv::SelfTest {
namespace {

constexpr double kChrome = 28;

void say(const QString& line) {
    std::fputs((line + '\n').toUtf8().constData(), stdout);
}

QString listed(const QStringList& texts) {
    QStringList quoted;
    for (const QString& text : texts) quoted << '"' + text + '"';
    return '[' + quoted.join(", ") + ']';
}

QString code(ZVLang lang) {
    return lang == ZVLang::ru ? "ru" : "en";
}

/// One table of one language: its count line, and the keys that it lacks.
template <TextKey Key>
bool checkTable(ZVLang lang, const QString& table, const QString& title, const QString& missingTitle) {
    const TextTable texts = L10n::load(lang, table);
    QStringList missing;
    for (const Key key : allCases<Key>()) {
        if (!texts.contains(rawValue(key))) missing << rawValue(key);
    }
    const std::optional<QString> path = L10n::url(lang, table);
    say(QString("%1%2: %3 шт., из %4").arg(title, code(lang)).arg(texts.size()).arg(path.value_or("НЕ НАЙДЕНЫ")));
    if (missing.isEmpty()) return true;
    say(missingTitle + listed(missing));
    return false;
}

QString installation() {
    return fromPath(os::executablePath().parent_path().parent_path());
}

} // namespace

bool run() {
    bool passed = true;
    for (const ZVLang lang : kAllLangs) {
        passed &= checkTable<K>(lang, "Localizable", "строки ", "  нет ключей: ");
        passed &= checkTable<PK>(lang, "Pro", "строки «Про» ", "  нет ключей «Про»: ");
        passed &= checkTable<AK>(lang, "Audio", "строки «Звук» ", "  нет ключей «Звук»: ");
        for (const LayoutCheck::Problem& problem : LayoutCheck::runAll(lang)) {
            say("  не влезает: " + problem.description());
            passed = false;
        }
    }

    const QStringList problems =
        ZVKitCatalog::selfCheck(installation(), {{"PerformerUI_PerformerUI", L10n::resourceBundle()}});
    for (const QString& problem : problems) {
        say("  каталог строк: " + problem);
        std::fputs(("SELFTEST: " + problem + '\n').toUtf8().constData(), stderr);
        passed = false;
    }
    if (problems.isEmpty()) {
        say(QString("каталог Kit.strings: ru «%1», en «%2»")
                .arg(ZVKitCatalog::text("signin.signInTitle", ZVLang::ru),
                     ZVKitCatalog::text("signin.signInTitle", ZVLang::en)));
    }

    std::vector<std::pair<QString, QRectF>> screens{
        {"1190×773", {0, 0, 1190, 736}}, {"1280×800", {0, 0, 1280, 776}}, {"1470×956", {0, 0, 1470, 919}}};
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        screens.emplace_back("этот экран", QRectF(screen->availableGeometry()));
    }
    for (const auto& [name, visible] : screens) {
        const QRectF frame = WindowFit::initialFrame(visible, kChrome);
        const bool inside = visible.contains(frame);
        say(QString("окно на %1: %2×%3 %4 видимой области")
                .arg(name)
                .arg(static_cast<long long>(std::trunc(frame.width())))
                .arg(static_cast<long long>(std::trunc(frame.height())))
                .arg(inside ? "внутри" : "ВНЕ"));
        passed &= inside;
    }

    say(passed ? "SELFTEST OK" : "SELFTEST FAIL");
    std::fflush(stdout);
    return passed;
}

} // namespace zv::SelfTest
