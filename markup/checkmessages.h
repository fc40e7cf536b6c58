#pragma once
#include "core/check/checkproblem.h"
#include <QString>

namespace markup {

// The problem's message in Chinese, filled with its arguments; the checker's English text for
// a message the editor does not know.
QString problemMessage(const CheckProblem &problem);
// Whether the editor has a Chinese message for this key.
bool hasChineseMessage(QByteArrayView key);
// 错误, 警告, 提示
QString kindName(CheckProblem::Kind kind);

} // namespace markup
