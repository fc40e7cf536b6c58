<%@ Language=VBScript %>
<%
Option Explicit
Dim rs, i, sql
sql = "select * from news where id=" & Request("id")
If Len(sql) > 0 Then Response.Write "<b>" End If
%>
<html>
<head>
<title>新闻中心</title>
<meta http-equiv="Content-Type" content="text/html; charset=gb2312">
<!--#include file="conn.asp"-->
</head>
<body bgcolor=#FFFFFF topmargin=0 leftmargin=0 marginwidth=0 marginheight=0>
<center>
<table width=760 border=0 cellpadding=0 cellspacing=0 align=center>
<% Do While Not rs.EOF %>
<tr <%If i Mod 2 = 0 Then%>bgcolor="#EEEEEE"<%Else%>bgcolor="#FFFFFF"<%End If%>>
	<td width="20"><img src="<%=rs("icon")%>/dot.gif" width=9 height=9></td>
	<td><a href="show.asp?id=<%=rs("id")%>&amp;t=<%=Server.URLEncode(rs("title"))%>" target=_blank><font color=#333333><%=rs("title")%></font></a></td>
	<td nowrap <%=rowStyle%>>[<%=FormatDateTime(rs("date"),2)%>]</td>
</tr>
<% rs.MoveNext : i = i + 1 : Loop %>
</table>
<marquee scrollamount=2 onmouseover="this.stop()"><font size=2>欢迎光临！</font></marquee>
<bgsound src="bg.mid" loop=-1>
<p>版权所有 &copy; 2003 <b>某某公司</p>
</center>
</body>
</html>
