#include "core/desktop/statefolder.h"
#include <QDir>
#include <QStandardPaths>

QString editorStateFolder()
{
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty() || !QDir::isAbsolutePath(state)) {
        state = QDir::homePath() + (QStandardPaths::isTestModeEnabled() ? QStringLiteral("/.qttest/state")
                                                                         : QStringLiteral("/.local/state"));
    }
    return state + QStringLiteral("/zantry");
}
