#pragma once
// The records of what the watchdogs hold (process/child.h), kept in the
// user's data folder ("held", the user's alone), so that what a watchdog
// held is ended even where the watchdog was killed in the same moment as
// its run (`kill -9 $RUN $WATCHDOG`, `pkill -9 velqor`), which leaves it no
// time to end anything: the kernel gives what it held to init, where
// nothing of the run tells it apart.
//
// A record is an empty file with two locks on it (open file description
// locks, which belong to an open file and are the same in every pid
// namespace), each held by an open file of its own:
// - its life: the watchdog's own open file of the record, which nothing else
//   holds, locks its first byte for as long as the watchdog lives. A record
//   whose life lock another run can take is gone, and that run alone, for as
//   long as it holds that lock, ends what it held; no run ever takes the
//   lock of a watchdog that lives, whatever pid it has where.
// - its mark: the open file that the watchdog's child holds (a descriptor
//   of its own, which is not closed at exec), and with it every program the
//   child starts, as programs pass their descriptors on (a mark that neither
//   a session of their own, an empty environment nor a parent that has
//   ended takes away), locks its second byte for as long as any of them
//   holds it. An exclusive lock: no other open file can hold it meanwhile.
//
// What a gone record held is the processes that hold its marked open file:
// each is found by a descriptor whose link /proc gives as the record's name
// and whose open file holds the mark on the record's file (/proc lists with
// each descriptor the locks of its own open file, never another's, each
// with the device and inode numbers of its file; the record is held open
// meanwhile, so that no other file can take its number). Nothing but /proc
// is looked at: no file a process holds, which may stand on a file system
// that does not answer. A process that opened the record by
// its name (a reader of the folder, `tail -f`, a backup) has an open file
// of its own, which holds no mark, and is never signalled. A process is
// signalled only by a descriptor of its own (a pidfd), taken before its
// descriptors are looked at again, so that a pid that passes to another
// process meanwhile is never signalled; where the system has none, nobody
// is. The record is removed once no open file holds its mark, in any pid
// namespace: one whose holders this run cannot see (they run in a pid
// namespace that is not its own or below it) is left to a run that can, as
// every record is by a run whose /proc is not its pid namespace's own (its
// numbers name other processes there).
#include <stddef.h>

namespace vq {

// Room for a record's name (16 lowercase hexadecimal digits) and its end.
inline constexpr size_t kRecordNameSize = 17;

// A record as its watchdog makes it.
struct WatchdogRecord {
  int life = -1;  // the watchdog's own open file, which holds the life lock (close-on-exec)
  int mark = -1;  // the open file its child holds, which holds the mark (close-on-exec)
  char name[kRecordNameSize] = {};
};

// Makes a record in the folder open at `folder`, with both its locks taken
// before it shows under its name; false (and nothing made) where the
// folder is -1 or its file system keeps no such locks. System calls and
// the stack only.
bool make_record(int folder, WatchdogRecord& record);

// Removes the watchdog's own record of that name: what it held has ended.
// System calls only.
void remove_record(int folder, const char* name);

// Ends what the watchdogs of the gone records in the folder held (by
// SIGKILL) and removes the records; one pass over /proc ends what is held
// of up to 256 records. A record is only a plain file of the user's own
// under one name, as a watchdog makes it: anything else at a record's name
// is left alone, and nothing is signalled for it. The processes that hold
// a record are found by what /proc says alone (the links and locks of
// their descriptors), never by a look at the files they hold, which may
// stand on a file system that does not answer; and only where /proc is
// this pid namespace's own (proc_view): nothing is done otherwise. In a
// folder that cannot be written, a record is claimed by a shared lock and
// what it held is ended; it stays. System calls and the stack only.
void end_what_gone_watchdogs_held(int folder);

// The folder of the records ("held" in the user's data folder, made the
// user's alone), opened once, close-on-exec; -1 where the user has no data
// folder, which standard error has said then (data_dir), or where the
// folder of records cannot be had there: standard error says so once
// ("VELQOR keeps no records of its watchdogs in {folder}: {why}; ..."),
// as it does for a folder that cannot be written (its records are still
// ended; none are made there). -1 too once its file system has not
// answered (end_what_killed_watchdogs_held).
int held_folder();

// end_what_gone_watchdogs_held on held_folder(), one thread of this process
// at a time. The run goes on where the folder's file system does not
// answer: the folder is given up for the rest of the run, and standard
// error says so once ("VELQOR skipped ending what runs killed outright
// (kill -9) left running: the folder {} does not answer, ..."); where /proc
// is not this pid namespace's own, nothing is done, and standard error says
// once that this is left to a run that sees its own /proc.
void end_what_killed_watchdogs_held();

}  // namespace vq
