// Files that have no name while they are written, so that nothing can outlive the program that
// made them: not a signal, SIGKILL, a crash or a power cut. The start-up's temporary bitmap never
// gets a lasting name; an export's file gets its name only once it is complete.
#pragma once

#include "platform/SignalCleanup.h"

#include <string>

#include <sys/types.h>

namespace skarnel {

// For the tests: false makes every file here take the way of a file system without O_TMPFILE
// (network and FUSE mounts, FAT). Returns the previous setting.
bool AllowTmpfile(bool allowed);

// A new file, open for reading and writing, in `dir`, with no name there: an O_TMPFILE that can
// never be linked where the file system has it, else created exclusively (never through a symbolic
// link) as `name`, or as a unique variant of it ("~temp-XXXXXX.bmp" for "~temp.bmp") when that name
// is taken, and its name removed at once, only while it still refers to this file. `usedName` gets
// the name the file had for that moment ("" for none). Returns the descriptor, or -1 with errno set.
// Hold a TTemporaryFileCreation around it: no terminating signal then falls in that moment.
int CreateUnnamedFile(const std::string& dir, const std::string& name, std::string& usedName);

// What `path` is when it is a file that a picture must not replace: "a FIFO", "a socket" or "a
// device". Null for anything else, a name that does not exist included. A symbolic link is not
// followed (an export refuses it on its own).
const char* SpecialFileKind(const std::string& path);

// Lets go of whoever waits to read from the FIFO `path` (or the FIFO a link of that name leads to):
// a writer that writes nothing opens it and closes it at once, so a reader blocked in open() sees
// the end of the stream instead of waiting for ever. Nothing happens when no one waits, or when
// `path` is no FIFO.
void ReleaseFifoReaders(const std::string& path);

// The file an export writes: made in `target`'s folder with no name (O_TMPFILE), written through
// Descriptor() and linked into place by Commit. On a file system without O_TMPFILE, or without
// /proc to link it from, it is a named temporary beside `target` (`target` + ".skarnel-XXXXXX")
// that the termination handlers remove (SignalCleanup.h) and Commit renames. Until Commit succeeds
// `target` is untouched; a file that is not committed leaves nothing, and a name is removed only
// while it refers to the file made here. The file is locked while it is open (an open file
// description's lock, which ends with the process however it ends): a named temporary that a kill
// left beside its target, unlocked, is removed by the next TReplacingFile made in that folder (the
// folder is read for them once in a run).
class TReplacingFile {
public:
    // A `target` that is a symbolic link (ELOOP: it is never followed), a folder (EISDIR) or a file
    // the user cannot write (EACCES), or a folder that cannot take a new file, gives no file:
    // Descriptor() is -1 and Error() the reason.
    explicit TReplacingFile(std::string target);
    ~TReplacingFile();
    TReplacingFile(const TReplacingFile&) = delete;
    TReplacingFile& operator=(const TReplacingFile&) = delete;

    int Descriptor() const { return FDescriptor; }
    int Error() const { return FError; }

    // Flushes the file to the disk and makes it `target`: linked under that name when there is
    // none, else linked under a unique name beside it and renamed over it, so an existing `target`
    // is replaced in one step, never written through. An existing file's permission bits carry
    // over. The folder is flushed after the link or rename, so that the name outlives a power cut as
    // the data does; a folder that cannot be opened for it (one that may be written but not read)
    // has its file system flushed instead (syncfs). Returns 0 once `target` has its name, whatever
    // that flush gives, else the error number of what failed: the file is then discarded and
    // `target` stays as it was. Call it once.
    int Commit();

    // For the tests: the temporary's name while it has one (a file system without O_TMPFILE).
    const std::string& TemporaryName() const { return FTemporary; }

private:
    void Discard();

    std::string FTarget;
    std::string FTemporary; // empty for an unnamed file
    int FDescriptor = -1;
    int FError = 0;
    TCleanupTicket FTicket;
};

} // namespace skarnel
