#pragma once
#include <QString>
#include <QStringList>

// What the preview may serve from disk: the files below one folder (the open site's, or the
// page's own), never a hidden one and never the editor's own folders. A request's path is
// resolved the way the disk would resolve it, symlinks included, before it is judged.
class ServedRoot
{
public:
    enum class Verdict {
        Served,  // a file inside the root: filePath holds its real path
        Missing, // inside the root, but no such file (or no path at all)
        Outside, // its real path lies outside the root
        Hidden,  // a file or folder on its way starts with a dot
        Private, // inside one of the editor's own folders
    };
    struct Answer
    {
        Verdict verdict = Verdict::Missing;
        QString filePath;
    };

    // Serves nothing.
    ServedRoot() = default;
    // Serves `folder` and below, except `privateFolders`.
    explicit ServedRoot(const QString &folder, const QStringList &privateFolders = editorFolders());

    bool isEmpty() const { return m_root.isEmpty(); }
    // The root as given, made absolute and clean.
    QString folder() const { return m_root; }

    // Whether `path` (a folder or file) really lies in the root, as far as place goes.
    bool holds(const QString &path) const;
    // Judges the percent-encoded path of a request address (as a browser sends it).
    Answer resolve(const QString &encodedPath) const;

    // The recovery folder, the settings folder and the folder of the browser copies.
    static QStringList editorFolders();

private:
    QString m_root;          // clean absolute path
    QString m_realRoot;      // the same with symlinks followed
    QStringList m_private;   // real paths
};
