// Every test program keeps its configuration, state and cache in a folder of its own that
// goes away when it ends, so no test reads or writes the user's settings.
#include <QTemporaryDir>
#include <QtGlobal>

namespace {

struct IsolatedFolders
{
    QTemporaryDir root;
    IsolatedFolders()
    {
        // A test that starts a copy of itself hands it the folders it must use.
        if (qEnvironmentVariableIsSet("ZANTRY_TEST_CHILD"))
            return;
        for (const char *name : {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"})
            qputenv(name, (root.path() + QLatin1Char('/') + QLatin1String(name)).toLocal8Bit());
    }
};

const IsolatedFolders isolated;

}
