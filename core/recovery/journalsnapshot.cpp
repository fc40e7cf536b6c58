/*
 * Writes one snapshot of a page to a temporary file beside the journal, syncs it, renames it over
 * the journal, and reopens the result for appending so later records follow it. run() may run on a
 * thread of its own: it reads only the copied-in head, text and caret, and reports through error,
 * size and fd, which are read once the thread is joined. The mutex-guarded cancelled flag lets the
 * window's thread stop the rename.
 */
#include "core/recovery/journalsnapshot.h"
#include "core/recovery/journalformat.h"
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Syncing the folder makes the rename itself last through a crash; a folder that cannot be opened
// is passed over.
void syncFolder(const QByteArray &folder)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

namespace recovery {

int writeAll(int fd, QByteArrayView bytes)
{
    const char *p = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        // A short write moves p forward and loops, and EINTR retries the same bytes, so only a
        // real error ends it early.
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        p += n;
        left -= n;
    }
    return 0;
}

} // namespace recovery

bool JournalSnapshot::isCancelled()
{
    std::lock_guard lock(mutex);
    return cancelled;
}

void JournalSnapshot::run()
{
    if (hook)
        hook();
    if (isCancelled())
        return;
    const QByteArray tail = recovery::snapshotEnd(text) + caret;
    const int out = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0) {
        error = errno;
        return;
    }
    int err = recovery::writeAll(out, head);
    if (!err)
        err = recovery::writeAll(out, text);
    if (!err)
        err = recovery::writeAll(out, tail);
    if (!err && ::fsync(out) != 0)
        err = errno;
    ::close(out);
    if (!err) {
        // discard() removes the journal after setting `cancelled` under this lock, so a
        // rename made here either comes before that removal or does not happen at all.
        std::lock_guard lock(mutex);
        if (cancelled) {
            ::unlink(temporary.constData());
            return;
        }
        if (::rename(temporary.constData(), target.constData()) != 0)
            err = errno;
    }
    if (err) {
        ::unlink(temporary.constData());
        error = err;
        return;
    }
    syncFolder(folder);
    // size is the new journal's whole length; the text is released, as nothing later reads it.
    size = head.size() + text.size() + tail.size();
    text = QByteArray();
    fd = ::open(target.constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
}
