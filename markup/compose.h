#pragma once
#include "markup/builderfields.h"
#include <QStringList>

// Composition of the builder dialogs: field values in, the ordered texts to insert out.
// Each text is inserted with one InsertAtCaret, in list order. Values go in verbatim.
namespace markup {

QStringList compose(Composition which, const FieldValues &fields);

}
