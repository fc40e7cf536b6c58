#pragma once
#include <QStringList>

// The fixed snippets: each an ordered list of literal pieces, inserted one after another.
namespace markup {

enum class SnippetId {
    // Text tags (toolbar tab 文本)
    Strong, Em, Paragraph, Blockquote, Pre, H1, H2, H3, Ul, Ol, Li, Dl, Dt, Dd,
    // Table markup
    TableRow, TableHeader, TableCell, TableTemplate,
    // Form inputs
    Checkbox, Radio,
    // Rule, comment, noscript, time stamp, style block
    HorizontalRule, Comment, Noscript, TimeStamp, StyleBlock,
    // Character entities, toolbar tab 特殊字符 left to right
    EntityTrade, EntityReg, EntityCopy, EntityPara, EntityPound, EntityCent, EntityYen, EntitySect, EntityPermille,
    // java特效 menu
    AddFavorite, SetHomePage, ResizeWindow, BrowserButtons, Greeting, BackForwardForm, BrowserReport, FrameBreaker, ScrollbarStyle,
    // SQL menu
    SqlSelectWhere, SqlSelectLike, SqlSelectIn, SqlSelectBetween, SqlOrderAsc, SqlOrderDesc, SqlInsert, SqlUpdate, SqlDelete,
    Count
};

// The pieces of a snippet, in insertion order. Snippets built from the site settings
// come as one piece composed with JoinTexts.
QStringList snippetPieces(SnippetId id);

}
