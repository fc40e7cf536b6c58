// 恢复未保存的网页: a row per kept copy with what the user needs to choose, 恢复 / 放弃 / 稍后 per
// row and for all, 恢复 refused for a copy that cannot be read, and closing the dialog keeping
// every copy left for the next start.
#include "ui/recovery/recoverydialog.h"
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QtTest>

namespace {

// The third row leaves recoverable unset and carries a note that the copy cannot be read, so the
// tests expect its 恢复 to be disabled. The second and third rows share a name, so rows are told
// apart by index.
QList<RecoveryRow> someRows()
{
    RecoveryRow named;
    named.name = "index.html";
    named.where = "/网站";
    named.when = "2026-12-14 01:00";
    named.size = "12 KB";
    named.recoverable = true;
    RecoveryRow fresh;
    fresh.name = "新网页";
    fresh.when = "2026-12-14 01:05";
    fresh.size = "300 bytes";
    fresh.note = "文件在此之后已被其他程序修改";
    fresh.recoverable = true;
    RecoveryRow broken;
    broken.name = "新网页";
    broken.when = "2026-12-14 01:07";
    broken.note = "副本无法读取：不是恢复副本";
    return {named, fresh, broken};
}

// Per-row buttons live in the widget placed in the table's last column and are found by object
// name. The function returns null when the cell has no widget or no such button, which the QVERIFY
// loop in showsEveryCopy relies on.
QPushButton *rowButton(RecoveryDialog &dialog, int row, const char *name)
{
    QWidget *cell = dialog.table()->cellWidget(row, dialog.table()->columnCount() - 1);
    return cell ? cell->findChild<QPushButton *>(QLatin1String(name)) : nullptr;
}

using Choices = QList<QPair<int, RecoveryDialog::Choice>>;

// Each emitted chosen(row, choice) becomes one pair, kept in emission order, so a data row can
// state the exact order. The choice is read back through QVariant, so RecoveryDialog::Choice must
// be usable as a metatype.
Choices choicesOf(const QSignalSpy &spy)
{
    Choices out;
    for (const QList<QVariant> &call : spy)
        out.append({call[0].toInt(), call[1].value<RecoveryDialog::Choice>()});
    return out;
}

} // namespace

class TestRecoveryDialog : public QObject
{
    Q_OBJECT
private slots:
    void showsEveryCopy();
    void choices_data();
    void choices();
};

void TestRecoveryDialog::showsEveryCopy()
{
    RecoveryDialog dialog(someRows(), "无法读取文件夹“/x”");
    QCOMPARE(dialog.windowTitle(), QStringLiteral("恢复未保存的网页"));
    QTableWidget *table = dialog.table();
    QCOMPARE(table->rowCount(), 3);
    // The first row's cells are name, folder, time, size and note in that order. Its note is
    // empty, yet the fifth item must still exist and read as an empty string.
    const QStringList first{"index.html", "/网站", "2026-12-14 01:00", "12 KB", ""};
    for (int c = 0; c < first.size(); ++c)
        QCOMPARE(table->item(0, c)->text(), first[c]);
    QCOMPARE(table->item(1, 0)->text(), QStringLiteral("新网页"));
    QCOMPARE(table->item(1, 4)->text(), QStringLiteral("文件在此之后已被其他程序修改"));
    for (int r = 0; r < 3; ++r)
        for (const char *name : {"recover", "discard", "later"})
            QVERIFY(rowButton(dialog, r, name));
    QCOMPARE(rowButton(dialog, 0, "recover")->text(), QStringLiteral("恢复"));
    QCOMPARE(rowButton(dialog, 0, "discard")->text(), QStringLiteral("放弃"));
    QCOMPARE(rowButton(dialog, 0, "later")->text(), QStringLiteral("稍后"));
    // The unreadable copy still gets all three buttons; only 恢复 is disabled.
    QVERIFY(!rowButton(dialog, 2, "recover")->isEnabled());
    QCOMPARE(dialog.findChild<QPushButton *>("all-recover")->text(), QStringLiteral("全部恢复"));
    QCOMPARE(dialog.findChild<QPushButton *>("all-discard")->text(), QStringLiteral("全部放弃"));
    QCOMPARE(dialog.findChild<QPushButton *>("all-later")->text(), QStringLiteral("全部稍后"));
}

void TestRecoveryDialog::choices_data()
{
    using C = RecoveryDialog::Choice;
    QTest::addColumn<QStringList>("clicks"); // "row:name" or "all-name" or "close"
    QTest::addColumn<Choices>("expected");
    QTest::newRow("one by one") << QStringList{"1:discard", "0:recover", "2:later"}
                                << Choices{{1, C::Discard}, {0, C::Recover}, {2, C::Later}};
    // 全部恢复 recovers every open row that allows it, and the unreadable row is answered with Later
    // rather than left without a choice.
    QTest::newRow("recover all: the unreadable copy stays") << QStringList{"all-recover"}
                                                            << Choices{{0, C::Recover}, {1, C::Recover}, {2, C::Later}};
    QTest::newRow("one, then discard the rest") << QStringList{"1:recover", "all-discard"}
                                                << Choices{{1, C::Recover}, {0, C::Discard}, {2, C::Discard}};
    // Closing the dialog answers Later for each row still open, in row order.
    QTest::newRow("closed: the rest later") << QStringList{"0:discard", "close"} << Choices{{0, C::Discard}, {1, C::Later}, {2, C::Later}};
    // The disabled button is not clicked, so that click emits nothing, and 全部稍后 then answers all
    // three rows in row order.
    QTest::newRow("recover refused for an unreadable copy") << QStringList{"2:recover", "all-later"}
                                                            << Choices{{0, C::Later}, {1, C::Later}, {2, C::Later}};
}

void TestRecoveryDialog::choices()
{
    QFETCH(QStringList, clicks);
    QFETCH(Choices, expected);
    RecoveryDialog dialog(someRows(), QString());
    dialog.show();
    QSignalSpy spy(&dialog, &RecoveryDialog::chosen);
    for (const QString &click : clicks) {
        if (click == "close") {
            dialog.close();
        } else if (click.startsWith("all-")) {
            dialog.findChild<QPushButton *>(click)->click();
        } else {
            const QStringList parts = click.split(':');
            QPushButton *button = rowButton(dialog, parts[0].toInt(), qPrintable(parts[1]));
            // This mirrors a user, who cannot press a disabled button.
            if (button->isEnabled())
                button->click();
        }
    }
    // Every data row ends with no row open and the dialog hidden, so each row gets exactly one
    // choice and the last choice closes the dialog.
    QCOMPARE(choicesOf(spy), expected);
    QCOMPARE(dialog.openRows(), 0);
    QVERIFY(!dialog.isVisible());
}

QTEST_MAIN(TestRecoveryDialog)
#include "tst_recoverydialog.moc"
