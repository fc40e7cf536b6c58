#pragma once
#include "core/publish/publisherror.h"
#include "core/publish/serversettings.h"
#include <QDialog>

class DialogSeam;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

// 站点 › 服务器设置...: how the site reaches its server. The password field is kept apart from
// the settings (secret()); the caller hands it to Credentials, never to the settings file.
class ServerSettingsDialog : public QDialog
{
    Q_OBJECT
public:
    ServerSettingsDialog(const ServerSettings &settings, bool keyringAvailable, DialogSeam &dialogs, QWidget *parent = nullptr);

    ServerSettings settings() const;
    QString secret() const;
    bool rememberSecret() const;

    // The answer to 测试连接: "连接成功" or what failed.
    void showTestResult(const PublishError &error);

signals:
    void testRequested(const ServerSettings &settings, const QString &secret);

private:
    void refresh();

    DialogSeam &m_dialogs;
    ServerSettings m_original;
    QComboBox *m_protocol;
    QLineEdit *m_host;
    QSpinBox *m_port;
    QLineEdit *m_user;
    QLineEdit *m_folder;
    QRadioButton *m_byPassword;
    QRadioButton *m_byKeyFile;
    QRadioButton *m_byAgent;
    QLineEdit *m_keyFile;
    QPushButton *m_browse;
    QLineEdit *m_password;
    QCheckBox *m_remember;
    QCheckBox *m_passive;
    QComboBox *m_encoding;
    QLineEdit *m_exclude;
    QCheckBox *m_uploadOnSave;
    QPushButton *m_test;
    QLabel *m_result;
};
