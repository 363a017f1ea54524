#pragma once
// Writing a file so that no name ever shows a part of it: the content goes into an unnamed file
// in the target's folder, which is linked under the target's name only once it is whole. A crash
// before that leaves nothing the operator can see. Where the folder's file system cannot make an
// unnamed file, a hidden name beside the target stands in for it; a writer killed midway leaves
// that hidden file behind, and the next write into the folder removes it.
#include "platform/Handle.h"

#include <QString>

class SafeWrite {
public:
    // What publishing does when a file of the target's name is already there.
    enum class Existing {
        Replace,  // the new file takes its place in one step
        Keep,     // it stays, and publish gives false
    };
    enum class Durability {
        Synced,    // the content is on the disk before the name appears; the folder is synced after
        Unsynced,  // left to the system's own write-back (for copies the caller can check and redo)
    };

    // Makes the unnamed file in target's folder, with the permissions a new file gets there.
    // First removes the hidden files that writers of this program left in that folder when they
    // were killed: files named ".NAME.XXXXXXXX.part" (eight lowercase hex digits), and only plain
    // files of exactly that form that no living writer, in this process or another, still holds.
    explicit SafeWrite(const QString& target);
    // A file that was not published goes: an unnamed one with its descriptor, a hidden one by name.
    ~SafeWrite();
    SafeWrite(const SafeWrite&) = delete;
    SafeWrite& operator=(const SafeWrite&) = delete;

    bool isValid() const { return bool(fd_); }
    // The file's descriptor, open for reading and writing, for writers that take one.
    int fd() const { return fd_.get(); }
    // Appends the bytes at the descriptor's position; false unless all of them were written.
    bool write(const char* data, qint64 size);
    // Gives the file the target's name. True when the target is now this file.
    bool publish(Existing existing = Existing::Replace, Durability durability = Durability::Synced);
    // Why the last step that failed failed: what was done, on which path, and the system's words
    // (errno's text); empty while nothing failed.
    QString errorString() const { return error_; }

private:
    bool fail(const QString& what, const QString& path, int error);

    QString target_;
    QString hidden_;  // the stand-in's name; empty for an unnamed file
    UniqueFd fd_;
    bool published_ = false;
    QString error_;
    // The file's identity while this writer holds it, so that no other writer takes it for stale.
    quint64 device_ = 0;
    quint64 inode_ = 0;
};

// True when a new file can be made in the folder, which SQLite needs for its journal beside the
// store. Tested by making an unnamed file there, so the kernel's own rules decide (permissions,
// a read-only mount, an immutable folder), for root as for anyone.
bool folderTakesNewFiles(const QString& folder);
