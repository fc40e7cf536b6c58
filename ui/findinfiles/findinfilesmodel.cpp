/*
 * Keeps the results of a find-in-files search as a two-level tree for a view: top rows are files
 * (internal id 0), and their children are the listed lines, whose internal id is the file's index
 * plus one, so parent() finds the file row from the id alone. Batches come in through append(),
 * and takeResults() and showSkipped() reset the model and hand the old list back to the caller.
 * While the plan is shown, ticks are stored only as exceptions, m_unticked for files and m_leftOut
 * for line numbers per file; setData() routes check changes through setFileTicked() and
 * setLineTicked(). A non-empty m_skipped turns the model into a flat list of skipped files with no
 * children and no ticks, and data() fills in missing line text lazily through describeHits().
 */
#include "ui/findinfiles/findinfilesmodel.h"
#include <QDir>
#include <utility>

namespace {

// A file's rows have this internal id; a line's is its file's index + 1.
constexpr quintptr FileRowId = 0;

// Tabs shown as blanks so the marked part lines up with its text.
QString shown(const QString &text)
{
    QString out = text;
    // Each tab becomes one blank, so the string keeps its length and the mark offset from
    // hit.text() still points at the same characters.
    out.replace(QLatin1Char('\t'), QLatin1Char(' '));
    return out;
}

QString linePrefix(const search::LineHit &hit)
{
    return QStringLiteral("%1: ").arg(hit.line);
}

} // namespace

FindInFilesModel::FindInFilesModel(QObject *parent) : QAbstractItemModel(parent)
{
}

void FindInFilesModel::append(const QList<search::FileResult> &batch)
{
    // An empty batch would make beginInsertRows get a last row below its first, so it is skipped.
    if (batch.isEmpty())
        return;
    const int first = int(m_results.size());
    // With 3 files already listed and a batch of 2, rows 3 to 4 are announced.
    beginInsertRows({}, first, first + int(batch.size()) - 1);
    m_results.append(batch);
    endInsertRows();
}

QList<search::FileResult> FindInFilesModel::takeResults()
{
    beginResetModel();
    // The reset leaves the view with zero rows before the old list leaves this method; m_plan is
    // left as it is, and the panel turns it off afterwards.
    QList<search::FileResult> old = std::exchange(m_results, {});
    m_skipped.clear();
    m_unticked.clear();
    m_leftOut.clear();
    m_undescribed.clear();
    endResetModel();
    return old;
}

QList<search::FileResult> FindInFilesModel::showSkipped(const QList<search::SkippedFile> &skipped)
{
    beginResetModel();
    QList<search::FileResult> old = std::exchange(m_results, {});
    // From here on rowCount, index, data, setData and flags all treat the rows as skipped files.
    m_skipped = skipped;
    m_plan = false;
    m_unticked.clear();
    m_leftOut.clear();
    m_undescribed.clear();
    endResetModel();
    return old;
}

void FindInFilesModel::setPlan(bool on)
{
    // Turning the plan off when it is already off does nothing; turning it on again still clears
    // every exception, so all rows come back ticked.
    if (!on && !m_plan)
        return;
    // Every row gains or loses its tick, the rows themselves stay. One signal for them all: a
    // view told of each file's lines in turn spends long looking for rows it does not show.
    const bool tell = !m_results.isEmpty();
    if (tell)
        emit layoutAboutToBeChanged();
    m_plan = on;
    m_unticked.clear();
    m_leftOut.clear();
    if (tell)
        emit layoutChanged();
}

bool FindInFilesModel::isTicked(int result) const
{
    return m_plan && result >= 0 && result < m_results.size() && !m_unticked.contains(result);
}

QSet<int> FindInFilesModel::leftOutLines(int result) const
{
    return m_leftOut.value(result);
}

