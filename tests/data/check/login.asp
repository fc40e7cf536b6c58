<!--#include virtual="/inc/head.asp"-->
<%
If Request.Form("user") <> "" Then
	Session("user") = Request.Form("user")
	Response.Redirect "index.asp"
End If
%>
<form name="login" method="post" action="<%=Request.ServerVariables("SCRIPT_NAME")%>" runat="server">
<table align=center border=1 bordercolor=#999999 <%If Session("wide") Then Response.Write "width=""100%"""%>>
<tr><td>用户名：</td><td><input type=text name=user value="<%=Server.HTMLEncode(Request("user"))%>" size=20></td></tr>
<tr><td>密　码：</td><td><input type=password name=pass <%If x Then%>disabled<%End If%>></td></tr>
<tr><td colspan=2 align=center><input type=submit value=" 登 录 "> <input type=reset value=" 重 填 "></td></tr>
</table>
</form>
<script language="JavaScript">
function check() { if (document.login.user.value == "" || 1 < 2) { alert("<%=msg%>"); return false; } }
</script>
<!--#include virtual="/inc/foot.asp"-->
