#include "narrate/narration_settings.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "shell/files.h"
#include "support/record_support.h"

namespace vq {
namespace narration_settings_test {

using testing::ScopedEnv;
using testing::TempFolder;

JsonValue parse(const std::string& text) {
  JsonParseResult r = json_parse(text);
  EXPECT_TRUE(r.ok()) << text;
  return r.value;
}

// A clean environment with a runnable "piper" on the PATH.
struct NarrationEnv {
  TempFolder dir;
  ScopedEnv piper{"VELQOR_PIPER", std::nullopt};
  ScopedEnv voice{"VELQOR_PIPER_VOICE", std::nullopt};
  ScopedEnv cache{"VELQOR_TTS_CACHE", std::nullopt};
  std::optional<ScopedEnv> path;
  NarrationEnv() {
    testing::write_script(dir.path() / "bin" / "piper", "exit 3\n");
    path.emplace("PATH", (dir.path() / "bin").string() + ":" + testing::path_with(dir.path() / "sys", {"sh"}));
  }
};

BasicResult<NarrationSettings, std::string> read(const std::string& json, const std::filesystem::path& base = "") {
  JsonValue v = parse(json);
  return read_narration_settings(&v, base);
}

TEST(NarrationSettings, DefaultsWithPiperButNoVoice) {
  NarrationEnv env;
  BasicResult<NarrationSettings, std::string> s = read_narration_settings(nullptr, "");
  ASSERT_TRUE(s.ok());
  EXPECT_FALSE(s->command);
  EXPECT_EQ(s->unavailable, "no voice is given (\"voice\" in the script's narration, or VELQOR_PIPER_VOICE)");
  EXPECT_EQ(s->pad, 0.45f);
  EXPECT_EQ(s->loudness, -16.0f);
  EXPECT_EQ(s->voice_name, "");
  EXPECT_FALSE(s->cache);
}

TEST(NarrationSettings, NoProgramAnywhere) {
  NarrationEnv env;
  std::filesystem::remove(env.dir.path() / "bin" / "piper");
  EXPECT_EQ(read("{}")->unavailable,
            "no text-to-speech program was found (\"piper\" in the script's narration, VELQOR_PIPER, or piper on the "
            "PATH)");
  EXPECT_EQ(read("{\"piper\": \"/no/such/piper\"}")->unavailable, "the Piper program /no/such/piper is not there");
  EXPECT_EQ(read("{\"piper\": \"/bin/sh\", \"voice\": \"/no/v.onnx\"}")->unavailable,
            "the voice /no/v.onnx is not there");
}

// A program named without a folder is looked up on the PATH, never beside
// the script (where another user may have put one of that name); one named
// with a folder is resolved against the script's folder.
TEST(NarrationSettings, ABareProgramNameIsLookedUpOnThePath) {
  NarrationEnv env;
  const std::filesystem::path s_folder = env.dir.path() / "S";
  testing::write_script(s_folder / "piper", "exit 0\n");
  testing::write_script(s_folder / "other", "exit 0\n");
  testing::write_text(s_folder / "v.onnx", "model");
  auto program = [&](const std::string& piper) -> std::string {
    BasicResult<NarrationSettings, std::string> s = read("{\"piper\": \"" + piper + "\", \"voice\": \"v.onnx\"}", s_folder);
    if (!s.ok()) return "error: " + s.error();
    return s->command ? s->command->front() : "unavailable: " + s->unavailable.value_or("");
  };
  EXPECT_EQ(program("piper"), "piper");
  EXPECT_EQ(program("other"), "unavailable: the Piper program other is not on the PATH");
  EXPECT_EQ(program("./other"), (s_folder / "./other").string());
}

// The program VELQOR_PIPER names is the one the user asked for: where it is
// not there, the settings are refused naming the variable and the path,
// rather than read without speech (as a script's own missing program is)
// or with another program.
TEST(NarrationSettings, AProgramTheEnvironmentNamesMustBeThere) {
  NarrationEnv env;
  testing::write_text(env.dir.path() / "v.onnx", "model");
  const struct {
    std::string named, error;
  } rows[] = {
      {"other", "VELQOR_PIPER names other, which is not on the PATH"},
      {"/no/such/piper", "VELQOR_PIPER names /no/such/piper: No such file or directory"},
      {"./piper", "VELQOR_PIPER names ./piper: No such file or directory"},
  };
  for (const auto& row : rows) {
    ScopedEnv named("VELQOR_PIPER", row.named);
    BasicResult<NarrationSettings, std::string> s = read("{\"voice\": \"v.onnx\"}", env.dir.path());
    ASSERT_FALSE(s.ok()) << row.named;
    EXPECT_EQ(s.error(), row.error);
  }
  ScopedEnv named("VELQOR_PIPER", "piper");
  EXPECT_EQ(read("{\"voice\": \"v.onnx\"}", env.dir.path())->command->front(), "piper");
}

TEST(NarrationSettings, Errors) {
  NarrationEnv env;
  struct Case {
    std::string json, error;
  } cases[] = {
      {"[]", "\"narration\" is an object: {\"piper\": ..., \"voice\": ..., \"pronunciations\": ...}"},
      {"{\"pad\": 5.01}", "\"pad\" is 0 to 5 seconds"},
      {"{\"pad\": -0.1}", "\"pad\" is 0 to 5 seconds"},
      {"{\"pad\": null}", "\"pad\" is 0 to 5 seconds"},
      {"{\"pad\": \"1\"}", "\"pad\" is 0 to 5 seconds"},
      {"{\"loudness\": 0}", "\"loudness\" is -40 to -5 LUFS, or false"},
      {"{\"loudness\": true}", "\"loudness\" is -40 to -5 LUFS, or false"},
      {"{\"loudness\": 1e400}", "\"loudness\" is -40 to -5 LUFS, or false"},
      {"{\"pronunciation\": [[\"a\"]]}", "each entry is [\"written\", \"spoken\"]"},
      {"{\"pronunciation\": {\"a\": 1}}", "\"a\": the spoken form is text"},
      {"{\"pronunciation\": 3}", "a pronunciation list is an object {\"written\": \"spoken\"}"},
      {"{\"command\": [1, 2]}", "\"command\" is a list: the program and its arguments, with {wav} for the file"},
  };
  for (const Case& c : cases) {
    BasicResult<NarrationSettings, std::string> s = read(c.json);
    ASSERT_FALSE(s.ok()) << c.json;
    EXPECT_EQ(s.error(), c.error) << c.json;
  }
}

TEST(NarrationSettings, AcceptedValues) {
  NarrationEnv env;
  EXPECT_EQ(read("{\"pad\": 5}")->pad, 5.0f);
  EXPECT_EQ(read("{\"pad\": 0}")->pad, 0.0f);
  EXPECT_FALSE(read("{\"loudness\": null}")->loudness);
  EXPECT_FALSE(read("{\"loudness\": false}")->loudness);
  EXPECT_EQ(read("{\"loudness\": -5}")->loudness, -5.0f);
  EXPECT_EQ(read("{\"loudness\": -14.3}")->loudness, -14.3f);
  // A list where a file name belongs is ignored.
  EXPECT_TRUE(read("{\"pronunciations\": [[\"a\", \"b\"]]}")->pronunciations.empty());
}

TEST(NarrationSettings, CommandOfItsOwn) {
  NarrationEnv env;
  ScopedEnv piper("VELQOR_PIPER", "/no/such/program");
  BasicResult<NarrationSettings, std::string> s = read("{\"command\": [\"tts\", \"--out\", 3, \"{wav}\"]}");
  ASSERT_TRUE(s.ok());
  EXPECT_EQ(*s->command, (std::vector<std::string>{"tts", "--out", "{wav}"}));
  EXPECT_EQ(s->voice_name, "tts");
  EXPECT_FALSE(s->unavailable);
}

TEST(NarrationSettings, VoiceAndTuning) {
  NarrationEnv env;
  std::filesystem::path s_folder = env.dir.path() / "S";
  testing::write_text((std::filesystem::create_directories(s_folder / "voices"), s_folder / "voices" / "amy-medium.onnx"),
                      "model");
  testing::write_text(s_folder / "a.onnx.json", "{}");
  BasicResult<NarrationSettings, std::string> s = read(
      "{\"voice\": \"voices/amy-medium.onnx\", \"speaker\": 3, \"length_scale\": 0.667, \"noise_w\": \"3\", "
      "\"noise_scale\": 1, \"cache\": \"c\"}",
      s_folder);
  ASSERT_TRUE(s.ok());
  std::string voice = (s_folder / "voices" / "amy-medium.onnx").string();
  EXPECT_EQ(*s->command, (std::vector<std::string>{"piper", "--model", voice, "--output_file", "{wav}", "--quiet",
                                                   "--length_scale", "0.667", "--noise_scale", "1", "--speaker",
                                                   "3"}));
  EXPECT_EQ(s->voice_name, "amy-medium");
  EXPECT_EQ(s->cache, s_folder / "c");
  EXPECT_EQ(read("{\"voice\": \"a.onnx.json\"}", s_folder)->voice_name, "a");
  std::string absolute = (s_folder / "a.onnx.json").string();
  EXPECT_EQ((*read("{\"voice\": \"" + absolute + "\", \"voice_name\": \"Amy\"}", "/elsewhere")->command)[2], absolute);
  EXPECT_EQ(read("{\"voice\": \"" + absolute + "\", \"voice_name\": \"Amy\"}", "/elsewhere")->voice_name, "Amy");
  ScopedEnv voice_env("VELQOR_PIPER_VOICE", absolute);
  ScopedEnv cache_env("VELQOR_TTS_CACHE", "/tmp/given-cache");
  BasicResult<NarrationSettings, std::string> from_env = read("{}");
  EXPECT_EQ((*from_env->command)[2], absolute);
  EXPECT_EQ(from_env->cache, std::filesystem::path("/tmp/given-cache"));
}

// The voice reaches the program as it was when the settings were read: a
// link or copy in a folder of the user's alone, with the settings file
// beside it only when that was there; one put beside the voice later (a new
// file, or one in the place of the one that was there) is never in that
// folder. The command keeps the voice's own path, which names the cache's
// lines. The folder goes with the settings.
TEST(NarrationSettings, TheVoiceIsStagedAsItWasChecked) {
  NarrationEnv env;
  // The user's cache folder, which the program makes nothing in unless it
  // is there.
  std::filesystem::create_directories(env.dir.path() / "cache");
  ScopedEnv cache("XDG_CACHE_HOME", (env.dir.path() / "cache").string());
  const std::filesystem::path voice = env.dir.path() / "v.onnx", beside = env.dir.path() / "v.onnx.json";
  testing::write_text(voice, "model");
  for (bool settings_at_start : {false, true}) {
    std::filesystem::remove(beside);
    if (settings_at_start) testing::write_text(beside, "{\"mine\": 1}");
    std::optional<NarrationSettings> s = *read("{\"voice\": \"v.onnx\"}", env.dir.path());
    ASSERT_TRUE(s->command) << s->unavailable.value_or("");
    EXPECT_EQ((*s->command)[2], voice.string());
    const std::vector<std::string> run = speech_command(*s);
    ASSERT_EQ(run.size(), s->command->size());
    const std::filesystem::path model = run[2];
    EXPECT_EQ(testing::read_text(model), "model");
    std::filesystem::remove(beside);
    testing::write_text(beside, "{\"theirs\": 1}");
    EXPECT_EQ(testing::read_text(model.string() + ".json"), settings_at_start ? "{\"mine\": 1}" : "")
        << settings_at_start;
    EXPECT_EQ(std::filesystem::exists(model.string() + ".json"), settings_at_start);
    const std::filesystem::path folder = shown_path(model.parent_path());
    EXPECT_EQ(folder.parent_path(), env.dir.path() / "cache" / "velqor" / "voices");
    struct stat st;
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(st.st_uid, ::geteuid());
    s.reset();
    EXPECT_FALSE(std::filesystem::exists(folder)) << folder;
  }
}

// What is written later through a descriptor that was open for writing
// when the settings were read (as another user's may be, opened while the
// file was still theirs to write) never reaches the program: the settings
// are always a copy, and the voice is a copy while such a descriptor is
// open; with none open the voice is linked (the same file, no copy of tens
// of megabytes).
TEST(NarrationSettings, WhatIsWrittenThroughAnEarlierDescriptorNeverReachesTheProgram) {
  NarrationEnv env;
  // The user's cache folder, which the program makes nothing in unless it
  // is there.
  std::filesystem::create_directories(env.dir.path() / "cache");
  ScopedEnv cache("XDG_CACHE_HOME", (env.dir.path() / "cache").string());
  const std::filesystem::path voice = env.dir.path() / "v.onnx", beside = env.dir.path() / "v.onnx.json";
  const struct {
    const char* label;
    const char* written;  // the file held open for writing; none: nothing is
    bool voice_linked;
  } rows[] = {
      {"nothing held open", nullptr, true},
      {"the settings held open", "v.onnx.json", true},
      {"the voice held open", "v.onnx", false},
  };
  // Where the system grants no lease here, no descriptor can be known
  // closed, and the voice is copied too.
  testing::write_text(voice, "model");
  const int probe = ::open(voice.c_str(), O_RDONLY | O_CLOEXEC);
  const bool leases = ::fcntl(probe, F_SETLEASE, F_RDLCK) == 0;
  ::close(probe);
  for (const auto& row : rows) {
    testing::write_text(voice, "model");
    testing::write_text(beside, "{\"mine\": 1}");
    const int writer =
        row.written ? ::open((env.dir.path() / row.written).c_str(), O_WRONLY | O_APPEND | O_CLOEXEC) : -1;
    ASSERT_EQ(writer >= 0, row.written != nullptr) << row.label;
    std::optional<NarrationSettings> s = *read("{\"voice\": \"v.onnx\"}", env.dir.path());
    ASSERT_TRUE(s->command) << row.label << ": " << s->unavailable.value_or("");
    if (writer >= 0) {
      ASSERT_EQ(::write(writer, "theirs", 6), 6) << row.label;
      ::close(writer);
    }
    const std::filesystem::path model = speech_command(*s)[2];
    EXPECT_EQ(testing::read_text(model), "model") << row.label;
    EXPECT_EQ(testing::read_text(model.string() + ".json"), "{\"mine\": 1}") << row.label;
    struct stat staged, original, staged_settings, original_settings;
    ASSERT_EQ(::stat(model.c_str(), &staged), 0);
    ASSERT_EQ(::stat(voice.c_str(), &original), 0);
    ASSERT_EQ(::stat((model.string() + ".json").c_str(), &staged_settings), 0);
    ASSERT_EQ(::stat(beside.c_str(), &original_settings), 0);
    EXPECT_EQ(staged.st_ino == original.st_ino, row.voice_linked && leases) << row.label;
    EXPECT_NE(staged_settings.st_ino, original_settings.st_ino) << row.label;
  }
}

TEST(NarrationSettings, PronunciationFile) {
  NarrationEnv env;
  testing::write_text(env.dir.path() / "p.json", "{\"_note\": 1, \"CAS\": \"cass\", \"\": \"x\"}");
  testing::write_text(env.dir.path() / "bad.json", "{\"a\": }");
  BasicResult<NarrationSettings, std::string> s = read("{\"pronunciations\": \"p.json\"}", env.dir.path());
  ASSERT_TRUE(s.ok());
  EXPECT_EQ(s->pronunciations, (std::vector<Pronunciation>{{"CAS", "cass"}}));
  // As an editor may save it, with a byte order mark: the same list.
  testing::write_text(env.dir.path() / "marked.json", "\xEF\xBB\xBF{\"CAS\": \"cass\"}");
  BasicResult<NarrationSettings, std::string> marked = read("{\"pronunciations\": \"marked.json\"}", env.dir.path());
  ASSERT_TRUE(marked.ok()) << marked.error();
  EXPECT_EQ(marked->pronunciations, s->pronunciations);
  std::string bad = (env.dir.path() / "bad.json").string();
  BasicResult<NarrationSettings, std::string> broken = read("{\"pronunciations\": \"bad.json\"}", env.dir.path());
  ASSERT_FALSE(broken.ok());
  EXPECT_EQ(broken.error().rfind(bad + ": ", 0), 0u) << broken.error();
  EXPECT_NE(broken.error().find("at line 1 column"), std::string::npos);
  EXPECT_EQ(read("{\"pronunciations\": \"none.json\"}", env.dir.path()).error(),
            "could not read " + (env.dir.path() / "none.json").string() + ": No such file or directory");
  // A folder or a file that is not UTF-8 cannot be read as text.
  std::filesystem::create_directory(env.dir.path() / "folder");
  EXPECT_EQ(read("{\"pronunciations\": \"folder\"}", env.dir.path()).error(),
            "could not read " + (env.dir.path() / "folder").string() + ": Is a directory");
  EXPECT_EQ(read("{\"pronunciations\": \"/dev/zero\"}", env.dir.path()).error(),
            "could not read /dev/zero: the file is larger than 256 MiB");
  testing::write_text(env.dir.path() / "latin1.json", "{\"caf\xe9\": \"cafe\"}");
  EXPECT_EQ(read("{\"pronunciations\": \"latin1.json\"}", env.dir.path()).error(),
            "could not read " + (env.dir.path() / "latin1.json").string() + ": stream did not contain valid UTF-8");
}

TEST(Pronunciations, Order) {
  BasicResult<std::vector<Pronunciation>, std::string> list =
      parse_pronunciations(parse("[[\"x\", \"1\"], [\"ab\", \"2\"], [\"xy\", \"3\"], [\"AB\", \"4\"], [\"x\", \"5\"]]"));
  ASSERT_TRUE(list.ok());
  EXPECT_EQ(*list, (std::vector<Pronunciation>{{"AB", "4"}, {"ab", "2"}, {"xy", "3"}, {"x", "1"}, {"x", "5"}}));
  // Characters, not bytes: "é" is one character.
  EXPECT_EQ(parse_pronunciations(parse("{\"\\u00e9\": \"e\", \"ab\": \"x\"}"))->front().written, "ab");
}

TEST(Pronunciations, Apply) {
  std::vector<Pronunciation> km = {{"km", "kilometres"}};
  struct Case {
    std::string in, out;
  } cases[] = {
      {"10km", "10 kilometres"}, {"the km.", "the kilometres."}, {"kms", "kms"}, {"3 km", "3 kilometres"},
      {"km2", "km2"},            {"3kms", "3kms"},               {"ekm", "ekm"}, {"km", "kilometres"},
      {"\xc3\xa9km", "\xc3\xa9km"},
  };
  for (const Case& c : cases) EXPECT_EQ(apply_pronunciations(km, c.in), c.out) << c.in;
  EXPECT_EQ(apply_pronunciations({{"2", "two"}}, "12"), "12");
  EXPECT_EQ(apply_pronunciations({{"2", "two"}}, "x 2"), "x two");
  // Spoken forms are not scanned again; the longest written form wins.
  EXPECT_EQ(apply_pronunciations({{"ODEs", "O D Es"}, {"ODE", "ode"}, {"O", "oh"}}, "ODEs and ODE"),
            "O D Es and ode");
  EXPECT_EQ(apply_pronunciations({}, "as is"), "as is");
}

TEST(NarrationSettings, VoiceNameFromModel) {
  EXPECT_EQ(voice_name_from_model("v/amy-medium.onnx"), "amy-medium");
  EXPECT_EQ(voice_name_from_model("a.onnx.json"), "a");
  EXPECT_EQ(voice_name_from_model("x.onnx.onnx.json"), "x");
  EXPECT_EQ(voice_name_from_model(".voice"), ".voice");
  EXPECT_EQ(voice_name_from_model("dir/"), "");
}

}  // namespace narration_settings_test
}  // namespace vq