void FindInFilesModel::setFileTicked(int result, bool on)
{
    if (result < 0 || result >= m_results.size())
        return;
    if (on) {
        m_unticked.remove(result);
        m_leftOut.remove(result);
    } else {
        // Unticking a file also leaves out every one of its line numbers, so its lines show
        // unchecked; a file with no hits gets no entry.
        m_unticked.insert(result);
        QSet<int> lines;
        for (const search::LineHit &hit : m_results.at(result).hits)
            lines.insert(hit.line);
        if (lines.isEmpty())
            m_leftOut.remove(result);
        else
            m_leftOut.insert(result, lines);
    }
    const QModelIndex file = fileIndex(result);
    emit dataChanged(file, file, {Qt::CheckStateRole});
    linesChanged(result);
}

void FindInFilesModel::setLineTicked(int result, int line, bool on)
{
    if (result < 0 || result >= m_results.size())
        return;
    if (on) {
        auto it = m_leftOut.find(result);
        if (it != m_leftOut.end()) {
            it->remove(line);
            // An emptied set is erased, so m_leftOut only holds files with something left out.
            if (it->isEmpty())
                m_leftOut.erase(it);
        }
        // Ticking a line ticks its file again; QSet::remove returns true only when the file was
        // unticked, so the file row is signalled only when it changes.
        if (m_unticked.remove(result)) {
            const QModelIndex file = fileIndex(result);
            emit dataChanged(file, file, {Qt::CheckStateRole});
        }
    } else {
        // Lines are keyed by line number, not hit index, so several hits on the same line share
        // one tick.
        m_leftOut[result].insert(line);
    }
    linesChanged(result);
}

void FindInFilesModel::linesChanged(int result)
{
    const int lines = int(m_results.at(result).hits.size());
    // One signal spans all of the file's line rows, instead of one per row.
    if (lines > 0)
        emit dataChanged(hitIndex(result, 0), hitIndex(result, lines - 1), {Qt::CheckStateRole});
}

QModelIndex FindInFilesModel::fileIndex(int result) const
{
    return index(result, 0);
}

QModelIndex FindInFilesModel::hitIndex(int result, int hit) const
{
    if (result < 0 || result >= m_results.size() || hit < 0 || hit >= m_results.at(result).hits.size())
        return {};
    // File 4's lines carry internal id 5, which keeps them apart from file rows, which all have id
    // 0.
    return createIndex(hit, 0, quintptr(result) + 1);
}

QModelIndex FindInFilesModel::index(int row, int column, const QModelIndex &parent) const
{
    if (column != 0 || row < 0)
        return {};
    if (!parent.isValid())
        return row < rowCount() ? createIndex(row, 0, FileRowId) : QModelIndex();
    // Line rows have no children, and the skipped list has none at all.
    if (parent.internalId() != FileRowId || !m_skipped.isEmpty())
        return {};
    return hitIndex(parent.row(), row);
}

QModelIndex FindInFilesModel::parent(const QModelIndex &child) const
{
    if (!child.isValid() || child.internalId() == FileRowId)
        return {};
    // Internal id 5 leads back to file row 4.
    return createIndex(int(child.internalId() - 1), 0, FileRowId);
}

int FindInFilesModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return int(m_skipped.isEmpty() ? m_results.size() : m_skipped.size());
    if (parent.column() != 0 || parent.internalId() != FileRowId || !m_skipped.isEmpty())
        return 0;
    return int(m_results.at(parent.row()).hits.size());
}

int FindInFilesModel::columnCount(const QModelIndex &) const
{
    return 1;
}

QString FindInFilesModel::fileText(const search::FileResult &r) const
{
    QString name = r.path.isEmpty() ? r.title : r.path;
    // With root "/site", the path "/site/a/b.html" shows as "a/b.html"; the check for '/' keeps
    // "/site2/x" from being cut to "2/x".
    if (!m_root.isEmpty() && name.size() > m_root.size() && name.startsWith(m_root) && name.at(m_root.size()) == u'/')
        name = name.mid(m_root.size() + 1);
    // A file with 3 matches shows as "a/b.html (3)", with the platform's separators.
    return QStringLiteral("%1 (%2)").arg(QDir::toNativeSeparators(name)).arg(r.count);
}

