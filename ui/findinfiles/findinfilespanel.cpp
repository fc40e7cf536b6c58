/*
 * Builds the find-in-files panel: the query fields, the scope choice, the result tree over a
 * FindInFilesModel, and buttons that only emit signals (find, plan, apply, undo, stop, close,
 * open) for the controller to act on. The controller drives it through clearResults, addResults,
 * setStatus, setRunning, showPlan and showSkipped, and reads it back through request(),
 * replacement(), isTicked() and leftOutLines(). Lists taken out of the model are freed gradually
 * by a zero-interval timer, so a big search does not stall the window. While the plan is shown a
 * single click toggles ticks, and opening a result needs a double click or Enter.
 */
#include "ui/findinfiles/findinfilespanel.h"
#include "ui/findinfiles/findinfilesmodel.h"
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>
#include <utility>

namespace {

// Lines of the results with the match marked.
class MarkDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // File rows, skipped rows and lines whose text could not be read have no MarkFromRole, so
        // they are painted the usual way.
        const QVariant markFrom = index.data(FindInFilesModel::MarkFromRole);
        if (!markFrom.isValid()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QString text = opt.text;
        // The text is cleared so the style draws only the background, selection and check box; the
        // text is then drawn here in three pieces.
        opt.text.clear();
        opt.widget->style()->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
        const QRect rect = opt.widget->style()->subElementRect(QStyle::SE_ItemViewItemText, &opt, opt.widget);
        const int from = markFrom.toInt();
        const int length = index.data(FindInFilesModel::MarkLengthRole).toInt();
        const QFontMetrics metrics(opt.font);
        const QString before = text.left(from);
        const QString marked = text.mid(from, length);
        const int x0 = rect.left() + 2;
        // The pieces are placed by font advance: if the text before the mark measures 40 px, the
        // yellow fill starts 40 px past x0.
        const int x1 = x0 + metrics.horizontalAdvance(before);
        const int x2 = x1 + metrics.horizontalAdvance(marked);
        painter->save();
        // Clipping keeps long lines and the fill inside the text rectangle.
        painter->setClipRect(rect);
        painter->fillRect(QRect(x1, rect.top() + 1, x2 - x1, rect.height() - 2), QColor(255, 220, 90));
        const bool selected = opt.state & QStyle::State_Selected;
        painter->setPen(selected ? opt.palette.color(QPalette::HighlightedText) : opt.palette.color(QPalette::Text));
        const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
        painter->drawText(QRect(x0, rect.top(), rect.width(), rect.height()), flags, before);
        // The marked part is always drawn black on the yellow fill, whether or not the row is
        // selected.
        painter->setPen(Qt::black);
        painter->drawText(QRect(x1, rect.top(), x2 - x1 + 1, rect.height()), flags, marked);
        painter->setPen(selected ? opt.palette.color(QPalette::HighlightedText) : opt.palette.color(QPalette::Text));
        // The width is held at zero when the mark already reaches past the right edge.
        painter->drawText(QRect(x2, rect.top(), std::max(0, rect.right() - x2), rect.height()), flags, text.mid(from + length));
        painter->restore();
    }
};

} // namespace

