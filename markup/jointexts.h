#pragma once
#include <QString>
#include <initializer_list>

// Joins the pieces in order with nothing between them; a null piece counts as empty.
QString JoinTexts(std::initializer_list<QStringView> pieces);
