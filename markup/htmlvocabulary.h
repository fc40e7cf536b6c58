#pragma once
#include <QByteArray>
#include <QByteArrayList>

// The words the editor offers while typing: element names, their attributes, the values known
// for some attributes, and character entity names. All names are lower case.
namespace markup::vocabulary {

// HTML 4 and HTML 5 elements, the older ones pages still use, and the tags of the reference
// lists; sorted, no duplicates.
const QByteArrayList &elements();
// The attributes `element` takes (its own first, then the ones every element takes), sorted
// within each group.
QByteArrayList attributes(QByteArrayView element);
// The values known for `attribute` of `element`, in the order a user most likely wants them.
QByteArrayList values(QByteArrayView element, QByteArrayView attribute);
// Entity names without "&" and ";": the ones of the 特殊字符 toolbar tab first, in its order,
// then the HTML 4 named entities, sorted.
const QByteArrayList &entities();

}
