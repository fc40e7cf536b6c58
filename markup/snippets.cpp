#include "markup/snippets.h"

#include "markup/jointexts.h"
#include "markup/settings.h"

#include <array>
#include <cstddef>

namespace markup {
namespace {

struct Snippet
{
    SnippetId id;
    QStringList pieces;
};

constexpr std::size_t SnippetCount = std::size_t(SnippetId::Count);

using Catalogue = std::array<Snippet, SnippetCount>;

// Rows stand in SnippetId order; snippetPieces() indexes by id and checks the row's id.
Catalogue buildCatalogue()
{
    const QString siteAddress = QString::fromUtf8(settings::SiteAddress);
    const QString siteName = QString::fromUtf8(settings::SiteName);

    return {{
        // Text tags
        {.id = SnippetId::Strong, .pieces = {"<strong></strong>"}},
        {.id = SnippetId::Em, .pieces = {"<em></em>"}},
        {.id = SnippetId::Paragraph, .pieces = {"<p></p>"}},
        {.id = SnippetId::Blockquote, .pieces = {"<blockquote></blockquote>"}},
        {.id = SnippetId::Pre, .pieces = {"<pre></pre>"}},
        {.id = SnippetId::H1, .pieces = {"<h1></h1>"}},
        {.id = SnippetId::H2, .pieces = {"<h2></h2>"}},
        {.id = SnippetId::H3, .pieces = {"<h3></h3>"}},
        {.id = SnippetId::Ul, .pieces = {"<ul></ul>"}},
        {.id = SnippetId::Ol, .pieces = {"<ol></ol>"}},
        {.id = SnippetId::Li, .pieces = {"<li></li>"}},
        {.id = SnippetId::Dl, .pieces = {"<dl></dl>"}},
        {.id = SnippetId::Dt, .pieces = {"<dt></dt>"}},
        {.id = SnippetId::Dd, .pieces = {"<dd></dd>"}},

        // Table markup
        {.id = SnippetId::TableRow, .pieces = {"<TR></TR>"}},
        {.id = SnippetId::TableHeader, .pieces = {"<TH></TH>"}},
        {.id = SnippetId::TableCell, .pieces = {"<TD></TD>"}},
        {.id = SnippetId::TableTemplate,
         .pieces = {"<table border=\"\" align=\"\" width=\"\" height=\"\" cellspacing=\"\" cellpadding=\"\" bgcolor=\"\" bordercolor=\"\">\r\n",
                    "<tr bgcolor=\"\">\r\n",
                    "<td>\"1-1\"</td>\r\n",
                    "</tr>\r\n",
                    "</table>"}},

        // Form inputs
        {.id = SnippetId::Checkbox, .pieces = {"<input type=\"checkbox\" value=\"ON\" checked name=\"C1\">"}},
        {.id = SnippetId::Radio, .pieces = {"<input type=\"radio\" value=\"V1\" checked name=\"R1\">"}},

        // Rule, comment, noscript, time stamp, style block
        {.id = SnippetId::HorizontalRule, .pieces = {"<hr>"}},
        {.id = SnippetId::Comment, .pieces = {"<!--       -->"}},
        {.id = SnippetId::Noscript, .pieces = {"<noscript></noscript>"}},
        // The stamp is fixed text; nothing fills in the current time.
        {.id = SnippetId::TimeStamp, .pieces = {"<!--%TimeStamp%-->2005-05-31 21:31<!---->"}},
        {.id = SnippetId::StyleBlock,
         .pieces = {"<style type=\"text/css\">", "/*<![CDATA[*/", "/*]]>*/", "</style>"}},

        // Character entities
        {.id = SnippetId::EntityTrade, .pieces = {"&#8482;"}},
        {.id = SnippetId::EntityReg, .pieces = {"&reg;"}},
        {.id = SnippetId::EntityCopy, .pieces = {"&copy;"}},
        {.id = SnippetId::EntityPara, .pieces = {"&para;"}},
        {.id = SnippetId::EntityPound, .pieces = {"&pound;"}},
        {.id = SnippetId::EntityCent, .pieces = {"&cent;"}},
        {.id = SnippetId::EntityYen, .pieces = {"&yen;"}},
        {.id = SnippetId::EntitySect, .pieces = {"&sect;"}},
        {.id = SnippetId::EntityPermille, .pieces = {"&#8240;"}},

        // java特效 menu
        {.id = SnippetId::AddFavorite,
         .pieces = {JoinTexts({u"<a href=javascript:void(0);onclick=window.external.AddFavorite(\"", siteAddress,
                               u"\",\"", siteName, u"\");>[加入收藏]</a>"})}},
        {.id = SnippetId::SetHomePage,
         .pieces = {JoinTexts({u"<a href style=\"cursor:hand\" onClick=\"this.style.behavior='url(#default#homepage)';this.setHomePage('",
                               siteAddress, u"');\">设为首页</a>"})}},
        {.id = SnippetId::ResizeWindow,
         .pieces = {"<input type=button value=调节到宽200高300 onclick=window.resizeTo(200,300)>"}},
        {.id = SnippetId::BrowserButtons,
         .pieces = {"<input type=button value=后退 onclick=history.go(-1)>"
                    "<input type=button value=刷新 onclick=history.go(-0)>"
                    "<input type=button value=前进 onclick=history.go(+1)>"}},
        {.id = SnippetId::Greeting,
         .pieces = {"<script language=\"javaScript\">\r\n",
                    "<!--\r\n",
                    "now = new Date(),hour = now.getHours()\r\n",
                    "if(hour < 6){document.write(\"凌晨好!\")}\r\n",
                    "else if (hour < 9){document.write(\"早上好!\")}\r\n",
                    "else if (hour < 12){document.write(\"上午好!\")}\r\n",
                    "else if (hour < 14){document.write(\"中午好!\")}\r\n",
                    "else if (hour < 17){document.write(\"下午好!\")}\r\n",
                    "else if (hour < 19){document.write(\"傍晚好!\")}\r\n",
                    "else if (hour < 22){document.write(\"晚上好!\")}\r\n",
                    "else {document.write(\"夜里好!\")}\r\n",
                    "// -->\r\n",
                    "</script>\r\n"}},
        {.id = SnippetId::BackForwardForm,
         .pieces = {"<FORM>\r\n",
                    "<INPUT TYPE=\"button\" VALUE=\"<<后退\" onClick=\"history.go(-1)\">\r\n",
                    "<INPUT TYPE=\"button\" VALUE=\"前进>>\" onClick=\"history.go(1)\">\r\n",
                    "</FORM>"}},
        {.id = SnippetId::BrowserReport,
         .pieces = {"<script>document.write(\"当前浏览器：\"+navigator.appName+\" \"+navigator.appVersion);</script>"}},
        {.id = SnippetId::FrameBreaker,
         .pieces = {"<SCRIPT LANGUAGE=JAVASCRIPT>\r\n",
                    "if (top.location !== self.location)\r\n",
                    "{\r\n",
                    "top.location=self.location;\r\n",
                    "}\r\n",
                    "</SCRIPT>\r\n"}},
        {.id = SnippetId::ScrollbarStyle,
         .pieces = {"<style>\r\n",
                    "BODY {\r\n",
                    "SCROLLBAR-FACE-COLOR: #80EE80;\r\n",
                    "SCROLLBAR-HIGHLIGHT-COLOR: #C0C0C0;\r\n",
                    "SCROLLBAR-SHADOW-COLOR: #A0A0A0;\r\n",
                    "SCROLLBAR-3DLIGHT-COLOR: #C0FFC0;\r\n",
                    "SCROLLBAR-DARKSHADOW-COLOR: #C0FFC0;\r\n",
                    "SCROLLBAR-ARROW-COLOR: #108810;\r\n",
                    "SCROLLBAR-TRACK-COLOR: #C0FFC0;\r\n",
                    "SCROLLBAR-BASE-COLOR: #000000;\r\n",
                    "}\r\n",
                    "</style>\r\n"}},

        // SQL menu
        {.id = SnippetId::SqlSelectWhere, .pieces = {"SELECT*FROM..WHERE"}},
        {.id = SnippetId::SqlSelectLike, .pieces = {"SELECT*FROM..WHERE..LIKE"}},
        {.id = SnippetId::SqlSelectIn, .pieces = {"SELECT*FROM..WHERE..IN"}},
        {.id = SnippetId::SqlSelectBetween, .pieces = {"SELECT*FROM..WHERE..BETWEEN"}},
        {.id = SnippetId::SqlOrderAsc, .pieces = {"SELECT*FROM 表 ORDER BY 字段 ASC"}},
        {.id = SnippetId::SqlOrderDesc, .pieces = {"SELECT*FROM 表 ORDER BY 字段 DESC"}},
        {.id = SnippetId::SqlInsert, .pieces = {"INSERT INTO 表名称 (字段1,字段2,字段3,...)VALUES(数据1,数据2,数据3,...)"}},
        {.id = SnippetId::SqlUpdate, .pieces = {"UPDATE 表名称 SET 字段1=数据1,字段2=数据2 WHERE 条件"}},
        {.id = SnippetId::SqlDelete, .pieces = {"DELETE*FROM 表名称 WHERE 条件"}},
    }};
}

bool inIdOrder(const Catalogue &rows)
{
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].id != SnippetId(i) || rows[i].pieces.isEmpty())
            return false;
    }
    return true;
}

const Catalogue &catalogue()
{
    static const Catalogue rows = buildCatalogue();
    // A missing or misplaced row would silently insert another snippet's text.
    static const bool ordered = inIdOrder(rows);
    if (!ordered)
        qFatal("snippet catalogue rows are not in SnippetId order");
    return rows;
}

} // namespace

QStringList snippetPieces(SnippetId id)
{
    const auto index = std::size_t(id);
    if (index >= SnippetCount)
        return {};
    return catalogue()[index].pieces;
}

} // namespace markup