QVariant FindInFilesModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    if (!m_skipped.isEmpty()) {
        switch (role) {
        case Qt::DisplayRole: {
            const search::SkippedFile &s = m_skipped.at(index.row());
            return QStringLiteral("%1：%2").arg(QDir::toNativeSeparators(s.path), s.reason);
        }
        case ResultRole:
        case HitRole:
            // Skipped rows answer -1 for both ids, so choosing one opens nothing.
            return -1;
        default:
            return {};
        }
    }
    if (index.internalId() == FileRowId) {
        const int result = index.row();
        const search::FileResult &r = m_results.at(result);
        switch (role) {
        case Qt::DisplayRole:
            return fileText(r);
        case Qt::ToolTipRole:
            return r.path;
        case Qt::CheckStateRole:
            if (m_plan)
                return m_unticked.contains(result) ? Qt::Unchecked : Qt::Checked;
            return {};
        case ResultRole:
            return result;
        case HitRole:
            return -1;
        default:
            return {};
        }
    }
    const int result = int(index.internalId() - 1);
    const bool textRole = role == Qt::DisplayRole || role == MarkFromRole || role == MarkLengthRole;
    // Rows from describedHits onward have no text; describeHits rereads the file once, and a
    // failure stores its reason, so the read is not tried again for that file. m_results is
    // mutable for this.
    if (textRole && index.row() >= m_results.at(result).describedHits && !m_undescribed.contains(result)) {
        // The search kept no text for this line: the file is read again, once, when first shown.
        QString reason;
        if (!search::describeHits(m_results[result], &reason))
            m_undescribed.insert(result, reason);
    }
    const search::LineHit &hit = m_results.at(result).hits.at(index.row());
    // After a failed reread the row shows only its line number and the reason, with no mark, so
    // the delegate paints it plainly.
    if (textRole && index.row() >= m_results.at(result).describedHits) {
        if (role == Qt::DisplayRole)
            return QStringLiteral("%1（%2）").arg(linePrefix(hit), m_undescribed.value(result));
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
        return linePrefix(hit) + shown(hit.text());
    case Qt::CheckStateRole:
        if (m_plan) {
            const auto it = m_leftOut.constFind(result);
            return it != m_leftOut.cend() && it->contains(hit.line) ? Qt::Unchecked : Qt::Checked;
        }
        return {};
    case ResultRole:
        return result;
    case HitRole:
        return index.row();
    case LineRole:
        return hit.line;
    case MarkFromRole: {
        int markFrom = 0;
        hit.text(&markFrom);
        // The mark is shifted past the prefix: with "12: " and a match at 5 it starts at 9.
        return int(linePrefix(hit).size()) + markFrom;
    }
    case MarkLengthRole: {
        int markLength = 0;
        hit.text(nullptr, &markLength);
        return markLength;
    }
    default:
        return {};
    }
}

bool FindInFilesModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // Ticks change only while the plan is shown and the model lists results.
    if (role != Qt::CheckStateRole || !m_plan || !index.isValid() || !m_skipped.isEmpty())
        return false;
    // Any state other than Unchecked, PartiallyChecked included, counts as ticked.
    const bool on = value.toInt() != Qt::Unchecked;
    if (index.internalId() == FileRowId) {
        setFileTicked(index.row(), on);
    } else {
        const int result = int(index.internalId() - 1);
        setLineTicked(result, m_results.at(result).hits.at(index.row()).line, on);
    }
    return true;
}

Qt::ItemFlags FindInFilesModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Check boxes appear only on plan rows, never on skipped files.
    if (m_plan && m_skipped.isEmpty())
        f |= Qt::ItemIsUserCheckable;
    return f;
}
