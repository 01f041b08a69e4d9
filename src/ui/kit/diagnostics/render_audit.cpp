#include "ui/kit/diagnostics/render_audit.h"

#include <QGraphicsEffect>
#include <QWidget>

#include <cxxabi.h>
#include <sys/resource.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace zv::ZVRenderAudit {
namespace {

constexpr qsizetype kNamesInPath = 4;

QList<QWidget*> childrenOf(const QWidget& widget) {
    return widget.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
}

template <typename Effect>
const Effect* effectOf(const QWidget& widget) {
    const auto* effect = qobject_cast<const Effect*>(widget.graphicsEffect());
    return effect && effect->isEnabled() ? effect : nullptr;
}

/// How far the mask's top row is cut back at its corner.
int cornerRadius(const QWidget& widget) {
    const QRegion mask = widget.mask();
    return mask.isEmpty() ? 0 : mask.begin()->left() - mask.boundingRect().left();
}

/// Every graphics effect paints its widget into a pixmap first; the known ones get a reason of their own.
QStringList effectReasons(const QWidget& widget) {
    if (!effectOf<QGraphicsEffect>(widget)) return {};
    if (const auto* shadow = effectOf<QGraphicsDropShadowEffect>(widget)) {
        return {"shadow-no-path:r" + QString::number(static_cast<int>(shadow->blurRadius()))};
    }
    if (effectOf<QGraphicsBlurEffect>(widget) || effectOf<QGraphicsColorizeEffect>(widget)) return {"filters"};
    if (const auto* fade = effectOf<QGraphicsOpacityEffect>(widget)) {
        if (fade->opacity() >= 1 || childrenOf(widget).isEmpty()) return {};
        return {"group-opacity:" + QString::number(fade->opacity())};
    }
    return {"rasterize"};
}

void visit(const QWidget& widget, QStringList trail, std::vector<Finding>& findings) {
    trail << className(widget);
    if (trail.size() > kNamesInPath) trail.removeFirst();
    if (const QStringList reasons = costly(widget); !reasons.isEmpty()) {
        findings.push_back({trail.join('/'), reasons, widget.size()});
    }
    for (const QWidget* child : childrenOf(widget)) visit(*child, trail, findings);
}

double secondsOf(const timeval& time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

} // namespace

QString Finding::description() const {
    return path + '@' + ZVRenderAudit::size(size) + ':' + what.join(',');
}

double processCPU() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return secondsOf(usage.ru_utime) + secondsOf(usage.ru_stime);
}

QString size(QSizeF size) {
    return QString("%1x%2").arg(static_cast<int>(size.width())).arg(static_cast<int>(size.height()));
}

QString className(const QWidget& widget) {
    const std::unique_ptr<char, decltype(&std::free)> name(
        abi::__cxa_demangle(typeid(widget).name(), nullptr, nullptr, nullptr), std::free);
    return QString::fromLatin1(name.get()).section('<', 0, 0).section("::", -1);
}

QStringList costly(const QWidget& widget) {
    QStringList reasons;
    if (!widget.mask().isEmpty()) reasons << "mask";
    reasons << effectReasons(widget);
    if (const int radius = cornerRadius(widget); radius > 0 && !childrenOf(widget).isEmpty()) {
        reasons << "corner-clip:r" + QString::number(radius);
    }
    if (widget.isWindow() && widget.testAttribute(Qt::WA_TranslucentBackground)) reasons << "compositing-filter";
    return reasons;
}

std::vector<Finding> audit(const QWidget& root) {
    std::vector<Finding> findings;
    visit(root, {}, findings);
    return findings;
}

std::vector<Finding> ancestors(const QWidget& widget) {
    std::vector<Finding> findings;
    for (const QWidget* current = &widget; current; current = current->parentWidget()) {
        const QStringList reasons = costly(*current);
        if (!reasons.isEmpty()) findings.push_back({className(*current), reasons, current->size()});
    }
    return findings;
}

QString describe(const QWidget& widget) {
    const auto word = [](bool flag) { return QString(flag ? "true" : "false"); };
    return QStringList{className(widget),
                       size(widget.size()),
                       "opaque=" + word(widget.testAttribute(Qt::WA_OpaquePaintEvent)),
                       "corner=" + QString::number(cornerRadius(widget)),
                       "clip=" + word(!widget.mask().isEmpty()),
                       effectOf<QGraphicsDropShadowEffect>(widget) ? "shadow=nopath" : "shadow=none"}
        .join(':');
}

} // namespace zv::ZVRenderAudit
