<%@ LANGUAGE="VBSCRIPT" CODEPAGE="936" %>
<!--#include file="conn.asp"-->
<%
Dim rs, sql
sql = "select * from news where id=" & Request("id")
Set rs = Server.CreateObject("ADODB.Recordset")
rs.Open sql, conn, 1, 1
%>
<html>
<head>
<meta http-equiv="Content-Type" content="text/html; charset=gb2312">
<title><%=rs("title")%></title>
<link rel="stylesheet" href="<%=skin%>/style.css" type="text/css">
<script language='JavaScript' src="js/menu.js"></script>
</head>
<body bgcolor=#FFFFFF leftmargin=0 topmargin="0" <% If dark Then %>text="#CCCCCC"<% End If %>>
<table width="100%" border=0 cellspacing=0 cellpadding="2">
<% Do While Not rs.EOF %>
  <tr class=<%=cls%> onmouseover="this.className='over'">
    <td><a href="show.asp?id=<%=rs("id")%>&amp;page=<%=page%>" target=_blank title='<%=rs("title")%>'><%=rs("title")%></a></td>
    <td align=right><img src=<% =rs("pic") %> width=120 HEIGHT="90" alt="" border=0></td>
  </tr>
<% rs.MoveNext : Loop %>
</table>
<form name=f1 method="post" action="<%=Request.ServerVariables("SCRIPT_NAME")%>">
<input type="text" name="q" value="<%=Server.HTMLEncode(q)%>" size=20>
<input type=checkbox name=all checked>
<select name="sort" <%=dis%>>
<option value="1" <% If s=1 Then Response.Write "selected" %>>日期</option>
<option value=2>标题</option>
</select>
<textarea name="memo" rows=4 cols="40"><%=memo%></textarea>
<input type="submit" value=" 搜 索 " class="btn">
</form>
<a name="bottom"></a><a href="mailto:webmaster@example.com?subject=反馈">反馈</a>
</body>
</html>
