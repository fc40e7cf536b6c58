#pragma once
#include <QIcon>
#include <QSize>
#include <QStringList>
#include <QStringView>

// The button pictures of the tabbed toolbar and the window icon, drawn as SVG and kept as
// resources at ":/pictures/<name>.svg". Names are those of toolbarPictureNames(); "app" is the
// window icon.

// A scalable icon of the picture, or a null icon when the name is unknown.
QIcon toolbarPicture(QStringView name);

// The picture's own size in pixels (its size at 100%), or an invalid size when the name is unknown.
QSize toolbarPictureSize(QStringView name);

QStringList toolbarPictureNames();
