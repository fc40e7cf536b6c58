/*
 * Builds the server form from a ServerSettings and reads it back into a new ServerSettings with
 * settings(). refresh() keeps the enabled fields in step with the protocol and the authentication
 * choice. The password never enters that struct; secret() and rememberSecret() hand it over on
 * their own. 测试连接 emits testRequested with the form as it stands and locks the button until
 * showTestResult reports the outcome. Each widget gets an object name so it can be found by name.
 */
#include "ui/publish/serversettingsdialog.h"
#include "core/page/dialogseam.h"
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

using Protocol = ServerSettings::Protocol;
using Auth = ServerSettings::Auth;

ServerSettingsDialog::ServerSettingsDialog(const ServerSettings &s, bool keyringAvailable, DialogSeam &dialogs, QWidget *parent)
    : QDialog(parent), m_dialogs(dialogs), m_original(s)
{
    setWindowTitle(QStringLiteral("服务器设置"));
    setObjectName(QStringLiteral("serverSettingsDialog"));
    // Sets the object name and hands the widget back. The returned pointer is not used at any call
    // here.
    const auto named = [](QWidget *w, const char *name) {
        w->setObjectName(QLatin1String(name));
        return w;
    };
    m_protocol = new QComboBox(this);
    named(m_protocol, "protocol");
    // Item order follows ServerSettings::Protocol.
    m_protocol->addItems({QStringLiteral("SFTP"), QStringLiteral("FTPS（显式 TLS）"), QStringLiteral("FTP")});
    // The combo index is the enum value itself, so the items must stay in Protocol order.
    m_protocol->setCurrentIndex(int(s.protocol));
    m_host = new QLineEdit(s.host, this);
    named(m_host, "host");
    m_port = new QSpinBox(this);
    named(m_port, "port");
    // 0 is the lowest value and is shown as 默认. settings() stores it as 0.
    m_port->setRange(0, 65535);
    m_port->setSpecialValueText(QStringLiteral("默认"));
    m_port->setValue(s.port);
    m_user = new QLineEdit(s.user, this);
    named(m_user, "user");
    m_folder = new QLineEdit(s.remoteFolder, this);
    named(m_folder, "remoteFolder");

    m_byPassword = new QRadioButton(QStringLiteral("密码"), this);
    named(m_byPassword, "byPassword");
    m_byKeyFile = new QRadioButton(QStringLiteral("密钥文件"), this);
    named(m_byKeyFile, "byKeyFile");
    m_byAgent = new QRadioButton(QStringLiteral("SSH 代理"), this);
    named(m_byAgent, "byAgent");
    // A QButtonGroup is exclusive, so exactly one of the three methods stays checked.
    auto *authGroup = new QButtonGroup(this);
    for (QRadioButton *b : {m_byPassword, m_byKeyFile, m_byAgent})
        authGroup->addButton(b);
    (s.auth == Auth::KeyFile ? m_byKeyFile : s.auth == Auth::Agent ? m_byAgent : m_byPassword)->setChecked(true);
    m_keyFile = new QLineEdit(s.keyFile, this);
    named(m_keyFile, "keyFile");
    m_browse = new QPushButton(QStringLiteral("浏览..."), this);
    // Starts the file chooser from the current key-file text. If the chooser is cancelled, it
    // gives no value and the field keeps its text.
    connect(m_browse, &QPushButton::clicked, this, [this] {
        if (const auto file = m_dialogs.chooseOpenFile(QStringLiteral("所有文件|*"), m_keyFile->text()))
            m_keyFile->setText(*file);
    });
    // The field always starts empty, because no stored secret is loaded into the form. Left empty,
    // secret() returns an empty string.
    m_password = new QLineEdit(this);
    named(m_password, "password");
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setPlaceholderText(QStringLiteral("不填则在连接时询问"));
    m_remember = new QCheckBox(QStringLiteral("保存在系统密钥环中"), this);
    named(m_remember, "remember");
    // Without a keyring the box is disabled and unchecked, and rememberSecret() gives false.
    m_remember->setEnabled(keyringAvailable);
    m_remember->setChecked(keyringAvailable);
    if (!keyringAvailable)
        m_remember->setToolTip(QStringLiteral("没有运行中的密钥环：密码只在本次运行中保存在内存里"));

    m_passive = new QCheckBox(QStringLiteral("被动模式"), this);
    named(m_passive, "passive");
    m_passive->setChecked(s.passiveMode);
    m_encoding = new QComboBox(this);
    named(m_encoding, "encoding");
    m_encoding->addItems({QStringLiteral("UTF-8"), QStringLiteral("GBK（旧的 Windows 服务器）")});
    // As with the protocol, the index is the NameEncoding value, so the item order must follow
    // that enum.
    m_encoding->setCurrentIndex(int(s.nameEncoding));
    m_exclude = new QLineEdit(s.excludePatterns, this);
    named(m_exclude, "exclude");
    m_uploadOnSave = new QCheckBox(QStringLiteral("保存时上传"), this);
    named(m_uploadOnSave, "uploadOnSave");
    m_uploadOnSave->setChecked(s.uploadOnSave);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("协议："), m_protocol);
    form->addRow(QStringLiteral("主机："), m_host);
    form->addRow(QStringLiteral("端口："), m_port);
    form->addRow(QStringLiteral("用户名："), m_user);
    form->addRow(QStringLiteral("远程文件夹："), m_folder);
    auto *authRow = new QHBoxLayout;
    authRow->addWidget(m_byPassword);
    authRow->addWidget(m_byKeyFile);
    authRow->addWidget(m_byAgent);
    authRow->addStretch();
    form->addRow(QStringLiteral("身份验证："), authRow);
    auto *keyRow = new QHBoxLayout;
    keyRow->addWidget(m_keyFile, 1);
    keyRow->addWidget(m_browse);
    form->addRow(QStringLiteral("密钥文件："), keyRow);
    form->addRow(QStringLiteral("密码或口令："), m_password);
    form->addRow(QString(), m_remember);
    form->addRow(QString(), m_passive);
    form->addRow(QStringLiteral("服务器文件名编码："), m_encoding);
    form->addRow(QStringLiteral("不上传的文件："), m_exclude);
    form->addRow(QString(), m_uploadOnSave);

    m_test = new QPushButton(QStringLiteral("测试连接"), this);
    named(m_test, "test");
    m_result = new QLabel(this);
    named(m_result, "result");
    m_result->setWordWrap(true);
    // The button stays disabled until showTestResult runs. The settings and secret are read at the
    // moment of the click.
    connect(m_test, &QPushButton::clicked, this, [this] {
        m_test->setEnabled(false);
        m_result->setText(QStringLiteral("正在连接..."));
        emit testRequested(settings(), secret());
    });
    auto *testRow = new QHBoxLayout;
    testRow->addWidget(m_test);
    testRow->addWidget(m_result, 1);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(testRow);
    layout->addWidget(buttons);

    // refresh is connected only after every widget exists, then run once so the first view matches
    // the loaded settings.
    connect(m_protocol, &QComboBox::currentIndexChanged, this, &ServerSettingsDialog::refresh);
    connect(authGroup, &QButtonGroup::buttonToggled, this, &ServerSettingsDialog::refresh);
    refresh();
}

