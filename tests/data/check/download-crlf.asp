<%
Dim t
t = "<td>"
%>
<HTML>
<HEAD><TITLE>下载</TITLE></HEAD>
<BODY BGCOLOR="#F0F0F0" TEXT=black>
<TABLE><TR><TD <%=t%> VALIGN=top><IMG SRC="<%=Application("root")%>/images/logo.gif" BORDER=0></TD></TR></TABLE>
<A HREF="down.asp?f=<%=Replace(f," ","%20")%>">下载</A>
</BODY>
</HTML>
