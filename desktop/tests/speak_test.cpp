#include "narrate/speak.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <iostream>

#include "narrate/track.h"
#include "record/frame.h"
#include "shell/programs.h"
#include "support/disk.h"
#include "support/process.h"
#include "support/record_support.h"
#include "support/user_files.h"

namespace vq {
namespace speak_test {

using testing::read_text;
using testing::ScopedEnv;
using testing::TempFolder;

// A stand-in for piper: speaks its standard input with espeak-ng into the
// file after --output_file, and logs each call.
constexpr const char* kStandIn = R"(out=""
log="$(dirname "$0")/calls.log"
while [ $# -gt 0 ]; do
  if [ "$1" = "--output_file" ]; then out="$2"; shift; fi
  shift
done
echo call >> "$log"
exec espeak-ng --stdin -w "$out"
)";

struct Speech {
  TempFolder dir;
  NarrationSettings settings;
  bool warned = false;
  explicit Speech(const std::string& script = kStandIn) {
    std::filesystem::path piper = testing::write_script(dir.path() / "bin" / "piper", script);
    testing::write_text(dir.path() / "amy.onnx", "model");
    settings.command = {piper.string(), "--model", (dir.path() / "amy.onnx").string(), "--output_file", "{wav}",
                        "--quiet"};
    settings.cache = dir.path() / "cache";
    settings.voice_name = "amy";
  }
  size_t calls() const {
    std::string log = read_text(dir.path() / "bin" / "calls.log");
    return static_cast<size_t>(std::count(log.begin(), log.end(), '\n'));
  }
};

Recorder recorder(uint32_t fps = 30) {
  VideoWriterOptions options;
  options.fps = fps;
  PixelMap picture = testing::solid_picture(32, 24, 9, 9, 9);
  return std::move(start_video_writer(options, view_of(picture))).value();
}

std::vector<uint8_t> wav_bytes(uint16_t format, uint16_t channels, uint32_t rate, uint16_t bits,
                               const std::vector<uint8_t>& data) {
  std::string out = "RIFF";
  auto put32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
  };
  auto put16 = [&](uint16_t v) {
    out += static_cast<char>(v & 0xff);
    out += static_cast<char>(v >> 8);
  };
  put32(36 + static_cast<uint32_t>(data.size()));
  out += "WAVEfmt ";
  put32(16);
  put16(format);
  put16(channels);
  put32(rate);
  put32(rate * channels * bits / 8);
  put16(static_cast<uint16_t>(channels * bits / 8));
  put16(bits);
  out += "data";
  put32(static_cast<uint32_t>(data.size()));
  out.append(data.begin(), data.end());
  return std::vector<uint8_t>(out.begin(), out.end());
}

TEST(SpeakLine, CacheName) {
  EXPECT_EQ(tts_cache_name({"piper", "--model", "/v/amy.onnx", "--output_file", "{wav}", "--quiet"}, "Hello"),
            "fcf2ac8e648b2072.wav");
  EXPECT_NE(tts_cache_name({"piper", "--model", "/v/bob.onnx"}, "Hello"),
            tts_cache_name({"piper", "--model", "/v/amy.onnx"}, "Hello"));
}

TEST(SpeakLine, DefaultCacheIsPrivateToTheUser) {
  {
    ScopedEnv xdg("XDG_CACHE_HOME", "/home/u/.cachex");
    EXPECT_EQ(default_tts_cache(), std::filesystem::path("/home/u/.cachex/velqor/tts-cache"));
  }
  ScopedEnv xdg("XDG_CACHE_HOME", std::nullopt);
  ScopedEnv home("HOME", "/home/u");
  EXPECT_EQ(default_tts_cache(), std::filesystem::path("/home/u/.cache/velqor/tts-cache"));
}

TEST(SpeakLine, WavDecoding) {
  struct Case {
    std::vector<uint8_t> bytes;
    std::string error;
  } errors[] = {
      {{'R', 'I', 'F', 'F'}, "not a WAV file"},
      {{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 0, 0}, "no fmt chunk"},
      {wav_bytes(1, 1, 8000, 8, {1, 2}), "only 16-bit PCM is read (format 1, 8 bits)"},
      {wav_bytes(3, 1, 8000, 32, {0, 0, 0, 0}), "only 16-bit PCM is read (format 3, 32 bits)"},
      {wav_bytes(1, 1, 0, 16, {0, 0}), "bad fmt"},
      {wav_bytes(1, 1, 400000, 16, {0, 0}), "bad fmt"},
  };
  for (const Case& c : errors) {
    BasicResult<WavAudio, std::string> audio = decode_wav(c.bytes);
    ASSERT_FALSE(audio.ok()) << c.error;
    EXPECT_EQ(audio.error(), c.error);
  }
  std::vector<uint8_t> no_data = wav_bytes(1, 1, 8000, 16, {});
  no_data[36] = 'x';
  EXPECT_EQ(decode_wav(no_data).error(), "no data chunk");
  // Stereo pairs averaged toward zero; a trailing partial frame dropped.
  BasicResult<WavAudio, std::string> stereo = decode_wav(wav_bytes(1, 2, 22050, 16, {0xfd, 0xff, 0, 0, 4, 0, 4, 0, 9}));
  ASSERT_TRUE(stereo.ok());
  EXPECT_EQ(stereo->samples, (std::vector<int16_t>{-1, 4}));
  EXPECT_EQ(stereo->rate, 22050u);
  EXPECT_TRUE(decode_wav(wav_bytes(0xFFFE, 1, 16000, 16, {1, 0})).ok());
}

TEST(SpeakLine, TrimKeepsFiftyMillisecondsAroundTheSpeech) {
  std::vector<int16_t> samples(11025, 0);
  samples.resize(11025 + 500, 1000);
  samples.resize(11025 + 500 + 3000, 5);
  std::vector<int16_t> kept = trim_quiet(samples, 22050);
  EXPECT_EQ(kept.size(), 1102u + 500 + 1102);
  std::vector<int16_t> silence(5000, 3);
  EXPECT_EQ(trim_quiet(silence, 22050), silence);
}

TEST(SpeakLine, SpeaksThroughTheCache) {
  Speech speech;
  Recorder rec = recorder();
  rec.narration.pad = 0.45f;
  BasicResult<JsonValue, std::string> first = speak_line(speech.settings, &rec, speech.warned, "Hello there.",
                                                         std::nullopt, true);
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_EQ(first->find("spoken")->as_bool(), true);
  EXPECT_EQ(first->find("note"), nullptr);
  ASSERT_EQ(rec.audio_segments.size(), 1u);
  EXPECT_EQ(rec.audio_segments[0].rate, 22050u);
  EXPECT_EQ(rec.frames, rec.narration_end_frame);
  EXPECT_EQ(speech.calls(), 1u);
  BasicResult<JsonValue, std::string> again = speak_line(speech.settings, &rec, speech.warned, "Hello there.",
                                                         std::nullopt, false);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(speech.calls(), 1u);
  EXPECT_EQ(rec.audio_segments[1].samples, rec.audio_segments[0].samples);
  EXPECT_EQ(rec.audio_segments[1].start_frame, rec.audio_segments[0].start_frame + 0 + rec.frames -
                                                   rec.audio_segments[0].start_frame);
  EXPECT_FALSE(speech.warned);
  EXPECT_EQ(testing::count_files(speech.dir.path() / "cache", ".wav"), 1u);
  // Without a recording the cache still fills.
  EXPECT_EQ(speak_line(speech.settings, nullptr, speech.warned, "Another line.", std::nullopt, false).error(),
            "nothing is being recorded");
  EXPECT_EQ(speech.calls(), 2u);
  // A cache entry that cannot be read fails the line without running the
  // program again.
  std::filesystem::path folder =
      speech.dir.path() / "cache" / tts_cache_name(*speech.settings.command, "A folder in the way.");
  std::filesystem::create_directory(folder);
  EXPECT_EQ(speak_line(speech.settings, &rec, speech.warned, "A folder in the way.", std::nullopt, false).error(),
            "could not read " + folder.string() + ": Is a directory");
  EXPECT_EQ(speech.calls(), 2u);
}

// Where the user's cache folder is one whose way another user could change
// (here it is of mode 0777), a line whose settings name no cache is spoken
// afresh each time, in a staging folder of its own in the temporary folder,
// which goes with the line: nothing is written under the cache folder. The
// user's own private cache folder keeps the line.
TEST(SpeakLine, ARefusedCacheFolderKeepsNoLine) {
  struct Row {
    const char* label;
    mode_t mode;
    size_t calls;  // of the program, for the line spoken twice
  } rows[] = {{"a cache folder others may write in", 0777, 2}, {"the user's own private cache folder", 0700, 1}};
  for (const Row& row : rows) {
    Speech speech;
    speech.settings.cache.reset();
    const std::filesystem::path xdg = speech.dir.path() / "xdg", tmp = speech.dir.path() / "tmp";
    std::filesystem::create_directories(xdg);
    std::filesystem::create_directories(tmp);
    ASSERT_EQ(::chmod(xdg.c_str(), row.mode), 0);
    ScopedEnv cache_home("XDG_CACHE_HOME", xdg.string());
    ScopedEnv temporary("TMPDIR", tmp.string());
    const std::map<std::string, testing::EntryState> before = testing::tree_state(xdg);
    Recorder rec = recorder();
    for (int i = 0; i < 2; ++i) {
      BasicResult<JsonValue, std::string> spoken =
          speak_line(speech.settings, &rec, speech.warned, "Hello there.", std::nullopt, false);
      ASSERT_TRUE(spoken.ok()) << row.label << ": " << spoken.error();
      EXPECT_EQ(spoken->find("spoken")->as_bool(), true) << row.label;
    }
    EXPECT_EQ(rec.audio_segments.size(), 2u) << row.label;
    EXPECT_EQ(speech.calls(), row.calls) << row.label;
    EXPECT_TRUE(std::filesystem::is_empty(tmp)) << row.label;
    if (row.mode == 0777) {
      EXPECT_EQ(testing::tree_state(xdg), before) << row.label;
    } else {
      EXPECT_EQ(testing::count_files(xdg / "velqor" / "tts-cache", ".wav"), 1u) << row.label;
    }
  }
}

TEST(SpeakLine, TimesOfASpokenLine) {
  // Exactly 2 s of loud audio.
  Speech speech("out=\"\"\nwhile [ $# -gt 0 ]; do [ \"$1\" = \"--output_file\" ] && out=\"$2\"; shift; done\n"
                "cat >/dev/null\nexec sox -n -r 22050 -b 16 -c 1 \"$out\" synth 2 sine 440\n");
  Recorder rec = recorder(30);
  ASSERT_TRUE(record_hold_ms(rec, 100).ok());
  uint64_t F = rec.frames;
  BasicResult<JsonValue, std::string> r = speak_line(speech.settings, &rec, speech.warned, "Two seconds",
                                                     std::string("  "), false);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->find("seconds")->number_text(), "2.45");
  EXPECT_EQ(rec.narration_cues.back().end_frame - F, 69u);
  EXPECT_EQ(rec.narration_end_frame - F, 74u);
  EXPECT_FALSE(rec.caption);
}

