#pragma once
#include "core/site/openpages.h"
#include "core/site/renameplan.h"
#include <QDateTime>

namespace site {

// Why an operation or its undo stopped; the caller words the message. Nothing was changed
// when it stopped, unless `rollbackFailed` names files that could not be put back.
struct OperationError
{
    enum class Kind {
        None,
        InvalidPlan,     // the plan has a problem of its own
        Changed,         // `path` changed since the plan was made (or since the operation, for undo)
        CannotRead,      // `path` could not be read: `reason`
        ReadOnly,        // `path` is read-only
        CannotWrite,     // `path` could not be written: `reason` (a full disk, a read-only disk, …)
        CannotEncode,    // a new link value has characters the encoding of `path` cannot hold
        CannotMove,      // the rename itself failed: `reason`
        OpenPageRefused, // the window holding `path` refused the change
        NothingToUndo,
    };
    Kind kind = Kind::None;
    QString path; // absolute
    QString reason;
    QStringList rollbackFailed;
};

struct OperationResult
{
    OperationError error;
    QStringList writtenFiles; // absolute paths, after the operation
    QStringList changedOpenPages;
    bool undoKept = false; // the undo record could be kept
    bool ok() const { return error.kind == OperationError::Kind::None; }
};

// The last operation, as 撤销上次文件操作 would undo it.
struct UndoSummary
{
    QString root;
    markup::PathMove move;
    int files = 0;
    QDateTime when;
};

// Applies rename plans to the disk, all or none, and undoes the last one byte for byte. New
// bytes go to temporary files beside their pages first; only when every one is written are
// they renamed over the pages, and then the file or folder itself is renamed; a failure on the
// way puts back whatever was already changed. The pages' former bytes are kept in the editor's
// state folder (never in the site) for the undo. Runs on the caller's thread, which may be a
// worker thread (QtConcurrent::run) for a large site: see OpenPages. One operation at a time.
class SiteOperation
{
public:
    // `undoFolder` holds the record of the last operation.
    explicit SiteOperation(QString undoFolder = defaultUndoFolder());

    // $XDG_STATE_HOME/zantry/site-undo (~/.local/state when unset).
    static QString defaultUndoFolder();

    OperationResult apply(const RenamePlan &plan, OpenPages *openPages = nullptr);

    // The last operation, if one can be undone.
    std::optional<UndoSummary> lastOperation() const;
    // Puts back every file of the last operation as it was before it, and renames back; refused
    // with Changed when a file was changed since. Open pages changed in windows get their
    // former link values back there, as one undo step.
    OperationResult undoLast(OpenPages *openPages = nullptr);

private:
    QString m_folder;
};

}
