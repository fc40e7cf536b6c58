/*
 * Shows the publishing questions as modal dialogs over the parent widget. askSecret builds a small
 * password form and returns the typed text together with the keyring choice. askTrust builds a
 * warning box, takes its text from trustText, and maps the clicked button to a Trust answer. Both
 * block in exec() until the user answers.
 */
#include "ui/publish/publishprompts.h"
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

std::optional<PublishPrompts::Secret> WidgetPublishPrompts::askSecret(const QString &title, const QString &label, bool canRemember)
{
    QDialog dialog(m_parent);
    dialog.setWindowTitle(title);
    auto *text = new QLabel(label, &dialog);
    text->setWordWrap(true);
    auto *edit = new QLineEdit(&dialog);
    edit->setEchoMode(QLineEdit::Password);
    auto *remember = new QCheckBox(QStringLiteral("保存在系统密钥环中"), &dialog);
    // The checkbox is always built but is hidden when the keyring is not offered. The canRemember
    // test on the return line also makes sure remember can only be true when it was offered.
    remember->setVisible(canRemember);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(text);
    layout->addWidget(edit);
    layout->addWidget(remember);
    layout->addWidget(buttons);
    // Cancel, Escape and closing the window all give nullopt. Only OK gives a Secret, and its text
    // may be empty.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return Secret{edit->text(), canRemember && remember->isChecked()};
}

QString WidgetPublishPrompts::trustText(const TrustQuestion &q)
{
    // There are two texts: an unknown SSH host key, and, for every other kind, an untrusted
    // certificate. keyType/detail and fingerprint go through the two-argument arg, which fills %3
    // and %4 in one pass.
    if (q.kind == TrustQuestion::Kind::UnknownHostKey)
        return QStringLiteral("第一次连接 %1:%2，它的主机密钥还不在已知主机中。\n\n密钥类型：%3\n指纹：%4\n\n"
                              "请与服务器管理员核对指纹后再接受。“本次接受”在编辑器关闭后失效。")
            .arg(q.host)
            .arg(q.port)
            .arg(q.keyType, q.fingerprint);
    return QStringLiteral("%1:%2 的证书不受系统信任。\n\n%3\n指纹（SHA-256）：%4\n\n接受后，此站点将记住这个证书。")
        .arg(q.host)
        .arg(q.port)
        .arg(q.detail, q.fingerprint);
}

PublishPrompts::Trust WidgetPublishPrompts::askTrust(const TrustQuestion &question)
{
    const bool hostKey = question.kind == TrustQuestion::Kind::UnknownHostKey;
    QMessageBox box(QMessageBox::Warning, hostKey ? QStringLiteral("未知的主机密钥") : QStringLiteral("不受信任的证书"),
                    trustText(question), QMessageBox::NoButton, m_parent);
    // Only host keys can be accepted once. For certificates `once` stays null, and the box offers
    // just 接受并记住 and 拒绝.
    QPushButton *once = hostKey ? box.addButton(QStringLiteral("本次接受"), QMessageBox::AcceptRole) : nullptr;
    QPushButton *always = box.addButton(hostKey ? QStringLiteral("总是接受") : QStringLiteral("接受并记住"), QMessageBox::AcceptRole);
    QPushButton *refuse = box.addButton(QStringLiteral("拒绝"), QMessageBox::RejectRole);
    // Refuse is both the default and the escape button, so Enter or Escape refuses.
    box.setDefaultButton(refuse);
    box.setEscapeButton(refuse);
    box.exec();
    if (box.clickedButton() == always)
        return Trust::Always;
    // The null test matters for certificates: without it, a null clickedButton would compare equal
    // to the null `once` and give Trust::Once.
    if (once && box.clickedButton() == once)
        return Trust::Once;
    return Trust::Refuse;
}