TEST(SpeakLine, SilentNarration) {
  Recorder rec = recorder(30);
  NarrationSettings settings;
  settings.unavailable = "no voice is given";
  bool warned = false;
  BasicResult<JsonValue, std::string> r = speak_line(settings, &rec, warned, "Ten km to go.", std::nullopt, false);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(json_write(*r).text,
            "{\"seconds\":2.05,\"spoken\":false,\"note\":\"no voice is given: the video stays silent here; the text "
            "goes into the subtitles and the narration script\"}");
  EXPECT_EQ(rec.narration_end_frame, 62u);
  EXPECT_EQ(rec.narration_cues.back().end_frame, 57u);
  EXPECT_TRUE(warned);
  EXPECT_EQ(rec.unspoken, 1u);
  // The next line starts once the last one and its pad are recorded.
  BasicResult<JsonValue, std::string> empty = speak_line(settings, &rec, warned, "", std::string("Shown"), false);
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(rec.narration_cues.back().start_frame, 62u);
  EXPECT_EQ(rec.narration_cues.back().end_frame - 62, 33u);  // 0.8 s + 0.3 s
  ASSERT_TRUE(rec.caption);
  EXPECT_EQ(rec.caption_cues.back().text, "Shown");
  EXPECT_EQ(speak_line(settings, &rec, warned, "one two three four five six seven eight nine ten", std::nullopt,
                       false)->find("seconds")->number_text(),
            "4.45");
}

