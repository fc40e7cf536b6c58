#pragma once
#include <QStatusBar>
#include <array>

class QLabel;
struct PageStatus;

// Nine fixed-width parts: captions and the page metrics beside them.
class StatusBar : public QStatusBar
{
    Q_OBJECT
public:
    static constexpr int PartCount = 9;
    explicit StatusBar(QWidget *parent = nullptr);

    void setPartText(int part, const QString &text);
    QString partText(int part) const;
    int partWidth(int part) const;
    void showStatus(const PageStatus &status);

private:
    std::array<QLabel *, PartCount> m_parts{};
};