FindInFilesPanel::FindInFilesPanel(QWidget *parent)
    : QWidget(parent),
      m_find(new QLineEdit(this)),
      m_replace(new QLineEdit(this)),
      m_replaceLabel(new QLabel(QStringLiteral("替换为:"), this)),
      m_case(new QCheckBox(QStringLiteral("区分大小写"), this)),
      m_word(new QCheckBox(QStringLiteral("全字匹配"), this)),
      m_regex(new QCheckBox(QStringLiteral("正则表达式"), this)),
      m_scope(new QComboBox(this)),
      m_folder(new QLineEdit(this)),
      m_browse(new QPushButton(QStringLiteral("浏览..."), this)),
      m_patterns(new QLineEdit(QString::fromLatin1(search::DefaultFilePatterns), this)),
      m_findButton(new QPushButton(QStringLiteral("查找"), this)),
      m_stop(new QPushButton(QStringLiteral("停止"), this)),
      m_replaceButton(new QPushButton(QStringLiteral("全部替换"), this)),
      m_apply(new QPushButton(QStringLiteral("替换选中的"), this)),
      m_undo(new QPushButton(QStringLiteral("撤销替换"), this)),
      m_status(new QLabel(this)),
      m_tree(new QTreeView(this)),
      m_model(new FindInFilesModel(this))
{
    setObjectName(QStringLiteral("findInFilesPanel"));
    // With interval 0 the timer fires on each turn of the event loop until reapSlice stops it.
    m_reaper.setInterval(0);
    connect(&m_reaper, &QTimer::timeout, this, &FindInFilesPanel::reapSlice);
    // Each item carries its Scope value, which scope() reads back; setSiteFolder relies on Site
    // being item 0 and Folder index 1.
    m_scope->addItem(QStringLiteral("站点"), int(Scope::Site));
    m_scope->addItem(QStringLiteral("文件夹"), int(Scope::Folder));
    m_scope->addItem(QStringLiteral("打开的网页"), int(Scope::OpenPages));
    // With no site open yet, the site choice starts disabled and the Folder scope is selected.
    setSiteFolder({});
    m_folder->setPlaceholderText(QStringLiteral("文件夹"));
    m_patterns->setToolTip(QStringLiteral("文件类型，以分号隔开"));

    auto *close = new QPushButton(QStringLiteral("关闭"), this);
    // Four short rows rather than two long ones: beside the site panel the editor's column
    // is narrow, and no label may be cut.
    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("查找内容:"), this));
    top->addWidget(m_find, 1);
    top->addWidget(m_findButton);
    top->addWidget(m_replaceButton);
    top->addWidget(m_stop);
    top->addWidget(close);
    auto *replaceRow = new QHBoxLayout;
    replaceRow->addWidget(m_replaceLabel);
    replaceRow->addWidget(m_replace, 1);
    auto *ticks = new QHBoxLayout;
    ticks->addWidget(m_case);
    ticks->addWidget(m_word);
    ticks->addWidget(m_regex);
    ticks->addStretch(1);
    auto *options = new QHBoxLayout;
    options->addWidget(new QLabel(QStringLiteral("范围:"), this));
    options->addWidget(m_scope);
    options->addWidget(m_folder, 2);
    options->addWidget(m_browse);
    options->addWidget(m_patterns, 2);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(m_status, 1);
    bottom->addWidget(m_apply);
    bottom->addWidget(m_undo);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    layout->addLayout(top);
    layout->addLayout(replaceRow);
    layout->addLayout(ticks);
    layout->addLayout(options);
    layout->addWidget(m_tree, 1);
    layout->addLayout(bottom);

    m_tree->setModel(m_model);
    m_tree->setHeaderHidden(true);
    m_tree->setUniformRowHeights(true);
    m_tree->setItemDelegate(new MarkDelegate(m_tree));
    m_tree->installEventFilter(this);
    m_stop->setEnabled(false);
    m_apply->hide();
    m_undo->hide();
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    setReplaceMode(false);

    // In replace mode, Enter in the find field asks for the plan instead of a plain search.
    connect(m_find, &QLineEdit::returnPressed, this, [this] { m_replaceMode ? emit planRequested() : emit findRequested(); });
    connect(m_replace, &QLineEdit::returnPressed, this, &FindInFilesPanel::planRequested);
    connect(m_findButton, &QPushButton::clicked, this, &FindInFilesPanel::findRequested);
    connect(m_stop, &QPushButton::clicked, this, &FindInFilesPanel::stopRequested);
    connect(m_replaceButton, &QPushButton::clicked, this, &FindInFilesPanel::planRequested);
    connect(m_apply, &QPushButton::clicked, this, &FindInFilesPanel::applyRequested);
    connect(m_undo, &QPushButton::clicked, this, &FindInFilesPanel::undoRequested);
    connect(close, &QPushButton::clicked, this, &FindInFilesPanel::closeRequested);
    connect(m_browse, &QPushButton::clicked, this, &FindInFilesPanel::chooseFolder);
    // The folder field and the browse button work only for the Folder scope; patterns do nothing
    // for open pages; going back to Site puts the site folder in the field.
    connect(m_scope, &QComboBox::currentIndexChanged, this, [this] {
        const Scope s = scope();
        m_folder->setEnabled(s == Scope::Folder);
        m_browse->setEnabled(s == Scope::Folder);
        m_patterns->setEnabled(s != Scope::OpenPages);
        if (s == Scope::Site)
            m_folder->setText(m_siteFolder);
    });
    // While the plan is shown a click ticks; Enter or a double click still opens.
    connect(m_tree, &QTreeView::clicked, this, [this](const QModelIndex &index) {
        if (!m_plan)
            itemChosen(index);
    });
    connect(m_tree, &QTreeView::doubleClicked, this, [this](const QModelIndex &index) {
        if (m_plan)
            itemChosen(index);
    });
}

void FindInFilesPanel::setReplaceMode(bool on)
{
    m_replaceMode = on;
    m_replaceLabel->setVisible(on);
    m_replace->setVisible(on);
    m_replaceButton->setVisible(on);
    // Leaving replace mode also hides the plan and clears its ticks.
    if (!on)
        showPlan(false);
}

void FindInFilesPanel::setSiteFolder(const QString &folder)
{
    m_siteFolder = folder;
    // Without a site open its choice is there but cannot be taken; a folder stands in.
    auto *model = qobject_cast<QStandardItemModel *>(m_scope->model());
    // A combo box's model is normally a QStandardItemModel; the cast guards against any other, and
    // item 0 is the site entry.
    if (QStandardItem *item = model ? model->item(0) : nullptr)
        item->setEnabled(!folder.isEmpty());
    if (folder.isEmpty() && scope() == Scope::Site)
        m_scope->setCurrentIndex(1);
    else if (!folder.isEmpty() && scope() == Scope::Site)
        m_folder->setText(folder);
}

FindInFilesPanel::Scope FindInFilesPanel::scope() const
{
    return Scope(m_scope->currentData().toInt());
}

void FindInFilesPanel::setScope(Scope scope)
{
    m_scope->setCurrentIndex(m_scope->findData(int(scope)));
}