TEST(SpeakLine, ProgramFailures) {
  struct Case {
    std::string script, error_prefix;
  } cases[] = {
      {"cat >/dev/null\necho 'no voice here' >&2\nexit 0\n", "the text-to-speech program failed (exit code: 0): no voice here"},
      {"cat >/dev/null\necho first >&2\necho 'last words' >&2\nexit 4\n",
       "the text-to-speech program failed (exit code: 4): last words"},
      {"cat >/dev/null\nexit 1\n", "the text-to-speech program failed (exit code: 1) and wrote nothing on standard error"},
      {"cat >/dev/null\necho '  ' >&2\nexit 1\n",
       "the text-to-speech program failed (exit code: 1) and wrote nothing on standard error"},
  };
  for (const Case& c : cases) {
    Speech speech(c.script);
    Recorder rec = recorder();
    BasicResult<JsonValue, std::string> r = speak_line(speech.settings, &rec, speech.warned, "x", std::nullopt, false);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), c.error_prefix);
    EXPECT_TRUE(rec.narration_cues.empty());
  }
  NarrationSettings missing;
  missing.command = {"/no/such/tts", "{wav}"};
  missing.cache = TempFolder().path();
  bool warned = false;
  EXPECT_EQ(speak_line(missing, nullptr, warned, "x", std::nullopt, false).error(),
            "could not start the text-to-speech program /no/such/tts: No such file or directory");
}

