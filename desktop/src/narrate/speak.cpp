#include "narrate/speak.h"

#include <errno.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fmt/format.h>

#include "process/child.h"
#include "record/cards.h"
#include "record/frame.h"
#include "shell/files.h"
#include "record/svg.h"
#include "shell/console.h"
#include "shell/datadir.h"
#include "shell/programs.h"
#include "shell/text.h"

namespace vq {
namespace {

uint16_t le16(std::span<const uint8_t> b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }
uint32_t le32(std::span<const uint8_t> b, size_t at) {
  return static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8) |
         (static_cast<uint32_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

// The audio of one line: its kept samples and rate.
struct LineAudio {
  std::vector<int16_t> samples;
  uint32_t rate = 1;
};

// The audio of a WAV file at the path, named `named` in messages; none
// when nothing is there. A cache entry is the user's own plain file, read
// without following a link and without waiting (read_own_file): a fifo at
// its name (another user's, in a cache folder that both may write) would
// hold the line, and the run, for good, and a link would read whatever it
// leads to.
BasicResult<std::optional<WavAudio>, std::string> read_wav(const std::filesystem::path& path,
                                                           const std::filesystem::path& named) {
  BasicResult<std::optional<FileBytes>, std::string> file = read_own_file(path);
  if (!file.ok()) return "could not read " + shown_name(named) + ": " + file.error();
  if (!*file) return std::optional<WavAudio>();
  const std::string& bytes = (*file)->bytes;
  BasicResult<WavAudio, std::string> audio =
      decode_wav(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  if (!audio.ok()) return shown_name(named) + ": " + audio.error();
  return std::optional<WavAudio>(std::move(audio).value());
}

// Runs the command for the spoken text and keeps its output in the cache:
// the program writes `part`, in the staging folder, which it reaches
// through the folder's descriptor; what it wrote takes the cache name `wav`
// through the descriptor of the cache folder (`kept`, shown as `wav`; an
// empty `kept` keeps nothing).
BasicResult<WavAudio, std::string> synthesise(const std::vector<std::string>& command, const std::string& spoken,
                                              const std::filesystem::path& wav, const std::filesystem::path& part,
                                              const std::filesystem::path& kept) {
  std::error_code ec;
  std::vector<std::string> argv;
  argv.reserve(command.size());
  for (size_t i = 0; i < command.size(); ++i) {
    std::string arg = command[i];
    if (i > 0) {
      std::string replaced;
      size_t at = 0, hit;
      while ((hit = arg.find("{wav}", at)) != std::string::npos) {
        replaced.append(arg, at, hit - at);
        replaced += part.string();
        at = hit + 5;
      }
      replaced.append(arg, at);
      arg = std::move(replaced);
    }
    argv.push_back(std::move(arg));
  }
  ChildOptions options;
  options.in = ChildStream::Pipe;
  options.out = ChildStream::Null;
  options.err = ChildStream::Pipe;
  BasicResult<Child, std::string> child = start_child(argv, options);
  if (!child.ok()) return "could not start the text-to-speech program " + shown_name(command[0]) + ": " + child.error();
  BasicResult<Unit, std::string> fed = write_all(child->in_fd(), spoken + "\n");
  child->close_in();
  if (!fed.ok()) {
    (void)wait_child(*child);
    return "the text-to-speech program did not take the text: " + fed.error();
  }
  BasicResult<ChildOutput, std::string> done = collect_child(*child);
  if (!done.ok()) {
    std::filesystem::remove(part, ec);
    return "text-to-speech: " + done.error();
  }
  struct stat made;
  if (!done->status.success() || ::lstat(part.c_str(), &made) != 0) {
    std::filesystem::remove(part, ec);
    std::string said = last_error_line(done->err);
    std::string failed = "the text-to-speech program failed (" + exit_status_text(done->status) + ")";
    // A program that says nothing leaves the message nothing to quote.
    return said.empty() ? failed + " and wrote nothing on standard error" : failed + ": " + said;
  }
  // A program whose writes failed on a full disk may still end well, with a
  // WAV whose header says just what it wrote (a line cut short that reads
  // like a whole one), or with no header at all. Written onto a disk that is
  // full now, the line cannot be known to be whole, and a cut line kept in
  // the cache would be spoken cut by every later run; the full disk, not the
  // file, is what the user can mend.
  if (file_system_full(part.parent_path())) {
    std::filesystem::remove(part, ec);
    return "could not keep " + shown_name(wav) + ": " + std::strerror(ENOSPC);
  }
  // Only a readable file goes into the cache: a bad one would fail this line
  // on every later run without the program ever being asked again.
  BasicResult<std::optional<WavAudio>, std::string> audio = read_wav(part, wav);
  if (!audio.ok() || !*audio) {
    std::filesystem::remove(part, ec);
    if (!audio.ok()) return audio.error();
    return "could not read " + shown_name(wav) + ": " + std::strerror(ENOENT);
  }
  if (!kept.empty() && ::rename(part.c_str(), kept.c_str()) != 0)
    return "could not keep " + shown_name(wav) + ": " + std::strerror(errno);
  return std::move(**audio);
}

// Speaks the line without a cache, where the user's cache folder may not
// hold one (keep_out_of_refused_cache_dir): the program writes it in a
// staging folder of its own in the system's temporary folder, which goes
// with the line.
BasicResult<WavAudio, std::string> uncached_audio(const std::vector<std::string>& command, const std::string& spoken,
                                                  const std::string& name) {
  std::error_code ec;
  std::filesystem::path beside = std::filesystem::temp_directory_path(ec) / ("velqor-" + name.substr(0, 16) + ".wav");
  if (ec) beside = std::filesystem::path("/tmp") / beside.filename();
  BasicResult<StagingFolder, std::string> staging = make_staging_folder(beside);
  if (!staging.ok()) return "could not make " + shown_name(beside.parent_path()) + ": " + staging.error();
  return synthesise(command, spoken, beside, staging->reach() / staged_file_name(beside), std::filesystem::path());
}

// Why the cache folder the run is told to use is not used: the way to it
// is not the user's alone (way_refusal), or it is not the user's own
// private folder: another user's (who could put their words under the
// names of the user's lines, or take the lines away), or one other users
// may write in (the sticky bit does not keep them from a name that is
// free). None for the user's own folder that only the user may write in.
std::optional<std::string> cache_folder_refusal(const std::filesystem::path& folder) {
  if (std::optional<std::string> refused = way_refusal(folder)) return refused;
  struct stat st;
  if (::stat(folder.c_str(), &st) != 0) return std::string(std::strerror(errno));
  if (st.st_uid != ::geteuid()) return "it belongs to " + other_owner_text(st.st_uid);
  // A user or group its access list lets write shows in the group's bits
  // (the list's mask); the user's private group is the user.
  if (group_or_others_may_write(st, folder))
    return fmt::format("other users may write in it (mode {:04o})", st.st_mode & 07777);
  return std::nullopt;
}

BasicResult<LineAudio, std::string> line_audio(const NarrationSettings& settings, std::string_view text) {
  // The line is named by the command as the settings hold it; the program
  // is given the voice's staged copy.
  std::string spoken = apply_pronunciations(settings.pronunciations, text);
  std::string name = tts_cache_name(*settings.command, spoken);
  const std::vector<std::string> command = speech_command(settings);
  // A cache folder whose way another user may change is not written in.
  if (!settings.cache && !usable_cache_dir()) {
    WavAudio audio = VQ_TRY(uncached_audio(command, spoken, name));
    return LineAudio{trim_quiet(audio.samples, audio.rate), audio.rate};
  }
  std::filesystem::path folder = settings.cache ? *settings.cache : default_tts_cache();
  // A cache's folders are made private to the user: they hold what the
  // user's videos say.
  if (BasicResult<Unit, std::string> made = make_folders(folder, 0700); !made.ok())
    return "could not make " + shown_name(folder) + ": " + made.error();
  // A line taken from the cache is spoken as it is: a cache that is not the
  // user's alone could make a video say another user's words. (The user's
  // own cache folder, checked above, is private all the way.)
  if (settings.cache)
    if (std::optional<std::string> refused = cache_folder_refusal(folder))
      return "could not use the cache folder " + shown_name(folder) + ": " + *refused;
  std::filesystem::path wav = folder / (name.substr(0, 16) + ".wav");
  std::optional<WavAudio> cached = VQ_TRY(read_wav(wav, wav));
  WavAudio audio;
  if (cached) {
    audio = std::move(*cached);
  } else {
    // The program writes the line in a staging folder made afresh beside its
    // cache name, so that a stale output of an earlier run is never taken
    // for this run's, and two runs that speak the same line at once each
    // write their own. The folder goes with this call, and one that a killed
    // run left goes with the next line of that name. It is reached through
    // its descriptor, as is the cache folder it is in, so that another user
    // who may write in the cache folder leads neither the program's output
    // nor the cache file elsewhere.
    BasicResult<StagingFolder, std::string> staging = make_staging_folder(wav);
    if (!staging.ok()) return "could not make " + shown_name(folder) + ": " + staging.error();
    audio = VQ_TRY(synthesise(command, spoken, wav, staging->reach() / staged_file_name(wav),
                              staging->folder_reach() / wav.filename()));
  }
  return LineAudio{trim_quiet(audio.samples, audio.rate), audio.rate};
}

}  // namespace

std::string tts_cache_name(const std::vector<std::string>& command, std::string_view spoken) {
  uint64_t h = kDigestStart;
  auto feed = [&](std::string_view bytes) {
    for (unsigned char c : bytes) h = (h ^ c) * kFnvPrime;
  };
  for (size_t i = 0; i < command.size(); ++i) {
    if (i > 0) feed("\x01");
    feed(command[i]);
  }
  feed("\x01");
  feed(spoken);
  return hex16(h) + ".wav";
}

std::filesystem::path default_tts_cache() {
  std::filesystem::path base = choose_cache_dir([](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
  });
  if (base.empty()) base = ".cache";
  return base / "velqor" / "tts-cache";
}

std::vector<int16_t> copy_pcm_samples(std::span<const uint8_t> data, uint16_t channels) {
  std::vector<int16_t> out;
  if (channels == 0) return out;
  size_t frame = size_t{channels} * 2;
  out.reserve(data.size() / frame);
  for (size_t at = 0; at + frame <= data.size(); at += frame) {
    int32_t sum = 0;
    for (uint16_t c = 0; c < channels; ++c) sum += static_cast<int16_t>(le16(data, at + 2 * c));
    out.push_back(static_cast<int16_t>(sum / channels));
  }
  return out;
}

BasicResult<WavAudio, std::string> decode_wav(std::span<const uint8_t> b) {
  const size_t L = b.size();
  if (L < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0)
    return std::string("not a WAV file");
  if (L < 20) return std::string("no fmt chunk");
  struct Fmt {
    uint16_t tag, channels, bits;
    uint32_t rate;
  };
  std::optional<Fmt> fmt;
  std::optional<std::span<const uint8_t>> data;
  size_t at = 12;
  while (at + 8 <= L) {
    uint32_t size = le32(b, at + 4);
    size_t body = at + 8;
    if (std::memcmp(b.data() + at, "fmt ", 4) == 0) {
      if (at + 24 > L) return std::string("bad fmt");
      fmt = Fmt{le16(b, body), le16(b, body + 2), le16(b, body + 14), le32(b, body + 4)};
    } else if (std::memcmp(b.data() + at, "data", 4) == 0) {
      size_t end = std::min<size_t>(L, body + size);
      data = b.subspan(body, end - body);
    }
    uint64_t next = uint64_t{body} + size + (size & 1);
    if (next > L) break;
    at = static_cast<size_t>(next);
  }
  if (!data) return std::string("no data chunk");
  if (!fmt) return std::string("no fmt chunk");
  if ((fmt->tag != 1 && fmt->tag != 0xFFFE) || fmt->channels == 0 || fmt->bits != 16)
    return fmt::format("only 16-bit PCM is read (format {}, {} bits)", fmt->tag, fmt->bits);
  // A rate of 0 would make every length a sample count in seconds, and a
  // huge one would size the narration mix: neither is audio.
  if (fmt->rate < 1 || fmt->rate > 384000) return std::string("bad fmt");
  return WavAudio{copy_pcm_samples(*data, fmt->channels), fmt->rate};
}

std::vector<int16_t> trim_quiet(const std::vector<int16_t>& samples, uint32_t rate) {
  size_t margin = rate / 20;
  auto loud = [](int16_t s) { return s < -180 || s > 180; };
  size_t first = samples.size(), last = 0;
  for (size_t i = 0; i < samples.size(); ++i)
    if (loud(samples[i])) {
      if (first == samples.size()) first = i;
      last = i;
    }
  if (first == samples.size()) return samples;
  size_t from = first > margin ? first - margin : 0;
  size_t to = std::min(last + 1 + margin, samples.size());
  return std::vector<int16_t>(samples.begin() + static_cast<std::ptrdiff_t>(from),
                              samples.begin() + static_cast<std::ptrdiff_t>(to));
}

BasicResult<JsonValue, std::string> speak_line(const NarrationSettings& settings, Recorder* rec, bool& silence_warned,
                                               std::string_view text, const std::optional<std::string>& caption,
                                               bool block) {
  std::optional<LineAudio> audio;
  if (settings.command && !settings.command->empty()) audio = VQ_TRY(line_audio(settings, text));
  if (!rec) return std::string("nothing is being recorded");

  uint64_t catch_up = rec->narration_end_frame;
  if (rec->caption && rec->frames < rec->caption->end_frame) catch_up = std::max(catch_up, rec->caption->end_frame);
  while (rec->frames < catch_up) VQ_TRY(record_frame(*rec));

  float length;
  if (audio) {
    length = static_cast<float>(audio->samples.size()) / static_cast<float>(std::max<uint32_t>(audio->rate, 1));
  } else {
    length = std::max(static_cast<float>(split_words(text).size()) / 2.5f, 0.8f);
    ++rec->unspoken;
  }
  const uint64_t F = rec->frames;
  const float P = rec->narration.pad;
  const float fps = static_cast<float>(rec->fps);
  const float total = length + P;
  rec->narration_end_frame = F + std::max<uint64_t>(saturating_u64(std::max(total, 0.0f) * fps), 1);
  uint64_t cue_end = F + std::max<uint64_t>(saturating_u64(std::max(length + std::min(P, 0.3f), 0.0f) * fps), 1);
  rec->narration_cues.push_back({F, cue_end, std::string(trim_white_space(text))});
  if (audio) rec->audio_segments.push_back({F, std::move(audio->samples), audio->rate});

  if (caption && !trim_white_space(*caption).empty()) VQ_TRY(draw_caption_card(*rec, *caption, total));
  if (block)
    while (rec->frames < rec->narration_end_frame) VQ_TRY(record_frame(*rec));

  double rounded = std::round(static_cast<double>(total) * 1000) / 1000;
  JsonValue result = JsonObject{{"seconds", std::isfinite(rounded) ? json_number_from_double(rounded) : JsonValue()},
                                {"spoken", audio.has_value()}};
  if (!audio) {
    std::string reason = settings.unavailable ? *settings.unavailable : "no text-to-speech program";
    result.object_mut()->push_back(
        {"note", reason + ": the video stays silent here; the text goes into the subtitles and the narration script"});
    if (!silence_warned) {
      print_message_line(stderr, "narration: " + reason + "; the video is made silent, with subtitles and a narration script");
      silence_warned = true;
    }
  }
  return result;
}

}  // namespace vq
