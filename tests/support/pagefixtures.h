#pragma once
#include <QByteArray>
#include <QString>

// The bytes of a page-file fixture in tests/data/pagefile; a missing one ends the test run.
QByteArray fixture(const QString &name);
