#pragma once
#include "core/site/openpages.h"

// The pages every editor window holds, for the link engine: a rename changes them in their
// windows (one undo step each) rather than on disk, and they follow their files when they move.
site::OpenPages &windowPages();
