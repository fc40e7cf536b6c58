#pragma once
#include <QStatusBar>
#include <QList>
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

    // Parts added after the nine by other parts of the window; they too stay in sight.
    void addPart(QWidget *part, int stretch = 0);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void keepPartsInSight(const QString &message);

    std::array<QLabel *, PartCount> m_parts{};
    QList<QWidget *> m_extraParts;
    QLabel *m_note = nullptr; // where a passing message is shown

};