// The program writes the line under a name made afresh in the cache: a
// stale output of an earlier run is never taken for this run's, and a file
// or a link at the name such an output once had is left alone.
TEST(SpeakLine, TheProgramWritesUnderAFreshName) {
  Speech speech("cat >/dev/null\nexit 0\n");
  std::string name = tts_cache_name(*speech.settings.command, "x").substr(0, 16);
  const std::filesystem::path cache = speech.dir.path() / "cache";
  std::filesystem::create_directories(cache);
  // A readable WAV: were it taken, the call would succeed.
  std::vector<uint8_t> stale = wav_bytes(1, 1, 8000, 16, {0x10, 0x27});
  testing::write_text(cache / (name + ".part.wav"), std::string(stale.begin(), stale.end()));
  bool warned = false;
  BasicResult<JsonValue, std::string> r = speak_line(speech.settings, nullptr, warned, "x", std::nullopt, false);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "the text-to-speech program failed (exit code: 0) and wrote nothing on standard error");

  Speech spoken;
  name = tts_cache_name(*spoken.settings.command, "Hello.").substr(0, 16);
  std::filesystem::create_directories(spoken.dir.path() / "cache");
  testing::write_text(spoken.dir.path() / "precious.txt", "precious");
  std::filesystem::create_symlink(spoken.dir.path() / "precious.txt", spoken.dir.path() / "cache" / (name + ".part.wav"));
  ASSERT_TRUE(speak_line(spoken.settings, nullptr, warned, "Hello.", std::nullopt, false).error() ==
              "nothing is being recorded");
  EXPECT_EQ(read_text(spoken.dir.path() / "precious.txt"), "precious");
  EXPECT_TRUE(std::filesystem::is_symlink(spoken.dir.path() / "cache" / (name + ".part.wav")));
  EXPECT_TRUE(std::filesystem::exists(spoken.dir.path() / "cache" / (name + ".wav")));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(spoken.dir.path() / "cache"), {}), 2);
}

// The program's own end ends the line: what it left running in the
// background, holding its standard error for minutes or for good, holds up
// neither the line nor the narration, and is ended with it, also when it
// left the program's process group (and session).
TEST(SpeakLine, TheProgramsOwnEndEndsTheLine) {
  for (const char* left : {"sleep 600", "sleep infinity", "setsid sleep 600"}) {
    std::string script = kStandIn;
    script.insert(script.find("exec espeak-ng"),
                  std::string(left) + " &\necho $! > \"$(dirname \"$0\")/left.pid\"\n");
    Speech speech(script);
    Recorder rec = recorder();
    auto started = std::chrono::steady_clock::now();
    BasicResult<JsonValue, std::string> r = speak_line(speech.settings, &rec, speech.warned, "Hello.", std::nullopt, false);
    ASSERT_TRUE(r.ok()) << left << ": " << r.error();
    // Far sooner than the ten minutes the program it left would take.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60)) << left;
    EXPECT_EQ(rec.narration_cues.size(), 1u) << left;
    pid_t pid = static_cast<pid_t>(std::atol(read_text(speech.dir.path() / "bin" / "left.pid").c_str()));
    ASSERT_GT(pid, 0) << left;
    EXPECT_TRUE(testing::wait_until([&] { return !testing::process_runs(pid); }))
        << left << ": what the program left runs on";
  }
}

