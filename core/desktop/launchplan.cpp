#include "core/desktop/launchplan.h"
#include <algorithm>

namespace {

LaunchPlan misuse(const QString &reason)
{
    LaunchPlan plan;
    plan.kind = LaunchPlan::Kind::Misuse;
    plan.output = reason + QLatin1Char('\n') + launchUsage();
    plan.exitCode = 2;
    return plan;
}

// A line number as given after --line: digits only, from 1.
int lineNumber(const QString &text)
{
    bool ok = false;
    const int line = text.toInt(&ok);
    const bool digits = !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); });
    return ok && digits && line >= 1 ? line : 0;
}

}

QString launchUsage()
{
    return QStringLiteral(
        "用法：zantry [--line N] [文件...]\n"
        "      zantry --site 文件夹 [--line N] [文件...]\n"
        "Usage: zantry [--line N] [FILE...]\n"
        "       zantry --site DIR [--line N] [FILE...]\n"
        "\n"
        "每个文件在自己的窗口中打开；不存在的文件在保存时创建。\n"
        "Opens each FILE in a window of its own; a FILE that does not exist is created when saved.\n"
        "文件在已知站点之内时，窗口也打开该站点。\n"
        "A FILE inside a site opened before opens that site too.\n"
        "\n"
        "  --site DIR   打开站点文件夹 / open the folder DIR as the site of every window\n"
        "  --line N     光标移到第一个文件的第 N 行 / put the caret on line N of the first FILE\n"
        "  --help       显示本说明 / show this help\n"
        "  --version    显示版本 / show the version\n");
}

LaunchPlan planLaunch(const QStringList &arguments, const QString &version)
{
    LaunchPlan plan;
    bool options = true;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (!options || argument == QLatin1String("-") || !argument.startsWith(QLatin1Char('-'))) {
            plan.files.append(argument);
        } else if (argument == QLatin1String("--")) {
            options = false;
        } else if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            LaunchPlan help;
            help.kind = LaunchPlan::Kind::Help;
            help.output = launchUsage();
            return help;
        } else if (argument == QLatin1String("--version") || argument == QLatin1String("-v")) {
            LaunchPlan about;
            about.kind = LaunchPlan::Kind::Version;
            about.output = QStringLiteral("zantry %1\n").arg(version);
            return about;
        } else if (argument == QLatin1String("--line") || argument.startsWith(QLatin1String("--line="))) {
            const bool joined = argument.size() > 6;
            if (!joined && i + 1 >= arguments.size())
                return misuse(QStringLiteral("zantry: --line 需要行号 / --line needs a line number"));
            const QString value = joined ? argument.mid(7) : arguments.at(++i);
            plan.line = lineNumber(value);
            if (plan.line == 0)
                return misuse(QStringLiteral("zantry: 行号无效 / not a line number: %1").arg(value));
        } else if (argument == QLatin1String("--site") || argument.startsWith(QLatin1String("--site="))) {
            const bool joined = argument.size() > 6;
            if (!joined && i + 1 >= arguments.size())
                return misuse(QStringLiteral("zantry: --site 需要文件夹 / --site needs a folder"));
            plan.site = joined ? argument.mid(7) : arguments.at(++i);
            if (plan.site.isEmpty())
                return misuse(QStringLiteral("zantry: --site 需要文件夹 / --site needs a folder"));
        } else {
            return misuse(QStringLiteral("zantry: 未知选项 / unknown option: %1").arg(argument));
        }
    }
    return plan;
}
