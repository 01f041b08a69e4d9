#pragma once

#include <QSizeF>
#include <QString>
#include <QStringList>

#include <vector>

class QWidget;

/// Names the widgets whose properties make painting dearer: masks, graphics effects and translucency.
namespace zv::ZVRenderAudit {

struct Finding {
    QString path;     ///< Class names down to the widget, joined with "/".
    QStringList what; ///< As `costly` gives them.
    QSizeF size;

    /// Such as "QWidget/QFrame@100x30:mask,filters".
    [[nodiscard]] QString description() const;
};

/// User and system time of the whole process so far, in seconds.
double processCPU();

/// Such as "99x20"; fractions are dropped.
QString size(QSizeF size);

/// The widget's own class, without namespace, whether or not it has a meta object.
QString className(const QWidget& widget);

QStringList costly(const QWidget& widget);

/// The costly widgets of a tree, parents first. A path keeps its last four names.
std::vector<Finding> audit(const QWidget& root);

/// The costly ones among the widget and those that hold it.
std::vector<Finding> ancestors(const QWidget& widget);

/// Such as "QWidget:120x40:opaque=false:corner=8:clip=true:shadow=none".
QString describe(const QWidget& widget);

} // namespace zv::ZVRenderAudit