// The program writes the line in a folder of the running user's alone,
// whatever the umask or what the folder it is made in gives what is made in
// it (here the temporary folder, where a line is spoken when the user's
// cache folder is refused: a shared 1777 folder whose default access list
// lets another user in): mode 0700, the user's, with no access list, so
// that another user can put no link in it for the program to write through;
// it goes with the line. Root's and an ordinary user's alike.
TEST(SpeakLine, TheProgramWritesInAFolderOfTheUsersAlone) {
  std::vector<bool> users = {true};
  if (::geteuid() == 0) users.insert(users.begin(), false);
  for (bool as_user : users) {
    const std::string label = as_user ? "an ordinary user" : "root";
    TempFolder other;
    const std::filesystem::path precious = other.path() / "precious";
    testing::write_text(precious, "precious");
    // It says what its folder is like (reached through its descriptor: the
    // path is a link to it); run by root, it has another user try to put a
    // link where it is to write.
    std::string looks = "seen=\"$(dirname \"$0\")/seen.txt\"\n"
                        "stat -L -c '%a %u' \"$(dirname \"$out\")\" > \"$seen\"\n"
                        "ls -ldL \"$(dirname \"$out\")\" | cut -c1-11 >> \"$seen\"\n";
    if (!as_user)
      looks += "if setpriv --reuid=" + std::to_string(testing::kOrdinaryUser) + " --regid=" +
               std::to_string(testing::kOrdinaryGroup) + " --clear-groups ln -s '" + precious.string() +
               "' \"$out\" 2>/dev/null; then echo planted >> \"$seen\"; else echo refused >> \"$seen\"; fi\n";
    std::string script = kStandIn;
    script.insert(script.find("echo call"), looks);
    // A shell whose effective user is not its real one takes the real one
    // back (root's, for a test run by root that acts as the ordinary user):
    // the line is spoken as the ordinary user all the same, as that user's
    // own program would.
    if (as_user && ::getuid() == 0)
      script.insert(script.find("espeak-ng"), "setpriv --reuid=" + std::to_string(testing::kOrdinaryUser) +
                                                  " --regid=" + std::to_string(testing::kOrdinaryGroup) +
                                                  " --clear-groups ");
    Speech speech(script);
    speech.settings.cache.reset();
    if (as_user) testing::give_to_ordinary_user(speech.dir.path());
    // Root's, in the user's folder.
    const std::filesystem::path shared = speech.dir.path() / "tmp", refused = speech.dir.path() / "xdg";
    std::filesystem::create_directories(shared);
    std::filesystem::create_directories(refused);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    ASSERT_EQ(::chmod(refused.c_str(), 0777), 0);
    if (std::optional<std::string> skip = testing::add_acl_entry(shared, 1000)) {
      std::cout << "[ SKIPPED  ] " << label << ": " << *skip << "\n";
      continue;
    }
    ScopedEnv cache_home("XDG_CACHE_HOME", refused.string());
    ScopedEnv temporary("TMPDIR", shared.string());
    Recorder rec = recorder();
    {
      std::optional<testing::AsOrdinaryUser> user;
      if (as_user) user.emplace();
      testing::ScopedUmask none(0);
      BasicResult<JsonValue, std::string> r =
          speak_line(speech.settings, &rec, speech.warned, "Hello.", std::nullopt, false);
      EXPECT_TRUE(r.ok()) << label << ": " << r.error();
    }
    const unsigned uid = as_user ? testing::ordinary_user_id() : ::geteuid();
    EXPECT_EQ(read_text(speech.dir.path() / "bin" / "seen.txt"),
              "700 " + std::to_string(uid) + "\ndrwx------ \n" + (as_user ? "" : "refused\n"))
        << label;
    EXPECT_EQ(read_text(precious), "precious") << label;
    EXPECT_TRUE(std::filesystem::is_empty(shared)) << label;
  }
}

