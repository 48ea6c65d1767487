/*
 * Follows narration from recorded speech segments to the sound track of a finished video. Segments
 * are mixed onto the video's time line, written as a WAV file beside the video, measured for
 * loudness and then muxed by ffmpeg into a second file that replaces the first. The tests of
 * arguments and failures run a shell script in place of ffmpeg and read back its log. The last
 * tests go through the whole chain: start a writer, speak a line, hold the picture if needed and
 * finish the recording. They need real media programs on the machine.
 */
#include "narrate/track.h"

#include <gtest/gtest.h>

#include <cmath>

#include "narrate/speak.h"
#include "record/finish.h"
#include "record/frame.h"
#include "support/record_support.h"

namespace vq {
namespace track_test {

using testing::read_text;
using testing::ScopedEnv;
using testing::TempFolder;

// Mixing needs only the frame rate, the frame count and the segments, so no video writer is
// started. The length of the track is frames / fps seconds.
Recorder bare(uint32_t fps, uint64_t frames) {
  Recorder rec;
  rec.fps = fps;
  rec.frames = frames;
  return rec;
}

// 250 frames at 25 per second last 10 s, or 220500 samples at 22050 Hz. The length follows the
// video and not the speech: gaps are filled with zeros, and what runs past the end is cut off.
TEST(NarrationTrack, MixLaysSegmentsOnTheTimeLine) {
  Recorder rec = bare(25, 250);
  rec.audio_segments.push_back({0, std::vector<int16_t>(100, 7), 22050});
  rec.audio_segments.push_back({240, std::vector<int16_t>(20000, 1), 22050});
  NarrationMix mix = mix_narration(rec);
  EXPECT_EQ(mix.rate, 22050u);
  ASSERT_EQ(mix.samples.size(), 220500u);
  EXPECT_EQ(mix.samples[99], 7);
  EXPECT_EQ(mix.samples[100], 0);
  // Frame 240 is sample 211680; only 8820 samples are left before the end.
  EXPECT_EQ(mix.samples[211679], 0);
  EXPECT_EQ(mix.samples[211680], 1);
  EXPECT_EQ(mix.samples[220499], 1);
}

// All segments start at frame 0 and overlap, so their samples are added, with the 16000 Hz one
// interpolated first.
TEST(NarrationTrack, OtherRatesAreStretchedAndSumsClamped) {
  Recorder rec = bare(1, 1);
  rec.audio_segments.push_back({0, {30000, 30000, -30000, -30000}, 22050});
  rec.audio_segments.push_back({0, {10000, 10000, -10000, -10000, 0}, 22050});
  rec.audio_segments.push_back({0, std::vector<int16_t>(16000, 0), 16000});
  rec.audio_segments.back().samples[0] = 100;
  rec.audio_segments.back().samples[1] = 200;
  NarrationMix mix = mix_narration(rec);
  ASSERT_EQ(mix.samples.size(), 22050u);
  // The sum has to be formed in more than 16 bits and limited afterwards: 40100 stored in 16 bits
  // would wrap to -25436, a loud click instead of a flat peak.
  EXPECT_EQ(mix.samples[0], 32767);  // 30000 + 10000 + 100
  EXPECT_EQ(mix.samples[2], -32768);
  // p = 16000/22050 ≈ 0.7256 between 100 and 200: 100 + 72.56 → 173, plus 30000 + 10000 clamped.
  EXPECT_EQ(mix.samples[1], 32767);
  EXPECT_EQ(mix.samples[4], 0);
  Recorder stretched = bare(1, 2);
  // This segment is silent and adds nothing, so the values below come from the 16000 Hz segment
  // alone. Sample 1 lies at 0.7256 between 0 and 100 and rounds to 73.
  stretched.audio_segments.push_back({0, std::vector<int16_t>(10, 0), 22050});
  stretched.audio_segments.push_back({0, {0, 100, 200}, 16000});
  NarrationMix m = mix_narration(stretched);
  EXPECT_EQ(m.samples[1], 73);
  EXPECT_EQ(m.samples[3], 200);  // floor(3 / (16000 / 22050)) = 4 samples, the last held at the end
  EXPECT_EQ(m.samples[4], 0);
}

TEST(NarrationTrack, WavFileAndPaths) {
  std::string bytes = wav_file_bytes({1, -2}, 22050);
  // 44 bytes of header and two samples of two bytes each. The size field at byte 4 does not count
  // the first eight bytes, hence 40.
  ASSERT_EQ(bytes.size(), 48u);
  EXPECT_EQ(bytes.substr(0, 4), "RIFF");
  EXPECT_EQ(static_cast<uint8_t>(bytes[4]), 40);
  EXPECT_EQ(bytes.substr(36, 4), "data");
  // Samples are little-endian. The length is given explicitly because the second byte is zero and
  // would otherwise end the string.
  EXPECT_EQ(bytes.substr(44), std::string("\x01\x00\xfe\xff", 4));
  BasicResult<WavAudio, std::string> back = decode_wav({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back->samples, (std::vector<int16_t>{1, -2}));
  // The mux gets a path of its own beside the video, since ffmpeg cannot read and write the same
  // file; a video without an extension still gets ".mp4".
  EXPECT_EQ(mux_output_path("o/lesson.mp4"), std::filesystem::path("o/lesson.mux.mp4"));
  EXPECT_EQ(mux_output_path("o/lesson"), std::filesystem::path("o/lesson.mux.mp4"));
  TempFolder dir;
  // The star opens the result and leaves an optional: a recording without speech is no error, it
  // just has no track.
  EXPECT_FALSE(*write_narration_track(bare(30, 30), dir.path() / "lesson.mp4"));
  Recorder rec = bare(30, 30);
  rec.audio_segments.push_back({0, {5}, 8000});
  EXPECT_EQ(*write_narration_track(rec, dir.path() / "lesson.mp4"), dir.path() / "lesson.narration.wav");
}

// ffmpeg's log mixes other lines with the measurement, so the last block counts and the older one
// before it is passed over. Numbers come as strings, perhaps with spaces, as infinities or as bare
// numbers.
TEST(NarrationTrack, MeasurementText) {
  std::optional<JsonValue> block =
      last_json_block("[Parsed] {\"old\": 1}\n{\n\t\"input_i\" : \" -23.5 \",\n\t\"input_tp\" : \"-inf\",\n"
                      "\t\"input_lra\" : 3,\n\t\"input_thresh\" : \"nan\",\n\t\"x\" : \"loud\"\n}\n");
  ASSERT_TRUE(block);
  EXPECT_EQ(measured_value(*block, "input_i"), -23.5);
  EXPECT_EQ(measured_value(*block, "input_tp"), -INFINITY);
  EXPECT_EQ(measured_value(*block, "input_lra"), 3.0);
  // NaN is not equal to itself, so it needs `isnan`; the value is present, unlike the two cases
  // below.
  EXPECT_TRUE(std::isnan(*measured_value(*block, "input_thresh")));
  EXPECT_FALSE(measured_value(*block, "x"));
  EXPECT_FALSE(measured_value(*block, "missing"));
  EXPECT_FALSE(last_json_block("no braces"));
  // The last "{" is never closed, and the search does not go back to the complete block before it.
  EXPECT_FALSE(last_json_block("{\"a\": 1} {broken"));
  // Only the last "{" to the first "}" after it is read.
  EXPECT_EQ(*last_json_block("{\"a\": {\"b\": 1}}"), json_parse("{\"b\": 1}").value);
}

// The smallest MP4 that holds together: a file type box and an index box.
const std::string kWholeMp4("\0\0\0\x08" "ftyp" "\0\0\0\x08" "moov", 16);

// A stand-in ffmpeg that logs its arguments, prints the measurement file for
// loudness passes and writes kWholeMp4 as the mux's output.
struct FakeFfmpeg {
  // The script finds its files through its own folder, so the log and the measurement lie beside
  // it and each instance is independent of the others.
  TempFolder dir;
  std::filesystem::path program;
  // `extra` is shell code that runs after the arguments are logged and before the normal answer.
  // It can therefore fail or exit early, and the call still shows in the log.
  explicit FakeFfmpeg(const std::string& measurement, const std::string& extra = "") {
    testing::write_text(dir.path() / "measure.txt", measurement);
    // The last argument without its "file:" prefix is the output. The measurement goes to stderr,
    // where ffmpeg writes its log.
    program = testing::write_script(dir.path() / "ffmpeg",
                                    "d=\"$(dirname \"$0\")\"\necho \"$@\" >> \"$d/log\"\n" + extra +
                                        "for a; do last=\"${a#file:}\"; done\n"
                                        "case \"$*\" in *print_format=json*) cat \"$d/measure.txt\" >&2 ;;\n"
                                        "*) printf '\\000\\000\\000\\010ftyp\\000\\000\\000\\010moov' "
                                        "> \"$last\" ;; esac\n");
  }
  // One entry for each run, with the arguments joined by single spaces as `echo` prints them.
  std::vector<std::string> log() const {
    std::vector<std::string> lines;
    std::string text = read_text(dir.path() / "log"), line;
    for (char c : text) {
      if (c == '\n') {
        lines.push_back(line);
        line.clear();
      } else {
        line += c;
      }
    }
    return lines;
  }
};

// The values are strings, and the second pass must repeat them as written: "-39.20" keeps its last
// zero.
const char* kMeasured =
    "{\n\"input_i\" : \"-27.61\",\n\"input_tp\" : \"-4.47\",\n\"input_lra\" : \"18.06\",\n"
    "\"input_thresh\" : \"-39.20\",\n\"target_offset\" : \"0.58\"\n}\n";

// Three runs in a fixed order: measure the track, mux it with those values, measure the result.
// The second needs the output of the first, and the third reads the video after it was replaced.
TEST(MuxNarration, PassesAndTheirFilters) {
  FakeFfmpeg fake(kMeasured);
  std::filesystem::path video = fake.dir.path() / "lesson.mp4", track = fake.dir.path() / "lesson.narration.wav";
  testing::write_text(video, "v");
  BasicResult<std::optional<double>, std::string> r = mux_narration(fake.program, video, track, -14.3f, 10);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r, -27.61);  // the fake's measurement of the result
  std::vector<std::string> log = fake.log();
  ASSERT_EQ(log.size(), 3u);
  // Every path is handed over as a file: a name that starts with "-" or
  // holds ":" is neither an option nor a protocol.
  EXPECT_EQ(log[0], "-hide_banner -nostats -i file:" + track.string() +
                        " -af loudnorm=I=-14.3:TP=-1.5:LRA=11:print_format=json -f null -");
  // The target is a float but must appear as -14.3, not with the digits of its nearest binary
  // value.
  EXPECT_EQ(log[1], "-y -hide_banner -loglevel error -i file:" + video.string() + " -i file:" + track.string() +
                        " -map 0:v -map 1:a -c:v copy -af loudnorm=I=-14.3:TP=-1.5:LRA=11:measured_I=-27.61:"
                        "measured_TP=-4.47:measured_LRA=18.06:measured_thresh=-39.20:offset=0.58:linear=true,"
                        "aresample=48000 -c:a aac -b:a 160k -ar 48000 -ac 2 -shortest -map_metadata -1 -fflags "
                        "+bitexact -flags:a +bitexact -movflags +faststart file:" +
                        (fake.dir.path() / "lesson.mux.mp4").string());
  // Measuring the finished video uses a fixed I=-16 whatever the target was, because only the
  // input values of this pass are read.
  EXPECT_EQ(log[2], "-hide_banner -nostats -i file:" + video.string() +
                        " -vn -af loudnorm=I=-16:TP=-1.5:LRA=11:print_format=json -f null -");
  // The mux's output has taken the place of the video, and its temporary name is gone.
  EXPECT_EQ(read_text(video), kWholeMp4);
  EXPECT_FALSE(std::filesystem::exists(fake.dir.path() / "lesson.mux.mp4"));
}

TEST(MuxNarration, WhenOnlyTheMuxRuns) {
  struct Case {
    std::string measurement;
    std::optional<float> target;
    double seconds;
  } cases[] = {
      {kMeasured, std::nullopt, 10},  // loudness off
      {"{\"input_i\": \"-inf\", \"input_tp\": \"-inf\", \"input_lra\": \"0.00\", \"input_thresh\": \"-inf\", "
       "\"target_offset\": \"inf\"}",
       -16.0f, 10},                 // silence
      {kMeasured, -16.0f, 2.99},  // too short for a loudness range
  };
  for (const Case& c : cases) {
    FakeFfmpeg fake(c.measurement);
    std::filesystem::path video = fake.dir.path() / "v.mp4";
    BasicResult<std::optional<double>, std::string> r =
        mux_narration(fake.program, video, fake.dir.path() / "t.wav", c.target, c.seconds);
    ASSERT_TRUE(r.ok()) << r.error();
    // The call succeeded but there is no measured loudness, which differs from an error.
    EXPECT_FALSE(*r);
    std::vector<std::string> log = fake.log();
    // Silence is only known after a measurement, so the number of runs differs between the cases;
    // the mux is the last one in each.
    const std::string& mux = log.back();
    EXPECT_NE(mux.find(" -af aresample=48000 "), std::string::npos) << mux;
    EXPECT_EQ(mux.find("print_format"), std::string::npos);
  }
}

TEST(MuxNarration, Failures) {
  {
    FakeFfmpeg fake("{\"input_i\": \"-20\", \"input_tp\": \"-2\", \"input_lra\": \"5\", \"target_offset\": \"0\"}");
    EXPECT_EQ(mux_narration(fake.program, "v.mp4", "t.wav", -16.0f, 10).error(), "loudnorm gave no input_thresh");
    // A single run shows that the incomplete measurement stopped the work before any mux was
    // started.
    EXPECT_EQ(fake.log().size(), 1u);
  }
  {
    FakeFfmpeg fake("nothing measured\n");
    EXPECT_EQ(mux_narration(fake.program, "v.mp4", "t.wav", -16.0f, 10).error(), "loudnorm gave no measurement");
  }
  {
    // The error quotes the last line of stderr that is not empty, so the blank line and "first" do
    // not appear in it.
    FakeFfmpeg fake(kMeasured, "echo 'first' >&2\necho 'Invalid data found' >&2\necho >&2\nexit 1\n");
    EXPECT_EQ(mux_narration(fake.program, "v.mp4", "t.wav", -16.0f, 10).error(),
              "ffmpeg failed (exit code: 1): Invalid data found");
  }
  // A mux that ends well with its output cut short (its disk filled up)
  // does not replace the video.
  {
    // The second box claims 64 bytes (octal 100), but only its 8-byte header is written, and the
    // script exits with 0. The exit status alone cannot reveal this; the output's boxes have to be
    // checked.
    FakeFfmpeg fake(kMeasured, "case \"$*\" in *mux.mp4) for a; do last=\"${a#file:}\"; done\n"
                               "  printf '\\000\\000\\000\\010ftyp\\000\\000\\000\\100mdat' > \"$last\"\n"
                               "  echo 'Error closing file: No space left on device' >&2; exit 0 ;; esac\n");
    std::filesystem::path video = fake.dir.path() / "v.mp4";
    testing::write_text(video, "the video");
    EXPECT_EQ(mux_narration(fake.program, video, fake.dir.path() / "t.wav", std::nullopt, 10).error(),
              "ffmpeg could not write " + (fake.dir.path() / "v.mux.mp4").string() +
                  " (the video is incomplete): Error closing file: No space left on device");
    // The mux went to its own file, so a failure leaves the recorded video as it was.
    EXPECT_EQ(read_text(video), "the video");
  }
  EXPECT_EQ(run_ffmpeg_with_status("/no/such/ffmpeg", {}).error(), "could not start ffmpeg: No such file or directory");
}

// The stand-in piper of the speech tests, over espeak-ng.
std::filesystem::path stand_in_piper(const std::filesystem::path& dir) {
  return testing::write_script(dir / "piper", testing::kPiperStandIn);
}

// Shared set-up for the tests that speak and record. `dir` comes first because the settings point
// into it.
struct Narrated {
  TempFolder dir;
  NarrationSettings settings;
  bool warned = false;
  Narrated() {
    // "{wav}" is replaced by the path of the file that the speech program must write.
    settings.command = {stand_in_piper(dir.path() / "bin").string(), "--output_file", "{wav}"};
    settings.cache = dir.path() / "cache";
  }
  // Records a small still picture at 10 frames per second. The loudness is set on the recorder's
  // copy of the settings only; an empty value switches normalising off.
  Recorder start(const std::filesystem::path& video, bool keep_frames, std::optional<float> loudness) {
    VideoWriterOptions options;
    options.output = video;
    options.fps = 10;
    options.show_pointer = false;
    options.keep_frames = keep_frames;
    PixelMap picture = testing::solid_picture(64, 48, 20, 40, 60);
    Recorder rec = std::move(start_video_writer(options, view_of(picture))).value();
    rec.narration = settings;
    rec.narration.loudness = loudness;
    return rec;
  }
};

TEST(MuxNarration, NarratedVideoIsNormalised) {
  Narrated n;
  std::filesystem::path video = n.dir.path() / "o" / "talk.mp4";
  std::filesystem::create_directories(video.parent_path());
  Recorder rec = n.start(video, false, -16.0f);
  // The sentence is long on purpose: a track shorter than three seconds is muxed without
  // normalising, and the check of the length below makes sure that this limit is passed.
  BasicResult<JsonValue, std::string> spoken = speak_line(
      n.settings, &rec, n.warned, "The answer follows every change of an input, and each answer is checked twice.",
      std::nullopt, true);
  ASSERT_TRUE(spoken.ok()) << spoken.error();
  ASSERT_TRUE(record_hold_seconds(rec, 0.5f).ok());
  double seconds = static_cast<double>(rec.frames) / 10;
  ASSERT_GE(seconds, 3.0);
  BasicResult<JsonValue, std::string> done = finish_recording(std::move(rec));
  ASSERT_TRUE(done.ok()) << done.error();
  const JsonValue* audio = done->find("audio");
  ASSERT_NE(audio, nullptr);
  // Compares the text only up to the start of the measured loudness, as that value depends on the
  // voice.
  EXPECT_EQ(json_write(*audio).text.substr(0, 59), "{\"codec\":\"aac\",\"rate\":48000,\"loudness_target_lufs\":-16,\"lou");
  double lufs = std::stod(audio->find("loudness_lufs")->number_text());
  EXPECT_NEAR(lufs, -16, 2.5);
  EXPECT_EQ(testing::probe_stream(video, "a", "codec_name,sample_rate,channels"),
            "codec_name=aac\nsample_rate=48000\nchannels=2\n");
  // Skips the nine characters of "duration=" to reach the number.
  double video_seconds = std::stod(testing::probe_stream(video, "v", "duration").substr(9));
  double audio_seconds = std::stod(testing::probe_stream(video, "a", "duration").substr(9));
  EXPECT_NEAR(video_seconds, seconds, 0.05);
  // The sound must last as long as the picture, including the half second held after the speech.
  EXPECT_NEAR(audio_seconds, seconds, 0.05);
  // Both working files are removed once the video holds the narration.
  EXPECT_FALSE(std::filesystem::exists(n.dir.path() / "o" / "talk.narration.wav"));
  EXPECT_FALSE(std::filesystem::exists(n.dir.path() / "o" / "talk.mux.mp4"));
}

TEST(MuxNarration, SilentTrackIsMuxedWithoutMeasure) {
  Narrated n;
  // Reads and drops the text from its input, then writes one second of digital silence to the path
  // it gets in place of "{wav}".
  n.settings.command = {testing::write_script(n.dir.path() / "bin" / "quiet",
                                              "cat >/dev/null\nexec sox -n -r 22050 -b 16 -c 1 \"$1\" trim 0 1\n")
                            .string(),
                        "{wav}"};
  std::filesystem::path video = n.dir.path() / "s.mp4";
  Recorder rec = n.start(video, false, -16.0f);
  ASSERT_TRUE(speak_line(n.settings, &rec, n.warned, "shh", std::nullopt, false).ok());
  ASSERT_TRUE(record_hold_ms(rec, 2000).ok());
  BasicResult<JsonValue, std::string> done = finish_recording(std::move(rec));
  ASSERT_TRUE(done.ok()) << done.error();
  // The key stays in the answer with a null value, so a reader can tell "not measured" from a
  // number.
  EXPECT_TRUE(done->find("audio")->find("loudness_lufs")->is_null());
  EXPECT_EQ(testing::probe_stream(video, "a", "codec_name"), "codec_name=aac\n");
}

// With the frames kept, nothing is muxed here: the answer names the track and a command for the
// user to run. The quotes around the paths are escaped once more because the command is itself a
// JSON string.
TEST(MuxNarration, FramesFolderPrintsTheCommand) {
  Narrated n;
  std::filesystem::path video = n.dir.path() / "f.mp4";
  Recorder rec = n.start(video, true, -14.0f);
  ASSERT_TRUE(speak_line(n.settings, &rec, n.warned, "Hello.", std::nullopt, true).ok());
  BasicResult<JsonValue, std::string> done = finish_recording(std::move(rec));
  ASSERT_TRUE(done.ok()) << done.error();
  std::string track = (n.dir.path() / "f.narration.wav").string();
  std::string made = (n.dir.path() / "f_frames" / "f.mp4").string();
  EXPECT_EQ(json_write(*done->find("audio")).text,
            "{\"track\":\"" + track + "\",\"mux_command\":\"ffmpeg -i \\\"" + made + "\\\" -i \\\"" + track +
                "\\\" -map 0:v -map 1:a -c:v copy -af loudnorm=I=-16:TP=-1.5:LRA=11,aresample=48000 -c:a aac -b:a "
                "160k -ac 2 -shortest narrated.mp4\"}");
  // The track must survive in this mode, since the printed command reads it later.
  EXPECT_TRUE(std::filesystem::exists(track));
}

}  // namespace track_test
}  // namespace vq
