#pragma once
// The per-user data folder with the log velqor.log, renderer.txt and the crash
// reports, and the UTC timestamps of the log.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vq {

// The data folder, chosen and created (mode 0700, with any missing parents) on
// the first call from any thread, the same path afterwards. A folder that
// cannot be created is still returned (writes into it then fail quietly),
// and standard error says so once: "VELQOR cannot make the data folder {}:
// {why}; no log, crash report or renderer notes are kept, and {what a run
// killed outright leaves running is not ended}". A folder that is there but
// not the user's to keep files in (data_dir_refusal), or one whose way
// another user may change (way_refusal, checked before anything is made),
// is not used: standard error says so once ("VELQOR does not use the data
// folder {}: {why}; no log, ..."), and the path is empty, so that nothing
// is kept; as it is, with "VELQOR has no data folder: no home folder is
// known; no log, ...", where no home folder is known, and with "VELQOR
// cannot make the data folder {}: {home} does not exist; no log, ...",
// where the home folder (or the XDG folder that chose it) is not there:
// only what is below that folder is ever made.
const std::filesystem::path& data_dir();

// What is lost where the program cannot keep the records of what its
// watchdogs hold (process/records.h), which the messages of a missing data
// folder say.
inline constexpr char kKilledRunsLeftoversNotEnded[] =
    "what a run killed outright (kill -9) leaves running is not ended by the next run";

// Why the way to the folder is not the user's alone: a folder on it that
// another user may change (open_to_others, shell/files.h: "the folder {} on
// the way to it: it belongs to another user", "...: other users may write in
// it (mode 0777)"), or "{link} on the way to it is another user's link".
// Links are followed as the system follows them; the walk ends at the first
// name that is not there (what the program makes from there on is its own).
// None when only the user and root can change the way.
std::optional<std::string> way_refusal(const std::filesystem::path& dir);

// Why the folder may not hold the program's files: "it belongs to another
// user", "it is another user's link", "other users may write in it (mode
// 0777)" (by its mode, its group or its access list:
// group_or_others_may_write, shell/files.h); none for the user's own
// private folder (one the user's private group may write in too), or
// nothing there.
std::optional<std::string> data_dir_refusal(const std::filesystem::path& dir);

// The folder for an environment: LOCALAPPDATA/VELQOR when LOCALAPPDATA is set
// (even empty), else APPDATA/VELQOR, else XDG_STATE_HOME/velqor when that is an
// absolute path, else HOME/.local/state/velqor (HOME from the environment, else
// the user database). Never a folder in the shared /tmp. Empty when no home
// folder can be found.
using EnvLookup = std::function<std::optional<std::string>(const char*)>;
std::filesystem::path choose_data_dir(const EnvLookup& env);

// The user's cache folder for an environment: XDG_CACHE_HOME when that is an
// absolute path, else HOME/.cache (HOME from the environment, else the user
// database). Empty when no home folder can be found.
std::filesystem::path choose_cache_dir(const EnvLookup& env);

// Why the cache folder may not hold what the program and the libraries it
// uses keep there: its way (way_refusal) or the folder itself
// (data_dir_refusal), as for the data folder; none otherwise, or for an
// empty path.
std::optional<std::string> cache_dir_refusal(const std::filesystem::path& dir);

// The user's cache folder of this process's environment; none when it is
// refused (cache_dir_refusal) or there is none, or the home folder it is in
// (or XDG_CACHE_HOME) is not there, which is never made.
std::optional<std::filesystem::path> usable_cache_dir();

// Checks the user's cache folder once, before the window's graphics library
// starts. Where it is refused, standard error says so ("VELQOR does not use
// the cache folder {}: {}; no speech or shader cache is kept there") and the
// graphics library's shader cache is turned off for the run (in the
// environment, which the library reads as it makes its context), so that
// nothing is written under it; as it is, without a word, where the home
// folder it is in is not there.
void keep_out_of_refused_cache_dir();

// Creates the folder and its missing parents with mode 0700, never through
// another user's link (make_folders); false on failure.
bool make_private_dirs(const std::filesystem::path& dir);

// data_dir / "renderer.txt"; empty without a data folder.
std::filesystem::path renderer_notes_path();
// data_dir / "velqor.log"; empty without a data folder.
std::filesystem::path log_path();

// Appends "{timestamp} {text}\n" to velqor.log; never fails towards the caller.
void append_log(std::string_view text);
// The same into the given file at the given time (seconds since 1970 UTC).
void append_log_to(const std::filesystem::path& file, std::string_view text, int64_t unix_seconds);

// The log is started afresh once it has grown past this many bytes.
inline constexpr int64_t kLogLimitBytes = 262144;

// Appends one finished line to the log file at `path`, first deleting a file
// already larger than kLogLimitBytes; opened and closed per call, mode 0600,
// never through a link at its name, nor into anything but a plain file; an
// empty path writes nothing. Async-signal-safe.
void append_log_line_raw(const char* path, const char* line, size_t length);

// Seconds since 1970-01-01 UTC now; a clock before 1970 gives 0.
int64_t unix_seconds_now();

struct CivilDate {
  int64_t year;
  unsigned month;  // 1..12
  unsigned day;    // 1..31
};
// The proleptic Gregorian date of a day counted from 1970-01-01.
constexpr CivilDate civil_from_days(int64_t days) {
  int64_t z = days + 719468;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t doe = z - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  unsigned day = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
  unsigned month = static_cast<unsigned>(doy < 306 ? mp + 3 : mp - 9);
  return {yoe + 400 * era + (month <= 2 ? 1 : 0), month, day};
}

// Room for any timestamp text with its terminating NUL.
inline constexpr size_t kTimestampCapacity = 48;
// Writes "YYYY-MM-DD HH:MM:SS UTC" for the second (negative counts as 0) into
// out, NUL-terminated; returns its length. Async-signal-safe.
size_t format_utc_timestamp(int64_t unix_seconds, char (&out)[kTimestampCapacity]);
// The timestamp text of a second, and of now.
std::string utc_timestamp(int64_t unix_seconds);
std::string utc_timestamp();

}  // namespace vq
