#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <functional>
#include <mutex>
#include <thread>

// One snapshot of a page on its way to disk: written beside the journal, synced, and renamed
// over it. Everything it writes is copied in before the writer starts; until the writer is
// joined, the window's thread touches only `cancelled`, under the mutex.
struct JournalSnapshot
{
    quint64 generation = 0;
    QByteArray folder;
    QByteArray target;
    QByteArray temporary;
    QByteArray head; // the journal's start, the header record and the start of the snapshot record
    QByteArray text;
    QByteArray caret; // the caret record after the snapshot
    std::function<void()> hook;

    std::mutex mutex;
    bool cancelled = false; // the copy was discarded: nothing may appear on disk

    int error = 0;
    int fd = -1; // the new journal, open for appending
    qint64 size = 0;
    std::thread thread;

    bool isCancelled();
    void run();
};

namespace recovery {

// Writes all of `bytes` or returns the system's error number.
int writeAll(int fd, QByteArrayView bytes);

}
