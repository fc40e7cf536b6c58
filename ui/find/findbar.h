#pragma once
#include "core/search/pagesearch.h"
#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The bar under the editing area for finding and replacing. It only shows and asks: the
// search itself is done by whoever listens to its signals.
class FindBar : public QWidget
{
    Q_OBJECT
public:
    explicit FindBar(QWidget *parent = nullptr);

    QString searchText() const;
    void setSearchText(const QString &text);
    QString replacementText() const;
    pagesearch::Options options() const;
    void setOptions(const pagesearch::Options &options);
    bool inSelection() const;
    void setInSelection(bool on);
    void setReplaceShown(bool shown);
    bool replaceShown() const;
    // Puts the focus in the search field with its text selected.
    void focusSearch();

    // "第 k 个，共 N 个"; k = 0 leaves the index out while the match is not yet counted.
    void showCount(qint64 index, qint64 total, bool final);
    void clearCount();
    // A short note beside the count: the wrap, a replacement count, a regex error.
    void showNote(const QString &note);
    // Red field when nothing matches.
    void setNoMatch(bool noMatch);
    bool noMatch() const { return m_noMatch; }

    QLineEdit *searchField() const { return m_search; }
    QLineEdit *replacementField() const { return m_replacement; }
    QLabel *countLabel() const { return m_count; }
    QLabel *noteLabel() const { return m_note; }

signals:
    void searchEdited();
    void optionsChanged();
    void nextRequested();
    void previousRequested();
    void markAllRequested();
    void replaceRequested();
    void replaceAllRequested();
    void closeRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLineEdit *m_search;
    QLineEdit *m_replacement;
    QCheckBox *m_case;
    QCheckBox *m_word;
    QCheckBox *m_regex;
    QCheckBox *m_selection;
    QLabel *m_count;
    QLabel *m_note;
    QWidget *m_replaceRow;
    bool m_noMatch = false;
};
