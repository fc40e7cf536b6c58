#pragma once
#include <QString>
#include <QStringList>

// What the command line `zantry [--site DIR] [--line N] [FILE...]` asks for, decided before any window
// exists so that it can be tested as a table.
struct LaunchPlan
{
    enum class Kind {
        Open,    // start windows on `files` (none: one window on a new page)
        Help,    // print `output` to stdout, exit 0
        Version, // print `output` to stdout, exit 0
        Misuse,  // print `output` (the reason and the usage) to stderr, exit 2
    };
    Kind kind = Kind::Open;
    QStringList files;
    int line = 0; // 1-based line for the caret of the first file's window; 0 when not given
    QString site; // the site folder every window opens with, as given; empty when not given
    QString output;
    int exitCode = 0;
};

// `arguments` without the program name.
LaunchPlan planLaunch(const QStringList &arguments, const QString &version);
QString launchUsage();
