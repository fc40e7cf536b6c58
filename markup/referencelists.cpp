#include "markup/referencelists.h"

#include "markup/jointexts.h"

namespace markup {
namespace {

std::array<ReferenceList, 4> buildLists()
{
    using DoubleClick = ReferenceList::DoubleClick;
    const QString mailtoEntry =
        JoinTexts({u"<a href=\"mailto:", MailtoPlaceholder, u"\">", MailtoPlaceholder, u"</a>"});

    // Entries go in exactly as written here, oddities included ("<isqltrans></islqtrans>",
    // "<ireplace><irndnum>", the marquee entry's double blanks): do not tidy them.
    return {{
        {.caption = "vb",
         .doubleClick = DoubleClick::AnyOnList,
         .entries = {
             "\")", "<%%>", "%>", "(\"", "<%", "=", "Eof", "Bof", "Loop", "abandon", "addheader", "all_http",
             "all_raw", "appendtolog", "appl_md_path", "appl_physical_path", "application",
             "application_onend", "application_onstart", "auth_password", "auth_type", "auth_user",
             "binarywrite", "browsertype", "buffer", "cachecontrol", "cert_cookie", "cert_flags",
             "cert_issuer", "cert_keysize", "cert_secretkeysize", "cert_serialnumber", "cert_server_issuer",
             "cert_server_subject", "cert_subject", "charset", "clear", "clientcertificate", "codepage",
             "collection", "content_length", "content_typecontents", "contents", "contenttype", "cookies",
             "createobject", "domain", "dsn", "enablesessionstate", "end", "expires", "expiresabsolute",
             "false", "flush", "function", "gateway_interface", "haskeys", "htmlencode", "http_accept",
             "http_accept_language", "http_connection", "http_cookie", "http_host", "http_language",
             "http_pragma", "http_ua_color", "http_ua_cpu", "http_ua_os", "http_ua_pixels",
             "http_ua_useragent", "https", "https_keysize", "https_secretkeysize", "https_server_issuer",
             "https_server_subject", "include", "instance_id", "instance_meta_path", "isclientconnected",
             "javascript", "jscript", "language", "lcid", "local_addr", "lock", "logon_user", "mappath",
             "mswc", "objectcontext", "ontransactionabort", "ontransactioncommit", "path", "path_info",
             "path_translated", "pics", "procedure", "pw", "query_string", "querystring", "redirect", "rem",
             "remote_addr", "remote_host", "remote_user", "request", "request_method", "response", "runat",
             "script_map", "script_name", "scripttimeout", "secure", "server", "server_name", "server_port",
             "server_port_secure", "server_protocol", "server_software", "servervariables", "session",
             "session_onend", "session_onstart", "sessionid", "set", "setabort", "setcomplete",
             "staticobjects", "status", "sub", "timeout", "transaction", "true", "uid", "unlock", "url",
             "urlencode", "virtual", "write"}},
        {.caption = "html",
         .doubleClick = DoubleClick::AnyOnList,
         .entries = {
             "<!doctype>", "<a href=\"http://\" target=\"_Blank\" ></a>", "<abbrev></abbrev>",
             "<acronym></acronym>", "<address></address>", "<applet></applet>", "<area>", "<au></au>",
             "<b></b>", "<banner></banner>", "<base>", "<basefont>", "<bgsound src=\"\" loop=\"0\">",
             "<big></big>", "<blink></blink>", "<blockquote></blockquote>", "<body></body>", "<bq></bq>",
             "<br>", "<caption></caption>", "<center></center>", "<cite></cite>", "<code></code>",
             "<col></col>", "<colgroup></colgroup>", "<comment></comment>", "<dd>", "<del></del>",
             "<dfn></dfn>", "<dir></dir>", "<div></div>", "<dl></dl>", "<dt>", "<em></em>", "<embed>",
             "<fig></fig>", "<fn></fn>", "<font face=\"Verdana\"></font>", "<form></form>", "<frame></frame>",
             "<frameset></frameset>", "<h1></h1>", "<h2></h2>", "<h3></h3>", "<h4></h4>", "<h5></h5>",
             "<h6></h6>", "<head></head>", "<hr>", "<html></html>", "<i></i>", "<iframe></iframe>",
             "<img src=\"\" Alt=\"\" border=\"0\">", "<input type=></input>", "<ins></ins>", "<isindex>",
             "<kbd></kbd>", "<li>", "<link>", "<listing></listing>", mailtoEntry, "<map></map>",
             "<marquee  direction=left  behaviour= slide >text</marquee>", "<menu></menu>",
             "<multicol></multicol>", "<nextid>", "<nobr></nobr>", "<noframes></noframes>",
             "<noscript></noscript>", "<note></note>", "<object></object>", "<ol></ol>", "<option>",
             "<overlay>", "<p></p>", "<param></param>", "<person></person>", "<plaintext></plaintext>",
             "<pre></pre>", "<range>", "<s></s>", "<samp></samp>", "<script></script>", "<select></select>",
             "<small></small>", "<spacer>", "<span></span>", "<spot>", "<strike></strike>",
             "<strong></strong>", "<style></style>", "<sub></sub>", "<sup></sup>", "<tab>", "<tbody></tbody>",
             "<td></td>", "<textarea></textarea>", "<tfoot></tfoot>", "<th></th>", "<thead></thead>",
             "<title></title>", "<tr></tr>", "<tt></tt>", "<u></u>", "<ul></ul>", "<var></var>", "<wbr></wbr>",
             "<xmp></xmp>"}},
        {.caption = "ihtml",
         .doubleClick = DoubleClick::OnEntry,
         .entries = {
             "<!ihtml>", "<iabs>", "<iaddheader>", "<iasc>", "<iassign>", "<iauthor></iauthor>", "<ibanner>",
             "<ibannerlog>", "<ibaseconv>", "<ibeep>", "<ibit>", "<ibreak>", "<icase></icase>", "<iceil>",
             "<icgi>", "<ichr>", "<iclassc>", "<iclean>", "<iclear>", "<iconfig>", "<icontent>", "<icookie>",
             "<icopyfile>", "<icounter>", "<icrdate>", "<icrdatetime>", "<icrtime>", "<idate>", "<idatediff>",
             "<idateext>", "<idatetime>", "<idbcolumn>", "<idbloop></idbloop>", "<idbquery></idbquery>",
             "<idbresults></idbresults>", "<idbtable></idbtable>", "<idefault>", "<idir>", "<idotdot>",
             "<idownload>", "<idsn>", "<idtstruct>", "<ielse>", "<ielseif>", "<ieq>", "<ierror></ierror>",
             "<ierrorpage>", "<ieval>", "<ifax></ifax>", "<ifile>", "<ifileinfo>", "<ifinger>", "<ifloor>",
             "<iftp>", "<iftp></iftp>", "<iftpaction>", "<ifunccall>", "<ifunction></ifunction>",
             "<igetmimefile>", "<igetmimename>", "<igmtime>", "<iheapdump>", "<ihtml>", "<ihtmldecode>",
             "<ihttp>", "<ihtx>", "<iif></iif>", "<iimagearc>", "<iimageclearcolor>", "<iimagecopy>",
             "<iimagecreate>", "<iimagedestroy>", "<iimagefill>", "<iimagefromfile>", "<iimagegetcolor>",
             "<iimagegetcomponent>", "<iimagegetinfo>", "<iimagegetpixel>", "<iimageline>", "<iimagerect>",
             "<iimagesetbrush>", "<iimagesetinterlace>", "<iimagesetpixel>", "<iimagesetstyle>",
             "<iimagesettransparent>", "<iimagestretch>", "<iimagetext>", "<iimagewithin>", "<iimagewrite>",
             "<iinclude>", "<iip>", "<iisalpha>", "<iisdate>", "<iisdef>", "<iisdigit>", "<iisformat>",
             "<iisleap>", "<iistime>", "<iistrue>", "<ilink>", "<ilistcreate>", "<ilistget>", "<ilistinsert>",
             "<iloop></iloop>", "<imail></imail>", "<imath>", "<imax>", "<imin>", "<imultipartt>", "<inap>",
             "<inumtext>", "<ipager>", "<ipay>", "<ipeek>", "<iping>", "<ipop></ipop>", "<ipopfetch>",
             "<ipopheader>", "<iport></iport>", "<iportaction>", "<iprintf>", "<ipush>", "<irandom>",
             "<iredir>", "<irefresh>", "<iregexfind>", "<iregexlist>", "<iregexreplace>", "<iregkey>",
             "<iregval>", "<irem>", "<iremblock></iremblock>", "<ireplace><irndnum>", "<ischedule>",
             "<iset></isql>", "<ishift>", "<isql>", "<isqlcolumns>", "<isqlfetch>", "<isqlmore>",
             "<isqlnextset>", "<isqlproccolumns>", "<isqlprocs>", "<isqltables>", "<isqltrans></islqtrans>",
             "<istop>", "<istrcat>", "<istrcmp>", "<istrcspan>", "<istricmp>", "<istrin>", "<istripchr>",
             "<istrjust>", "<istrkeep>", "<istrleft>", "<istrlen>", "<istrlpad>", "<istrlwdt>", "<istrlwr>",
             "<istrncmp>", "<istrnicmp>", "<istrrem>", "<istrrev>", "<istrright>", "<istrrpad>", "<istrspan>",
             "<istrtrim>", "<istrupr>", "<istrwith>", "<isvc>", "<iswitch></iswitch>", "<itelget>",
             "<itelnet></itelnet>", "<itelset>", "<itempname>", "<ithreads>", "<itime>", "<itimediff>",
             "<itimeslot>", "<iundefine>", "<iundefineset>", "<iurlencode>", "<ival>", "<ividcap>",
             "<iviewfile>", "<iwhile></iwhile>"}},
        {.caption = "asp",
         .doubleClick = DoubleClick::None,
         .entries = {
             "HTTP_REFERER", "ALL_HTTP", "AUTH_PASS", "AUTH_TYPE", "CONTENT_LENGTH", "CONTENT_TYPE",
             "GATEWAY_INTERFACE", "PATH_INFO", "PATH_TRANSLATED", "QUERY_STRING", "REMOTE_ADDR", "REMOTE_HOST",
             "REMOTE_IDENT", "REMOTE_USER", "REQUEST_BODY", "REQUEST_METHOD", "SCRIPT_NAME", "SERVER_NAME",
             "SERVER_PORT", "SERVER_PROTOCOL", "SERVER_SOFTWARE"}},
    }};
}

} // namespace

const std::array<ReferenceList, 4> &referenceLists()
{
    static const std::array<ReferenceList, 4> lists = buildLists();
    return lists;
}

} // namespace markup
