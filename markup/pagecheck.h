#pragma once
#include "core/check/checkproblem.h"
#include <QByteArrayView>
#include <QList>
#include <QPoint>
#include <QString>

// What the page checker needs to know about a page before and after the check itself:
// pure functions over the page's UTF-8 bytes.
namespace markup {

// The page with every <% %> block that sits inside a tag or an attribute value masked: each
// character of such a block becomes one filler character (a blank between attributes, an x
// inside a value) and line breaks stay, so every later line and column is unchanged. Blocks
// between tags are left alone: the checker understands them there.
// `blockTags`, when given, gets the byte offset of the '<' of every tag that had a block.
QByteArray maskServerBlocks(QByteArrayView page, QList<qsizetype> *blockTags = nullptr);

// Whether the page starts with the HTML5 document type (<!DOCTYPE html>), after blanks,
// comments and <% %> blocks.
bool hasHtml5Doctype(QByteArrayView page);
// The rule set a page is checked by when the user has not chosen one.
CheckRules defaultRules(QByteArrayView page);
QString rulesName(CheckRules rules); // 传统网页, HTML5

// A fragment has neither an <html> element nor a document type: missing document type, body
// and title are not reported for it.
bool isFragment(QByteArrayView page);

// A style sheet rather than a page: named .css, or text with rules and no tags.
bool isStyleSheet(const QString &path, QByteArrayView page);

// Whether a problem is worth showing under these rules: old elements and attributes of
// 传统网页, attributes newer than the checker, server attributes and, for a fragment, the
// missing document parts are not.
bool isReported(const CheckProblem &problem, CheckRules rules, bool fragment);

// Puts every problem on a real character of its line (the checker reports one line past the
// end and columns past a line's end), drops repeated reports and sorts by position.
// Line 0 (the whole page) stays.
void placeProblems(QList<CheckProblem> &problems, QByteArrayView page);

// What the checker is given for a page, and what is needed to read its answer.
struct CheckInput
{
    QByteArray masked;       // the page as the checker reads it, blocks inside tags masked
    bool fragment = false;
    QList<QPoint> blockTags; // line and column (x, y) of every tag that had a block
};
CheckInput prepareCheck(QByteArrayView page);

// The problems of a check of `page`, in the checker's order, as the user sees them: the
// unreported ones dropped (also repeated attributes in a tag with blocks: they are alternatives
// chosen on the server), the rest placed and sorted.
QList<CheckProblem> shownProblems(QList<CheckProblem> problems, QByteArrayView page, const CheckInput &input, CheckRules rules);

} // namespace markup