// A cache folder the run is told to use is used only when it is the
// user's own and no other user may write in it: a line taken from it is
// spoken as it stands, so another user who could put a WAV at a line's
// name (or swap two) would make the user's video say their words. Their
// folder made first at the cache's name in a shared 1777 folder, the
// user's folder that others may write in (0777, or 1777: the sticky bit
// keeps them from no name that is free), or one in another user's folder:
// each is refused at once, saying why and whose, whatever they put in it (a
// fifo at the line's name is never waited on, their link to a root-only
// file never followed, their WAV of other words never read), and the
// program is not run. Every entry is as it was.
TEST(SpeakLine, ACacheFolderNotTheUsersAloneIsNotUsed) {
  if (std::optional<std::string> skip = testing::no_other_user()) GTEST_SKIP() << *skip;
  const std::string other = other_owner_text(testing::kOrdinaryUser);
  struct Row {
    const char* label;
    const char* cache;      // the cache folder, in the test's folder
    mode_t mode;            // the mode the test gives it, made as root first; 0: made by the other user
    const char* planted;    // what the other user does ({wav}: the line's cache name)
    std::string refusal;    // why the folder is not used ({d}: the test's folder)
  } rows[] = {
      {"another user's folder made first in a shared 1777 folder, their WAV at the line's name", "shared/c", 0,
       "mkdir '{d}/shared/c' && cp '{line}' '{wav}'", "it belongs to " + other},
      {"the user's folder others may write in, a fifo at the line's name", "c", 0777, "mkfifo '{wav}'",
       "other users may write in it (mode 0777)"},
      {"the user's sticky folder others may write in, their link to a root-only file at the line's name", "c", 01777,
       "ln -s '{secret}' '{wav}'", "other users may write in it (mode 1777)"},
      {"the user's folder inside another user's folder", "theirs/c", 0700, "",
       "the folder {d}/theirs on the way to it: it belongs to another user"},
  };
  for (const Row& row : rows) {
    TempFolder dir;
    const std::filesystem::path d = dir.path(), cache = d / row.cache, secret = d / "secret", line = d / "line.wav";
    auto filled = [&](std::string text, const std::filesystem::path& wav) {
      for (auto [key, value] : {std::pair{"{d}", d}, {"{wav}", wav}, {"{secret}", secret}, {"{line}", line}})
        text = testing::filled_in(text, key, value.string());
      return text;
    };
    ASSERT_EQ(::chmod(d.c_str(), 0755), 0);
    std::filesystem::create_directories(d / "shared");
    ASSERT_EQ(::chmod((d / "shared").c_str(), 01777), 0);
    testing::write_text(secret, "TOP SECRET");
    ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
    std::vector<uint8_t> samples = wav_bytes(1, 1, 8000, 16, std::vector<uint8_t>(1600, 0x40));
    testing::write_text(line, std::string(samples.begin(), samples.end()));
    std::filesystem::create_directories(d / "theirs");
    testing::give_to_ordinary_user(d / "theirs");
    if (row.mode != 0) {
      std::filesystem::create_directories(cache);
      ASSERT_EQ(::chmod(cache.c_str(), row.mode), 0);
    }
    const std::filesystem::path program = testing::write_script(
        d / "speak", "cat > /dev/null\necho call >> \"$(dirname \"$0\")/calls\"\ncat '" + line.string() + "' > \"$1\"\n");
    NarrationSettings settings;
    settings.command = {program.string(), "{wav}"};
    settings.cache = cache;
    const std::filesystem::path wav = cache / tts_cache_name(*settings.command, "Hello.");
    if (*row.planted) {
      testing::write_text(d / "plant.sh", filled(row.planted, wav) + "\n");
      ASSERT_TRUE(testing::run_as_other_user(d / "plant.sh")) << row.label;
    }
    const std::map<std::string, testing::EntryState> before = testing::tree_state(d);
    Recorder rec = recorder();
    bool warned = false;
    auto started = std::chrono::steady_clock::now();
    BasicResult<JsonValue, std::string> spoken = speak_line(settings, &rec, warned, "Hello.", std::nullopt, false);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30)) << row.label;
    EXPECT_EQ(spoken.ok() ? "" : spoken.error(),
              "could not use the cache folder " + cache.string() + ": " + filled(row.refusal, wav))
        << row.label;
    EXPECT_FALSE(std::filesystem::exists(d / "calls")) << row.label << ": the program was run";
    EXPECT_TRUE(rec.audio_segments.empty()) << row.label;
    EXPECT_EQ(testing::tree_state(d), before) << row.label;
  }
}

