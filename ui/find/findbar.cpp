/*
 * Builds the find-and-replace bar. It has a search field with previous, next and mark-all buttons,
 * a row of option ticks with the count and note labels, and a replace row shown only on request.
 * Each button and tick forwards straight to one of the bar's own signals, and an event filter on
 * both fields turns Esc and Return into signals too. Apart from its widgets, the bar keeps only
 * the no-match flag. The setters for text and options emit none of the bar's signals, so the
 * listener does not react to its own changes.
 */
#include "ui/find/findbar.h"
#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

FindBar::FindBar(QWidget *parent)
    : QWidget(parent),
      m_search(new QLineEdit(this)),
      m_replacement(new QLineEdit(this)),
      m_case(new QCheckBox(QStringLiteral("区分大小写"), this)),
      m_word(new QCheckBox(QStringLiteral("全字匹配"), this)),
      m_regex(new QCheckBox(QStringLiteral("正则表达式"), this)),
      m_selection(new QCheckBox(QStringLiteral("仅在选区内"), this)),
      m_count(new QLabel(this)),
      m_note(new QLabel(this)),
      m_replaceRow(new QWidget(this))
{
    setObjectName(QStringLiteral("findBar"));
    setAutoFillBackground(true);
    m_search->setObjectName(QStringLiteral("findText"));
    m_replacement->setObjectName(QStringLiteral("replaceText"));
    m_count->setObjectName(QStringLiteral("findCount"));
    m_note->setObjectName(QStringLiteral("findNote"));
    m_replacement->setToolTip(QStringLiteral("使用正则表达式时，\\0 代表整个匹配，\\1 到 \\9 代表第 1 到第 9 个分组；"
                                             "\\n 为换行，\\t 为制表符，\\\\ 为反斜杠"));

    // Makes a button that forwards its click as the given signal. It is not auto-default, so
    // Return in a field never presses it, and it is reachable by Tab only, so a click leaves the
    // focus where it was.
    const auto button = [this](const QString &caption, const char *name, void (FindBar::*signal)()) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::TabFocus);
        connect(b, &QPushButton::clicked, this, signal);
        return b;
    };

    auto *findRow = new QHBoxLayout;
    findRow->setContentsMargins(0, 0, 0, 0);
    findRow->addWidget(m_search, 1);
    findRow->addWidget(button(QStringLiteral("上一个"), "findPrevious", &FindBar::previousRequested));
    findRow->addWidget(button(QStringLiteral("下一个"), "findNext", &FindBar::nextRequested));
    findRow->addWidget(button(QStringLiteral("全部标记"), "markAll", &FindBar::markAllRequested));
    // The ticks and what the search found have a row of their own, so the field stays wide
    // in a narrow window.
    auto *tickRow = new QHBoxLayout;
    tickRow->setContentsMargins(0, 0, 0, 0);
    for (QCheckBox *box : {m_case, m_word, m_regex, m_selection}) {
        box->setFocusPolicy(Qt::TabFocus);
        tickRow->addWidget(box);
        // Signal to signal: a toggled tick is re-emitted as the bar's optionsChanged, which is why
        // blocking the bar's signals in setOptions and setInSelection silences it.
        connect(box, &QCheckBox::toggled, this, &FindBar::optionsChanged);
    }
    tickRow->addWidget(m_count);
    tickRow->addWidget(m_note);
    tickRow->addStretch();

    auto *replaceRow = new QHBoxLayout(m_replaceRow);
    replaceRow->setContentsMargins(0, 0, 0, 0);
    replaceRow->addWidget(m_replacement, 1);
    replaceRow->addWidget(button(QStringLiteral("替换"), "replace", &FindBar::replaceRequested));
    replaceRow->addWidget(button(QStringLiteral("全部替换"), "replaceAll", &FindBar::replaceAllRequested));

    auto *rows = new QVBoxLayout(this);
    rows->setContentsMargins(4, 2, 4, 2);
    rows->setSpacing(2);
    rows->addLayout(findRow);
    rows->addLayout(tickRow);
    rows->addWidget(m_replaceRow);
    m_replaceRow->hide();

    // textEdited fires only for the user's typing, so setSearchText starts no search.
    connect(m_search, &QLineEdit::textEdited, this, &FindBar::searchEdited);
    m_search->installEventFilter(this);
    m_replacement->installEventFilter(this);
}

QString FindBar::searchText() const
{
    return m_search->text();
}

void FindBar::setSearchText(const QString &text)
{
    m_search->setText(text);
}

QString FindBar::replacementText() const
{
    return m_replacement->text();
}

pagesearch::Options FindBar::options() const
{
    return {.caseSensitive = m_case->isChecked(), .wholeWord = m_word->isChecked(), .regex = m_regex->isChecked()};
}

void FindBar::setOptions(const pagesearch::Options &options)
{
    // Blocks the bar's signals, not the ticks': the ticks still redraw, but optionsChanged is not
    // emitted.
    const QSignalBlocker blocker(this);
    m_case->setChecked(options.caseSensitive);
    m_word->setChecked(options.wholeWord);
    m_regex->setChecked(options.regex);
}

bool FindBar::inSelection() const
{
    return m_selection->isChecked();
}

void FindBar::setInSelection(bool on)
{
    const QSignalBlocker blocker(this);
    m_selection->setChecked(on);
}

void FindBar::setReplaceShown(bool shown)
{
    m_replaceRow->setVisible(shown);
    adjustSize();
}

bool FindBar::replaceShown() const
{
    // isVisibleTo reports the row's own state even while the bar itself is hidden.
    return m_replaceRow->isVisibleTo(this);
}

void FindBar::focusSearch()
{
    m_search->setFocus(Qt::ShortcutFocusReason);
    m_search->selectAll();
}

void FindBar::showCount(qint64 index, qint64 total, bool final)
{
    const QString of = QStringLiteral("共 %1 个").arg(total);
    // (3, 10, true) gives "第 3 个，共 10 个"; (0, 10, false) gives "共 10 个…", where the ellipsis marks
    // a count still running.
    const QString text = index > 0 ? QStringLiteral("第 %1 个，%2").arg(index).arg(of) : of;
    m_count->setText(final ? text : text + QStringLiteral("…"));
}

void FindBar::clearCount()
{
    m_count->clear();
}

void FindBar::showNote(const QString &note)
{
    m_note->setText(note);
}

void FindBar::setNoMatch(bool noMatch)
{
    // The style sheet is reset only on a change, not on every keystroke.
    if (noMatch == m_noMatch)
        return;
    m_noMatch = noMatch;
    m_search->setStyleSheet(noMatch ? QStringLiteral("QLineEdit { background: #ff8080; }") : QString());
}

bool FindBar::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Esc in either field asks for the bar to close, and the key goes no further.
        if (key->key() == Qt::Key_Escape) {
            emit closeRequested();
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Return in the replacement field replaces. In the search field, Shift+Return goes
            // back and plain Return goes forward; the key is consumed either way.
            if (watched == m_replacement)
                emit replaceRequested();
            else if (key->modifiers() & Qt::ShiftModifier)
                emit previousRequested();
            else
                emit nextRequested();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
