// What a rollback journal that another program left beside a database file
// (the file's name + "-journal") would do to the file if SQLite played it
// back.  velmo writes its own files without a journal on disk, so such a
// journal is never its own: it is neither played back nor removed here.  A
// reader that SQLite refuses because of it (playing it back is a write) may
// still read the file as it stands when playing the journal back would leave
// the file as it is.
//
// Based on the rollback journal layout of the SQLite file format
// (sqlite.org/fileformat2.html, "The Rollback Journal") and the pager's
// playback rules: a journal of no bytes or whose first byte is zero is not
// played; one without the journal's magic plays nothing; else each header's
// page records (page number, the page's original bytes, a checksum) are
// written back up to the first record that is cut short, names page 0 or
// fails its checksum, and the file is first cut (or grown) to the page
// count of the first header.
#pragma once

#include <QString>

struct JournalEffect {
    enum Kind {
        None,           // no journal that SQLite would play back
        NothingToUndo,  // playing it back leaves the file as it is
        Undoes,         // playing it back changes the file (`why` says how), or it cannot be told
    };
    Kind kind = None;
    QString journal;  // its path
    QString why;
    bool header = false;  // it begins with a journal header: SQLite plays it back
};

/// What the journal beside `databasePath` would do to it.
JournalEffect rollbackJournalEffect(const QString& databasePath);

/// Why no other file may be put in place of `databasePath`: the change
/// another program began on it and did not finish stands beside it, in a
/// rollback journal that SQLite plays back or in a write-ahead log ("-wal")
/// that it reads, and SQLite would write that change into whatever file then
/// has the name.  Empty when there is no such file.
QString unfinishedChangeBeside(const QString& databasePath);

/// The command that has the sqlite3 program finish or undo such a change
/// on `databasePath`, as a user types it (the path quoted for the shell
/// where it needs to be): a read of the file's schema.  SQLite plays a
/// journal back, and puts a write-ahead log into the file, only when it
/// first reads the file; opening it alone ("sqlite3 x.sq .quit", or a
/// statement that reads no table) leaves both as they are.
QString changeEndingCommand(const QString& databasePath);
