#pragma once
#include <QFrame>
#include <QTimer>

class QLabel;
class QPushButton;

// The bar above the editor that tells of the page's file changing on disk. It never blocks:
// the page stays editable while it shows, and a new change only updates it.
class FileChangeBar : public QFrame
{
    Q_OBJECT
public:
    enum class Kind {
        ChangedWithEdits, // 文件已被其他程序修改: 重新载入, 保留我的, 比较
        Reloaded,         // reloaded at once; 撤销 brings the previous text back; goes after a while
        Removed,          // the file went away; the page is kept
    };

    static constexpr int ReloadedShownMs = 6000;

    explicit FileChangeBar(QWidget *parent = nullptr);

    void showKind(Kind kind);
    Kind kind() const { return m_kind; }
    QString text() const;

signals:
    void reloadRequested();
    void keepMineRequested();
    void compareRequested();
    void undoRequested();
    void visibilityChanged();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QLabel *m_label;
    QPushButton *m_reload;
    QPushButton *m_keepMine;
    QPushButton *m_compare;
    QPushButton *m_undo;
    QPushButton *m_close;
    QTimer m_fade;
    Kind m_kind = Kind::ChangedWithEdits;
};
