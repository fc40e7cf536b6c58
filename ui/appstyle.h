#pragma once
#include <QProxyStyle>

// The application's style: the platform's own, except that the menu bar's overflow buttons
// get their pictures only when first drawn. Qt reads those pictures through its image
// reader, whose first use loads every image plug-in installed, and the menu bar asks for
// them while the window is being made, for buttons that are seldom shown.
class AppStyle : public QProxyStyle
{
public:
    AppStyle();

    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption *option = nullptr,
                       const QWidget *widget = nullptr) const override;
};
