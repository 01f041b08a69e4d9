#pragma once

#include "core.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBoxLayout>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>
#include <QtEvents>
