#include "support/privatemounts.h"
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <cerrno>
#include <sys/mount.h>
#include <unistd.h>

bool inPrivateMounts()
{
    return qEnvironmentVariableIsSet(PrivateMountsVariable);
}

PrivateMountsRun runRowInPrivateMounts(const QString &testClass)
{
    PrivateMountsRun run;
    if (QStandardPaths::findExecutable("unshare").isEmpty()) {
        run.skipped = QStringLiteral("needs unshare(1) to mount a private tmpfs");
        return run;
    }
    QStringList arguments;
    if (::geteuid() != 0)
        arguments << "--map-root-user"; // a user namespace lets an ordinary user mount a tmpfs
    arguments << "--mount" << "--propagation" << "private" << QCoreApplication::applicationFilePath() << "-platform"
              << "offscreen" << QStringLiteral("%1:%2").arg(QTest::currentTestFunction(), QTest::currentDataTag());
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(PrivateMountsVariable, "1");
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start("unshare", arguments);
    child.waitForFinished(300000);
    run.output = QString::fromLocal8Bit(child.readAll());
    if (run.output.startsWith("unshare:")) {
        run.skipped = "no private mount namespace here: " + run.output.trimmed();
        return run;
    }
    const QString passed =
        QStringLiteral("PASS   : %1::%2(%3)").arg(testClass, QTest::currentTestFunction(), QTest::currentDataTag());
    run.passed = child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0 && run.output.contains(passed);
    return run;
}

SmallDisk::SmallDisk(const QString &path, int kib) : m_path(QFile::encodeName(path))
{
    const QByteArray options = "size=" + QByteArray::number(kib) + "k,mode=0755";
    m_mounted = ::mount("zantry-test", m_path.constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) == 0;
    if (!m_mounted)
        m_error = qt_error_string(errno);
}

SmallDisk::~SmallDisk()
{
    if (m_mounted)
        ::umount2(m_path.constData(), MNT_DETACH);
}

bool SmallDisk::makeReadOnly()
{
    return ::mount("zantry-test", m_path.constData(), "tmpfs", MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr) == 0;
}

void fillDisk(const QString &path)
{
    QFile filler(path);
    if (!filler.open(QIODevice::WriteOnly))
        return;
    const QByteArray block(4096, 'f');
    while (filler.write(block) == block.size() && filler.flush()) {
    }
}