// A program that ends well after its writes failed on a full disk leaves a
// WAV cut short whose header says only what it wrote, or no header at all:
// such a line is not kept in the cache, and fails for the full disk, so
// that no later run speaks it cut; once there is room it is spoken whole. A
// file system that counts no blocks (a ramfs: no size, no room left, as it
// says) is not full: its lines are kept.
TEST(SpeakLine, ALineWrittenOntoAFullDiskIsNotKept) {
  struct Case {
    const char* label;
    const char* type;
    const char* options;
    int64_t leave;  // the bytes left free before the line (then emptied); -1: not filled
  } cases[] = {
      {"a tmpfs that fills", "tmpfs", "size=1m", 64 << 10},
      {"a tmpfs too full for a header", "tmpfs", "size=1m", 0},
      {"a ramfs, which counts no blocks", "ramfs", "", -1},
  };
  for (const Case& c : cases) {
    testing::SmallDisk disk(c.options, c.type);
    if (!disk.mounted()) {
      std::cout << "[ SKIPPED  ] " << c.label << ": " << disk.skip_reason() << "\n";
      continue;
    }
    Speech speech;
    speech.settings.cache = disk.path() / "cache";
    const std::string line = "This line goes on for a good while, long enough that its audio does not fit in what "
                             "is left of the small disk it is written to.";
    std::filesystem::path wav = disk.path() / "cache" / tts_cache_name(*speech.settings.command, line);
    std::filesystem::create_directories(disk.path() / "cache");
    bool warned = false;
    if (c.leave >= 0) {
      disk.fill_leaving(static_cast<uint64_t>(c.leave));
      BasicResult<JsonValue, std::string> cut = speak_line(speech.settings, nullptr, warned, line, std::nullopt, false);
      ASSERT_FALSE(cut.ok()) << c.label;
      EXPECT_EQ(cut.error(), "could not keep " + wav.string() + ": No space left on device") << c.label;
      EXPECT_TRUE(std::filesystem::is_empty(disk.path() / "cache")) << c.label;
      std::filesystem::remove(disk.path() / ".filler");
    }
    Recorder rec = recorder();
    BasicResult<JsonValue, std::string> whole = speak_line(speech.settings, &rec, warned, line, std::nullopt, false);
    ASSERT_TRUE(whole.ok()) << c.label << ": " << whole.error();
    EXPECT_GT(std::filesystem::file_size(wav), 64u << 10) << c.label;
    EXPECT_EQ(speech.calls(), c.leave >= 0 ? 2u : 1u) << c.label;
    EXPECT_EQ(testing::entry_names(disk.path() / "cache"), (std::vector<std::string>{wav.filename().string()}))
        << c.label;
  }
}

// An unreadable output is not cached: the next call asks the program again.
TEST(SpeakLine, AnUnreadableOutputIsNotCached) {
  Speech speech(
      "out=\"\"\nwhile [ $# -gt 0 ]; do [ \"$1\" = \"--output_file\" ] && out=\"$2\"; shift; done\n"
      "cat >/dev/null\necho call >> \"$(dirname \"$0\")/calls.log\"\n"
      "exec sox -n -r 8000 -b 8 -c 1 \"$out\" synth 0.2 sine 300\n");
  std::string name = tts_cache_name(*speech.settings.command, "x").substr(0, 16);
  std::filesystem::path wav = speech.dir.path() / "cache" / (name + ".wav");
  for (size_t call = 1; call <= 2; ++call) {
    BasicResult<JsonValue, std::string> r = speak_line(speech.settings, nullptr, speech.warned, "x", std::nullopt, false);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), wav.string() + ": only 16-bit PCM is read (format 1, 8 bits)");
    EXPECT_EQ(testing::count_files(speech.dir.path() / "cache", ".wav"), 0u);
    EXPECT_EQ(speech.calls(), call);
  }
  // A bad file put into the cache by hand is read, not replaced.
  testing::write_text(wav, "");
  EXPECT_EQ(speak_line(speech.settings, nullptr, speech.warned, "x", std::nullopt, false).error(),
            wav.string() + ": not a WAV file");
  EXPECT_EQ(speech.calls(), 2u);
}

}  // namespace speak_test
}  // namespace vq
