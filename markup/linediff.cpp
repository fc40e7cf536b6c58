/*
 * Splits both texts into lines that keep their "\n" and skips the shared leading and trailing
 * lines. The remaining middle lines are marked using a longest-common-subsequence table. Unmarked
 * lines are the ones matched in order.
 */
#include "markup/linediff.h"
#include <vector>

namespace linediff {

// "a\nb" gives "a\n" and "b", so "b" and "b\n" compare unequal. Empty text gives no lines.
QList<QByteArray> splitLines(QByteArrayView text)
{
    QList<QByteArray> lines;
    qsizetype start = 0;
    while (start < text.size()) {
        const qsizetype end = text.indexOf('\n', start);
        const qsizetype next = end < 0 ? text.size() : end + 1;
        lines.append(text.sliced(start, next - start).toByteArray());
        start = next;
    }
    return lines;
}

Marks compare(QByteArrayView leftText, QByteArrayView rightText)
{
    Marks m;
    m.leftLines = splitLines(leftText);
    m.rightLines = splitLines(rightText);
    const QList<QByteArray> &a = m.leftLines;
    const QList<QByteArray> &b = m.rightLines;
    m.left = QList<bool>(a.size(), false);
    m.right = QList<bool>(b.size(), false);
    qsizetype head = 0;
    while (head < a.size() && head < b.size() && a[head] == b[head])
        ++head;
    qsizetype tail = 0;
    // The bounds stop the tail from reaching lines already counted in head. With ["x","x"] against
    // ["x"], head is 1 and tail stays 0, so only the left's second line is marked.
    while (tail < a.size() - head && tail < b.size() - head && a[a.size() - 1 - tail] == b[b.size() - 1 - tail])
        ++tail;
    const qsizetype n = a.size() - head - tail;
    const qsizetype k = b.size() - head - tail;
    // Beyond this the middle is shown as different as a whole rather than compared line by line.
    constexpr qsizetype Budget = 4'000'000;
    // 2000 middle lines a side need 2001 * 2001 = 4,004,001 cells, which is over the budget, so
    // all 4000 lines are marked. If one middle is empty, the other middle's lines have no partner.
    if (n == 0 || k == 0 || (n + 1) * (k + 1) > Budget) {
        for (qsizetype i = 0; i < n; ++i)
            m.left[head + i] = true;
        for (qsizetype j = 0; j < k; ++j)
            m.right[head + j] = true;
        return m;
    }
    // Longest common subsequence of the middle lines, from the back so it can be walked forward.
    std::vector<int> table(size_t((n + 1) * (k + 1)), 0);
    const auto at = [&](qsizetype i, qsizetype j) -> int & { return table[size_t(i * (k + 1) + j)]; };
    // at(i, j) is the subsequence length of the middles from i and j onward. Row n and column k
    // stay 0.
    for (qsizetype i = n - 1; i >= 0; --i)
        for (qsizetype j = k - 1; j >= 0; --j)
            at(i, j) = a[head + i] == b[head + j] ? at(i + 1, j + 1) + 1 : qMax(at(i + 1, j), at(i, j + 1));
    qsizetype i = 0, j = 0;
    while (i < n && j < k) {
        if (a[head + i] == b[head + j]) {
            ++i;
            ++j;
        } else if (at(i + 1, j) >= at(i, j + 1)) {
            m.left[head + i++] = true;
        } else {
            m.right[head + j++] = true;
        }
    }
    for (; i < n; ++i)
        m.left[head + i] = true;
    for (; j < k; ++j)
        m.right[head + j] = true;
    return m;
}

}
