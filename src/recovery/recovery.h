// Recovery copies: while a project has unsaved changes, the editor keeps a copy of it in the
// user's state directory, so that a crash, a kill or a power cut loses at most a few seconds of
// work. Each editor process keeps its copies in a folder of its own, with a record of who owns
// it; two generations are kept, written alternately, so one bad write never leaves nothing.
//
// Layout under the recovery directory ($XDG_STATE_HOME/kestrine/recovery):
//   SESSION/owner            the owning process (id, start time, boot, host) and the file
//   SESSION/1.kschm, 1.rec   generation 1: the copy and its record (sequence, time, file, hash)
//   SESSION/2.kschm, 2.rec   generation 2
//   refused/                 copies the reader refused, moved aside with their records
// SESSION is "s" and 16 hexadecimal digits; anything else there is not the editor's and is never
// touched, and the directory is not used when it is a symbolic link.
// The newest copy that the reader accepts is offered. A record that names the exact size and hash
// of its copy gives its sequence and time; a copy without one (the editor stopped between a copy
// and its record, or the record could not be written on a full disk) was still put in place
// whole by the atomic save, and is offered on its own with the time of its file. Nothing of an
// ended editor is deleted before the user has answered for its work.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "document/project.h"

namespace kes::recovery {

inline constexpr int kDefaultIntervalSeconds = 60;
inline constexpr int kMaxIntervalSeconds = 24 * 60 * 60;

// The setting's text (intervalSeconds): a whole number of seconds, 0 switching copies off.
// Anything else, or nothing, gives the default; a longer interval is held to a day.
int IntervalFromSetting(std::string_view text, bool present);

// ---- the owner of a session ------------------------------------------------------------------

struct ProcessIdentity {
    int pid = 0;
    uint64_t startTicks = 0;  // the process's start, in clock ticks after boot
    std::string boot;         // the kernel's boot id: the start ticks count from that boot
    std::string host;
};

// This process as the system sees it. False when /proc cannot tell.
bool CurrentProcess(ProcessIdentity& out);
// A running process's start ticks, read from /proc through the system-call seam. False when no
// such process runs (one that ended and waits for its parent to reap it runs no more).
bool ProcessStartTicks(int pid, uint64_t& out);

enum class Owner {
    Running,    // the owner still runs (or is this process): its copies are left alone
    Gone,       // the owner ended: its copies are offered
    OtherHost,  // written on another machine sharing the directory: cannot tell, left alone
};
// A process id that was reused by a later process does not count: the start time must match,
// and after a reboot nothing of the earlier boot runs any more.
Owner CheckOwner(const ProcessIdentity& owner, const ProcessIdentity& self);

// ---- records ---------------------------------------------------------------------------------

struct CopyRecord {
    uint64_t sequence = 0;  // rises with every copy a session writes
    int64_t writtenAt = 0;  // seconds since the epoch
    std::u16string file;    // the project's file, empty for an untitled project
    uint64_t size = 0;      // of the copy, in bytes
    uint64_t hash = 0;      // FNV-1a of the copy's bytes
};

// The owner's record also names the project's file (empty: untitled), which stays the same as
// long as the session's folder exists: a save, an open, a new project and a close all end it.
std::string FormatOwner(const ProcessIdentity& owner, std::u16string_view file);
bool ParseOwner(std::string_view text, ProcessIdentity& out, std::u16string* file = nullptr);
std::string FormatRecord(const CopyRecord& record);
bool ParseRecord(std::string_view text, CopyRecord& out);

uint64_t HashBytes(const void* data, size_t size, uint64_t hash = 14695981039346656037ull);
// The size and hash of a file's bytes; false when it cannot be read or is no regular file.
bool HashFile(const std::string& path, uint64_t& size, uint64_t& hash);

// ---- when to write ---------------------------------------------------------------------------

// The copy scheduling as plain state: the frame counts changes, a timer asks Due now and then.
// A copy falls due interval seconds after the first change that no copy holds yet, so copies
// come at most once an interval, and only after changes.
struct Schedule {
    uint64_t changes = 0;  // changes counted so far
    uint64_t copied = 0;   // changes held by the last copy written (or by the file)
    bool pending = false;  // changes not in a copy were seen by a tick
    double dueAt = 0;      // when the pending copy falls due (seconds, monotonic)
};
void NoteChange(Schedule& s);
// True when a copy is to be written now. now is monotonic seconds.
bool Due(Schedule& s, double now, int intervalSeconds, bool projectOpen, bool modified);
void CopyWritten(Schedule& s);
void CopyFailed(Schedule& s, double now, int intervalSeconds);
// Saved or closed: nothing is owed to the recovery copies any more.
void Clean(Schedule& s);

// ---- the store -------------------------------------------------------------------------------

// $XDG_STATE_HOME/kestrine/recovery, or ~/.local/state/kestrine/recovery when that is unset,
// empty or not absolute. Empty when there is no home either.
std::string DefaultDirectory();

// A copy left by an editor that ended without closing normally, ready to offer: its newest
// generation that the reader accepts.
struct LeftCopy {
    std::string session;  // the folder of its session
    std::string copyPath;
    CopyRecord record;
    bool savedLater = false;  // the project's file changed after the copy was written
    int64_t fileSavedAt = 0;
};

// A copy the reader refused: moved aside into refused/, with the reader's message.
struct RefusedCopy {
    std::u16string file;  // as its record names it (empty: untitled or unknown)
    int64_t writtenAt = 0;
    std::string movedTo;
    std::u16string message;
};

class Store {
  public:
    // directory: where the sessions' folders live; self: this process.
    Store(std::string directory, ProcessIdentity self);

    const std::string& directory() const { return directory_; }
    const std::string& sessionDirectory() const { return session_; }

    // Writes a copy of project into the older generation through the atomic save, then its
    // record. file is the project's file (empty when untitled). error receives the reason.
    bool Write(const Project& project, std::u16string_view file, int64_t now,
               std::u16string& error);
    // Deletes this session's copies (a save, a close, a normal exit).
    void DeleteOwn();

    // Looks at every session but this one: copies of running editors are left alone; those of
    // ended editors are checked with the reader. Refused copies are moved aside and listed in
    // refused; an ended session with nothing to offer is removed. Newest first. Only folders
    // and files named as the editor names them are looked at or removed; a link in place of
    // the recovery directory, a session or a file is never followed, and anything else in the
    // directory is left alone.
    std::vector<LeftCopy> FindLeft(std::vector<RefusedCopy>& refused);
    // Deletes a left copy's session: the files the editor wrote in it.
    void Discard(const LeftCopy& copy);

  private:
    bool PrepareSession(std::u16string_view file, std::u16string& error);

    std::string directory_;
    ProcessIdentity self_;
    std::string sessionName_;  // this process's folder, named once from random bytes
    std::string session_;      // and its path
    bool ownerWritten_ = false;
    uint64_t sequence_ = 0;
    int lastGeneration_ = 2;  // the next write goes to the other one
};

// The start-up question's text for the copies (newest first, at least one). now is for the
// local time zone's sake only in tests; times show as local "YYYY-MM-DD HH:MM".
std::u16string QuestionText(const std::vector<LeftCopy>& copies);
// The report of one refused copy.
std::u16string RefusedText(const RefusedCopy& copy);
// A local time as "YYYY-MM-DD HH:MM:SS".
std::u16string LocalTime(int64_t secondsSinceEpoch);

}  // namespace kes::recovery
