#include "markup/checkmessages.h"
#include <algorithm>
#include <iterator>

namespace markup {

namespace {

struct Message
{
    const char *key;    // Tidy's message key
    const char *format; // %1, %2, ... are the message's arguments in Tidy's order
};

// Sorted by key.
constexpr Message messages[] = {
    {"ADDED_MISSING_CHARSET", "已在 %1 中加入缺少的 <meta charset=...>"},
    {"ANCHOR_NOT_UNIQUE", "%1 的锚点名“%2”已经定义过"},
    {"APOS_UNDEFINED", "命名实体 &apos; 只在 XML/XHTML 中有定义"},
    {"ATTRIBUTE_IS_NOT_ALLOWED", "%1 自定义标记不允许使用“is”属性"},
    {"ATTRIBUTE_VALUE_REPLACED", "%1 的属性“%2”的值“%3”不正确"},
    {"ATTR_VALUE_NOT_LCASE", "%1 的属性值“%2”在 XHTML 中必须小写"},
    {"BACKSLASH_IN_URI", "%1 的网址中有反斜杠，是否写错了？"},
    {"BAD_ATTRIBUTE_VALUE", "%1 的属性“%2”的值“%3”无效"},
    {"BAD_ATTRIBUTE_VALUE_REPLACED", "%1 的属性“%2”的值“%3”无效"},
    {"BAD_CDATA_CONTENT", "这里不能出现“</”加字母"},
    {"BAD_SUMMARY_HTML5", "%1 的 summary 属性在 HTML5 中已废弃"},
    {"BAD_SURROGATE_LEAD", "代理对的低位 U+%1 前面缺少高位"},
    {"BAD_SURROGATE_PAIR", "代理对 U+%1:U+%2 超出范围"},
    {"BAD_SURROGATE_TAIL", "代理对的高位 U+%1 后面缺少低位"},
    {"CANT_BE_NESTED", "%1 不能嵌套"},
    {"COERCE_TO_ENDTAG", "<%1> 可能应为 </%2>"},
    {"CONTENT_AFTER_BODY", "body 结束之后还有内容"},
    {"CUSTOM_TAG_DETECTED", "发现自定义标记 %1，按 %2 处理"},
    {"DISCARDING_UNEXPECTED", "多余的 %1"},
    {"DOCTYPE_AFTER_TAGS", "<!DOCTYPE> 不能出现在元素之后"},
    {"DUPLICATE_FRAMESET", "FRAMESET 元素重复"},
    {"ELEMENT_NOT_EMPTY", "%1 元素不为空或没有结束"},
    {"ELEMENT_VERS_MISMATCH_ERROR", "%1 元素在 %2 中不可用"},
    {"ELEMENT_VERS_MISMATCH_WARN", "%1 元素在 %2 中不可用"},
    {"ENCODING_MISMATCH", "指定的编码（%1）与实际编码（%2）不符"},
    {"ESCAPED_ILLEGAL_URI", "%1 的网址格式不正确，需要转义"},
    {"FIXED_BACKSLASH", "%1 的网址中的反斜杠应为斜杠"},
    {"FOUND_STYLE_IN_BODY", "<body> 中有 <style> 标记"},
    {"ID_NAME_MISMATCH", "%1 的 id 与 name 属性值不一致"},
    {"ILLEGAL_NESTING", "%1 不应嵌套"},
    {"ILLEGAL_URI_CODEPOINT", "%1 的网址中有不允许的字符"},
    {"ILLEGAL_URI_REFERENCE", "%1 的网址转义不正确"},
    {"INSERTING_AUTO_ATTRIBUTE", "%1 缺少属性“%2”（应为“%3”）"},
    {"INSERTING_TAG", "此处隐含 <%1>"},
    {"INVALID_ATTRIBUTE", "%1 的属性名“%2”（值为“%3”）无效"},
    {"INVALID_NCR", "%1 的数字字符引用 %2 无效"},
    {"INVALID_SGML_CHARS", "%1 的字符代码 %2 无效"},
    {"INVALID_UTF16", "%1 的 UTF-16 代理对无效（字符代码 %2）"},
    {"INVALID_UTF8", "%1 的 UTF-8 字节无效（字符代码 %2）"},
    {"INVALID_XML_ID", "%1 无法把 name 属性复制为 id"},
    {"JOINING_ATTRIBUTE", "%1 的属性“%2”重复"},
    {"MALFORMED_COMMENT", "注释中有相连的“-”"},
    {"MALFORMED_COMMENT_DROPPING", "注释缺少连字符，可能不是注释"},
    {"MALFORMED_COMMENT_EOS", "注释没有结束，已到网页末尾"},
    {"MALFORMED_COMMENT_WARN", "注释中有相连的“-”"},
    {"MALFORMED_DOCTYPE", "<!DOCTYPE> 格式不正确"},
    {"MISMATCHED_ATTRIBUTE_ERROR", "%1 的属性“%2”在 %3 中不允许"},
    {"MISMATCHED_ATTRIBUTE_WARN", "%1 的属性“%2”在 %3 中不允许"},
    {"MISSING_ATTRIBUTE", "%1 缺少属性“%2”"},
    {"MISSING_ATTR_VALUE", "%1 的属性“%2”缺少值"},
    {"MISSING_DOCTYPE", "缺少 <!DOCTYPE> 声明"},
    {"MISSING_ENDTAG_BEFORE", "%2 之前缺少 </%1>"},
    {"MISSING_ENDTAG_FOR", "缺少 </%1>"},
    {"MISSING_ENDTAG_OPTIONAL", "缺少可省略的结束标记 </%1>"},
    {"MISSING_IMAGEMAP", "%1 应使用客户端图像映射"},
    {"MISSING_QUOTEMARK", "%1 的属性值缺少结尾引号"},
    {"MISSING_QUOTEMARK_OPEN", "属性“%1”的值没有加引号"},
    {"MISSING_SEMICOLON", "实体“%1”没有以分号结尾"},
    {"MISSING_SEMICOLON_NCR", "数字字符引用“%1”没有以分号结尾"},
    {"MISSING_STARTTAG", "缺少 <%1>"},
    {"MISSING_TITLE_ELEMENT", "缺少 title 元素"},
    {"MOVED_STYLE_TO_HEAD", "<style> 标记应放在 <head> 中"},
    {"NESTED_EMPHASIS", "强调元素 %1 嵌套"},
    {"NESTED_QUOTATION", "q 元素嵌套，可能写错了"},
    {"NEWLINE_IN_URI", "%1 的网址中有换行"},
    {"NOFRAMES_CONTENT", "%1 不在 noframes 元素中"},
    {"NON_MATCHING_ENDTAG", "结束标记 %1 与 </%2> 不匹配"},
    {"OBSOLETE_ELEMENT", "%1 是过时的元素，应改用 %2"},
    {"PREVIOUS_LOCATION", "<%1> 前面已经出现过"},
    {"PROPRIETARY_ATTRIBUTE", "%1 的属性“%2”不是标准属性"},
    {"PROPRIETARY_ATTR_VALUE", "%1 的属性值“%2”不是标准值"},
    {"PROPRIETARY_ELEMENT", "%1 不是标准元素"},
    {"REMOVED_HTML5", "%1 元素在 HTML5 中已删除"},
    {"REPEATED_ATTRIBUTE", "%1 的属性“%3”重复，值“%2”无效"},
    {"REPLACING_ELEMENT", "%1 应为 %2"},
    {"REPLACING_UNEX_ELEMENT", "多余的 %1，应为 %2"},
    {"SPACE_PRECEDING_XMLDECL", "XML 声明前面有空白"},
    {"SUSPECTED_MISSING_QUOTE", "属性值可能缺少引号"},
    {"TAG_NOT_ALLOWED_IN", "%1 不能放在 <%2> 元素中"},
    {"TOO_MANY_ELEMENTS", "%1 元素过多"},
    {"TOO_MANY_ELEMENTS_IN", "<%2> 中的 %1 元素过多"},
    {"TRIM_EMPTY_ELEMENT", "空元素 %1"},
    {"UNESCAPED_AMPERSAND", "& 没有转义，应写作 &amp;"},
    {"UNEXPECTED_ENDTAG", "多余的 </%1>"},
    {"UNEXPECTED_ENDTAG_ERR", "多余的 </%1>"},
    {"UNEXPECTED_ENDTAG_IN", "<%2> 中多余的 </%1>"},
    {"UNEXPECTED_END_OF_FILE", "%1 未结束，已到网页末尾"},
    {"UNEXPECTED_END_OF_FILE_ATTR", "%1 的属性未结束，已到网页末尾"},
    {"UNEXPECTED_EQUALSIGN", "%1 中有多余的“=”，此处应为属性名"},
    {"UNEXPECTED_GT", "%1 缺少结尾的“>”"},
    {"UNEXPECTED_QUOTEMARK", "%1 中有多余或重复的引号"},
    {"UNKNOWN_ELEMENT", "不认识的元素 %1"},
    {"UNKNOWN_ELEMENT_LOOKS_CUSTOM", "不认识的元素 %1"},
    {"UNKNOWN_ENTITY", "& 没有转义，或实体“%1”不存在"},
    {"USING_BR_INPLACE_OF", "以 <br> 代替 %1"},
    {"VENDOR_SPECIFIC_CHARS", "%1 的字符代码 %2 只在个别平台上有效"},
    {"WHITE_IN_URI", "%1 的网址中有空白"},
    {"XML_DECLARATION_DETECTED", "发现 XML 声明"},
    {"XML_ID_SYNTAX", "%1 的 ID“%2”使用了 XML ID 语法"},
};

const Message *find(QByteArrayView key)
{
    const auto found = std::lower_bound(std::begin(messages), std::end(messages), key,
                                        [](const Message &m, QByteArrayView k) { return QByteArrayView(m.key) < k; });
    return found != std::end(messages) && QByteArrayView(found->key) == key ? found : nullptr;
}

} // namespace

QString problemMessage(const CheckProblem &problem)
{
    const Message *message = find(problem.key);
    if (!message)
        return problem.text;
    QString text = QString::fromUtf8(message->format);
    // One pass, so an argument that itself reads "%2" stays as it is.
    QString filled;
    filled.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'%' && i + 1 < text.size() && text[i + 1].isDigit()) {
            filled += problem.arguments.value(text[i + 1].digitValue() - 1);
            ++i;
        } else {
            filled += text[i];
        }
    }
    return filled;
}

bool hasChineseMessage(QByteArrayView key)
{
    return find(key) != nullptr;
}

QString kindName(CheckProblem::Kind kind)
{
    switch (kind) {
    case CheckProblem::Kind::Error:
        return QStringLiteral("错误");
    case CheckProblem::Kind::Warning:
        return QStringLiteral("警告");
    case CheckProblem::Kind::Info:
        break;
    }
    return QStringLiteral("提示");
}

} // namespace markup
