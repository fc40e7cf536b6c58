#pragma once
#include "core/pagefile/pagefile.h"
#include <QString>

// The user's words for why a page file could not be read, encoded or written.
QString pageFileErrorText(const pagefile::Error &error);