QString FindInFilesPanel::folder() const
{
    switch (scope()) {
    case Scope::Site:
        return m_siteFolder;
    case Scope::Folder:
        // Trimmed so stray blanks typed around a pasted path do not reach the search.
        return m_folder->text().trimmed();
    case Scope::OpenPages:
        // Open pages have no folder, so an empty string goes into the request.
        break;
    }
    return {};
}

void FindInFilesPanel::setFolder(const QString &folder)
{
    m_folder->setText(QDir::toNativeSeparators(folder));
}

search::SearchRequest FindInFilesPanel::request() const
{
    search::SearchRequest r;
    r.text = m_find->text();
    r.options = {.caseSensitive = m_case->isChecked(), .wholeWord = m_word->isChecked(), .regex = m_regex->isChecked()};
    r.folder = folder();
    r.filePatterns = m_patterns->text();
    return r;
}

QString FindInFilesPanel::replacement() const
{
    return m_replace->text();
}

FindInFilesPanel::~FindInFilesPanel() = default;

const QList<search::FileResult> &FindInFilesPanel::results() const
{
    return m_model->results();
}

void FindInFilesPanel::dropResults(QList<search::FileResult> old)
{
    // The view lets go of the rows at once; freeing a site's ten thousand results is slower, so
    // that is done a slice per turn of the event loop.
    if (old.isEmpty())
        return;
    // Lists are queued, and reapSlice frees the last one first.
    m_deadResults.append(std::move(old));
    m_reaper.start();
}

void FindInFilesPanel::reapSlice()
{
    constexpr qsizetype Slice = 500;
    if (!m_deadResults.isEmpty()) {
        QList<search::FileResult> &results = m_deadResults.last();
        // Each turn shrinks the list by 500: 1200 results take three turns, to 700, then 200, then
        // 0, after which the list is removed.
        results.resize(std::max<qsizetype>(0, results.size() - Slice));
        if (results.isEmpty())
            m_deadResults.removeLast();
    }
    if (m_deadResults.isEmpty())
        m_reaper.stop();
}

void FindInFilesPanel::clearResults()
{
    dropResults(m_model->takeResults());
    // Paths are shown relative to the absolute folder; open pages have no folder, so they get an
    // empty root and full names.
    m_model->setRoot(scope() == Scope::OpenPages ? QString() : QDir(folder()).absolutePath());
    showPlan(false);
}

void FindInFilesPanel::addResults(const QList<search::FileResult> &results)
{
    const int first = int(m_model->results().size());
    m_model->append(results);
    // The first files show their lines at once; the rest when opened.
    constexpr int Opened = 20;
    // Only files below index 20 are expanded: a first batch of 30 expands 0 to 19, and a later
    // batch starting at 20 expands none.
    const int last = std::min(Opened, int(m_model->results().size()));
    for (int i = first; i < last; ++i)
        m_tree->expand(m_model->fileIndex(i));
}

void FindInFilesPanel::setRunning(bool running)
{
    m_stop->setEnabled(running);
    m_findButton->setEnabled(!running);
    m_replaceButton->setEnabled(!running);
    // Applying the plan is blocked while a search runs, as are starting another search or plan.
    m_apply->setEnabled(!running);
}

void FindInFilesPanel::setStatus(const QString &text)
{
    m_status->setText(text);
}

QString FindInFilesPanel::statusText() const
{
    return m_status->text();
}

bool FindInFilesPanel::isTicked(int result) const
{
    return m_model->isTicked(result);
}

QSet<int> FindInFilesPanel::leftOutLines(int result) const
{
    return m_model->leftOutLines(result);
}

void FindInFilesPanel::showPlan(bool on)
{
    m_plan = on;
    m_apply->setVisible(on);
    // The model gets or loses its ticks at the same time as the apply button appears or hides.
    m_model->setPlan(on);
}

void FindInFilesPanel::showSkipped(const QList<search::SkippedFile> &skipped)
{
    // The results handed back are freed slice by slice, and the skipped list shows no ticks.
    dropResults(m_model->showSkipped(skipped));
    showPlan(false);
}

void FindInFilesPanel::setUndoAvailable(bool on)
{
    m_undo->setVisible(on);
}

void FindInFilesPanel::chooseFolder()
{
    // The dialog opens at whatever the folder field holds; cancelling returns an empty string and
    // leaves the field as it was.
    const QString chosen = QFileDialog::getExistingDirectory(this, QStringLiteral("选择文件夹"), m_folder->text());
    if (!chosen.isEmpty())
        setFolder(chosen);
}

void FindInFilesPanel::itemChosen(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    // File rows send -1 as the hit and skipped rows -1 as the result, so the receiver can tell the
    // cases apart.
    emit openRequested(index.data(FindInFilesModel::ResultRole).toInt(), index.data(FindInFilesModel::HitRole).toInt());
}

bool FindInFilesPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_tree && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            itemChosen(m_tree->currentIndex());
            // The key is consumed, so the view does not also act on Enter.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

QSize FindInFilesPanel::sizeHint() const
{
    return {500, 240};
}