// Example: switching from SFTP with 密钥文件 to FTP checks 密码, disables the key file and 浏览..., and
// enables 被动模式.
void ServerSettingsDialog::refresh()
{
    const bool sftp = m_protocol->currentIndex() == int(Protocol::Sftp);
    // Keys and the agent are SSH's; FTP falls back to a password.
    if (!sftp && !m_byPassword->isChecked())
        m_byPassword->setChecked(true);
    m_byKeyFile->setEnabled(sftp);
    m_byAgent->setEnabled(sftp);
    m_keyFile->setEnabled(sftp && m_byKeyFile->isChecked());
    m_browse->setEnabled(m_keyFile->isEnabled());
    // The agent needs no password. With a key file this field holds the passphrase.
    m_password->setEnabled(!m_byAgent->isChecked());
    // Passive mode only means something for FTP and FTPS.
    m_passive->setEnabled(!sftp);
}

ServerSettings ServerSettingsDialog::settings() const
{
    // Starting from the original keeps the fields the form does not show, such as the pinned
    // certificate.
    ServerSettings s = m_original;
    s.protocol = Protocol(m_protocol->currentIndex());
    s.host = m_host->text().trimmed();
    s.port = m_port->value();
    s.user = m_user->text().trimmed();
    s.remoteFolder = m_folder->text().trimmed();
    // refresh forces 密码 for FTP and FTPS, so KeyFile and Agent only come with SFTP.
    s.auth = m_byKeyFile->isChecked() ? Auth::KeyFile : m_byAgent->isChecked() ? Auth::Agent : Auth::Password;
    // The key-file text is kept even when the field is disabled.
    s.keyFile = m_keyFile->text().trimmed();
    s.passiveMode = m_passive->isChecked();
    s.nameEncoding = ServerSettings::NameEncoding(m_encoding->currentIndex());
    s.excludePatterns = m_exclude->text().trimmed();
    s.uploadOnSave = m_uploadOnSave->isChecked();
    // A certificate accepted for another server is not this one's.
    if (s.host != m_original.host || s.effectivePort() != m_original.effectivePort() || s.protocol != m_original.protocol) {
        s.pinnedPublicKey.clear();
        s.pinnedFingerprint.clear();
    }
    return s;
}

QString ServerSettingsDialog::secret() const
{
    // With the agent, this returns empty even if text is still left in the disabled field.
    return m_byAgent->isChecked() ? QString() : m_password->text();
}

bool ServerSettingsDialog::rememberSecret() const
{
    return m_remember->isEnabled() && m_remember->isChecked();
}

void ServerSettingsDialog::showTestResult(const PublishError &error)
{
    m_test->setEnabled(true);
    // A successful result shows 连接成功; otherwise the error's message is shown as it stands.
    m_result->setText(error.ok() ? QStringLiteral("连接成功。") : error.message);
}
