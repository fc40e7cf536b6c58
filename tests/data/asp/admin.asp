<%
' admin page, LF line breaks
Option Explicit
%>
<HTML><BODY BGCOLOR="#EEEEEE">
<FORM METHOD=POST ACTION=save.asp>
<INPUT TYPE=hidden NAME=id VALUE=<%=id%>>
<INPUT TYPE="password" NAME="pw" SIZE="12" MAXLENGTH=16>
<TEXTAREA NAME=body COLS=60 ROWS=10>
<%=body%></TEXTAREA>
<IMG SRC="images/logo.gif" ALIGN=middle BORDER="0" USEMAP="#nav" >
<EMBED SRC="media/intro.mid" WIDTH=0 HEIGHT=0 AUTOSTART=true></EMBED>
<BGSOUND SRC="media/bg.mid" LOOP=-1>
<DIV ID=x STYLE="color:red" TITLE="it's" CLASS='a "b"'>text</DIV>
<P ALIGN = "center" >centered
<A HREF = "http://example.com/" TARGET = "_top" >link</A>
</FORM></BODY></HTML>
