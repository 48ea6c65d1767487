/*
 * Turns the timed texts and chapter marks of a finished recording into text files beside its video
 * and describes them in a JSON result. write_recording_outputs drives the work: frames become
 * seconds, each text is cut into cues by split_timed_text, and each cue is formatted once for
 * SubRip and once for WebVTT; chapters and the narration script follow. An entry enters the result
 * only after its files are written. The first failed write ends the run, and the files and entries
 * made before it stay.
 */
#include "record/side_files.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "base/saturate.h"
#include "base/unicode.h"
#include "narrate/narration_settings.h"
#include "record/svg.h"
#include "shell/files.h"
#include "shell/text.h"

namespace vq {
namespace {

// two_line_cue leaves texts of up to 42 characters on one line, so a cue at this limit breaks into
// two lines of about 42.
constexpr size_t kCueChars = 84;

size_t chars(std::string_view text) { return utf8_count(text); }

// Line breaks and runs of white space become single spaces. A cue text built from this holds no
// blank line, which would end the cue early in both subtitle formats.
std::string join_words(std::string_view text) {
  std::string out;
  for (std::string_view w : split_words(text)) {
    if (!out.empty()) out += ' ';
    out += w;
  }
  return out;
}

// WebVTT reads "<" as the start of a tag and "&" as an entity; SubRip
// players show the text as it is.
std::string vtt_escape(std::string_view text) {
  std::string out;
  // Going byte by byte is enough, because the bytes of a multi-byte UTF-8 character never equal
  // these ASCII marks. Each source character is looked at once, so the "&" of an added entity is
  // not escaped again.
  for (char c : text) {
    if (c == '&')
      out += "&amp;";
    else if (c == '<')
      out += "&lt;";
    else if (c == '>')
      out += "&gt;";
    else
      out += c;
  }
  return out;
}

// The digits are kept as text, so a count above 2^53 is not rounded by passing through a double.
JsonValue number_u64(uint64_t v) {
  return JsonValue(JsonNumber{std::to_string(v)});
}

std::string could_not_write(const std::filesystem::path& path, const std::string& error) {
  return "could not write " + shown_name(path) + ": " + error;
}

struct ChapterEntry {
  double start;
  std::string title;
};

}  // namespace

std::filesystem::path side_file_path(const std::filesystem::path& video, std::string_view extension) {
  // Only the last extension goes: "talk.v2.mp4" with "srt" gives "talk.v2.srt".
  std::string stem = video.has_filename() ? video.stem().string() : "video";
  std::string name = stem + "." + std::string(extension);
  if (!video.has_filename()) return video / name;
  std::filesystem::path out = video;
  out.replace_filename(name);
  return out;
}

std::vector<std::string> split_after_marks(std::string_view text, std::u32string_view marks) {
  std::vector<std::string> pieces;
  auto add = [&](std::string_view piece) {
    std::string_view t = trim_white_space(piece);
    if (!t.empty()) pieces.emplace_back(t);
  };
  size_t piece_start = 0, pos = 0;
  while (pos < text.size()) {
    std::optional<Utf8Scalar> s = utf8_decode(text, pos);
    // A byte that does not decode is stepped over alone and stays in its piece; it can never count
    // as a mark.
    size_t len = s ? s->len : 1;
    size_t next = pos + len;
    if (s && marks.find(s->cp) != std::u32string_view::npos) {
      // A mark inside a token does not cut: "Wait 3.5 s. Go" splits after "s." but not after "3.",
      // since a digit follows that one. A mark at the very end cuts too, which leaves no tail for
      // the last add.
      bool cut = next >= text.size();
      if (!cut) {
        std::optional<Utf8Scalar> after = utf8_decode(text, next);
        cut = after && uchar_is_white_space(after->cp);
      }
      if (cut) {
        add(text.substr(piece_start, next - piece_start));
        piece_start = next;
      }
    }
    pos = next;
  }
  if (piece_start < text.size()) add(text.substr(piece_start));
  return pieces;
}

std::string two_line_cue(std::string_view text) {
  std::vector<char32_t> cps = utf8_scalars(text);
  if (cps.size() < 43 || text.find(' ') == std::string_view::npos) return std::string(text);
  size_t half = cps.size() / 2;
  size_t best = 0;
  size_t best_distance = std::numeric_limits<size_t>::max();
  for (size_t i = 0; i < cps.size(); ++i) {
    if (cps[i] != U' ') continue;
    size_t distance = i > half ? i - half : half - i;
    // The strict comparison keeps the earlier of two equally near spaces: with 50 characters and
    // spaces at 20 and 30, both are 5 from the middle and the break falls at 20.
    if (distance < best_distance) {
      best_distance = distance;
      best = i;
    }
  }
  // The search counts characters but substr counts bytes, so the index is converted first. The
  // line break takes the place of the space, which is one byte long, hence at + 1.
  size_t at = utf8_byte_offset(text, best);
  return std::string(text.substr(0, at)) + "\n" + std::string(text.substr(at + 1));
}

std::string cue_time_text(double seconds, char separator) {
  // Rounding to whole milliseconds comes before the split into fields, so a carry reaches all of
  // them: 59.9996 s becomes 60000 ms and prints as 00:01:00,000 rather than with 1000 in the last
  // field.
  uint64_t ms = saturating_trunc_u64(std::round(std::max(seconds, 0.0) * 1000));
  return fmt::format("{:02}:{:02}:{:02}{}{:03}", ms / 3600000, (ms / 60000) % 60, (ms / 1000) % 60, separator,
                     ms % 1000);
}

std::string clock_time_text(double seconds) {
  // Seconds are cut, not rounded, so a shown time is never later than the real one: 3599.9 gives
  // "59:59", and 3600 gives "1:00:00".
  uint64_t s = saturating_trunc_u64(std::floor(std::max(seconds, 0.0)));
  if (s < 3600) return fmt::format("{}:{:02}", s / 60, s % 60);
  return fmt::format("{}:{:02}:{:02}", s / 3600, (s / 60) % 60, s % 60);
}

// Works in three steps: cut the text into units that fit, join neighbouring units again while they
// fit, then share out the time. A text that already fits keeps its whole span as one cue.
std::vector<SubtitleCue> split_timed_text(std::string_view text, double start, double end) {
  std::string normal = join_words(text);
  if (chars(normal) <= kCueChars) return {{start, end, normal}};
  std::vector<std::string> units;
  for (const std::string& sentence : split_after_marks(normal, U".!?")) {
    if (chars(sentence) <= kCueChars) {
      units.push_back(sentence);
      continue;
    }
    // Clauses are tried only for a sentence that is too long, and single words only for a clause
    // that is too long, so cuts fall at the strongest break available. Words are not cut: one
    // longer than the limit becomes a unit of its own.
    for (const std::string& clause : split_after_marks(sentence, U",;:")) {
      if (chars(clause) <= kCueChars) {
        units.push_back(clause);
        continue;
      }
      std::string line;
      for (std::string_view word : split_words(clause)) {
        if (line.empty()) {
          line = word;
        } else if (chars(line) + chars(word) + 1 <= kCueChars) {
          line += ' ';
          line += word;
        } else {
          units.push_back(std::move(line));
          line = word;
        }
      }
      if (!line.empty()) units.push_back(std::move(line));
    }
  }
  std::vector<std::string> chunks;
  for (std::string& unit : units) {
    // The extra 1 is the joining space. Units of 30, 40 and 20 characters give chunks of 71 and
    // 20, because 71 + 20 + 1 is over 84.
    if (!chunks.empty() && chars(chunks.back()) + chars(unit) + 1 <= kCueChars) {
      chunks.back() += ' ';
      chunks.back() += unit;
    } else {
      chunks.push_back(std::move(unit));
    }
  }
  size_t total = 0;
  for (const std::string& c : chunks) total += chars(c);
  double s = total == 0 ? 1.0 : static_cast<double>(total);
  std::vector<SubtitleCue> cues;
  double at = start;
  size_t running = 0;
  for (size_t k = 0; k < chunks.size(); ++k) {
    running += chars(chunks[k]);
    // Each end comes from the running count rather than from adding up durations, so rounding
    // errors do not pile up. Chunks of 71 and 20 characters over 0 to 9.1 s meet at 7.1 s. The
    // last cue takes `end` itself, and each cue starts where the one before it stopped.
    double until = k + 1 == chunks.size() ? end : start + static_cast<double>(running) * (end - start) / s;
    cues.push_back({at, until, chunks[k]});
    at = until;
  }
  return cues;
}

void set_member(JsonValue& object, std::string_view name, JsonValue value) {
  JsonObject* members = object.object_mut();
  // A value that is not an object is left as it is, without an error.
  if (!members) return;
  for (JsonMember& m : *members)
    if (m.name == name) {
      m.value = std::move(value);
      return;
    }
  members->push_back({std::string(name), std::move(value)});
}

JsonValue rounded_number(double x, int decimals) {
  double scale = std::pow(10.0, decimals);
  double r = std::round(x * scale) / scale;
  // The test comes after scaling, so a finite x that overflows when multiplied also becomes null.
  // An ordinary value such as 12.3456 with 3 decimals passes through 12346 and gives 12.346.
  if (!std::isfinite(r)) return JsonValue();
  return json_number_from_double(r);
}

BasicResult<Unit, std::string> write_recording_outputs(const Recorder& rec, RecordingFiles& files,
                                                       JsonValue& result) {
  const std::filesystem::path& video = files.video;
  // Written beside the staged name, reported by the name it will have.
  auto write = [&](std::string_view extension, const std::string& text) -> BasicResult<Unit, std::string> {
    std::filesystem::path path = side_file_path(files.staged, extension);
    if (auto w = write_new_file(path, text); !w.ok()) return could_not_write(path, w.error());
    files.written.emplace_back(extension);
    return Unit{};
  };
  // A rate of 0 is read as 1, which keeps the division below defined; at 30 frames a second, frame
  // 90 is 3.0 s.
  const double fps = rec.fps == 0 ? 1.0 : static_cast<double>(rec.fps);
  auto seconds = [&](uint64_t frame) { return static_cast<double>(frame) / fps; };

  // Subtitles.
  bool from_narration = !rec.narration_cues.empty();
  // One source is used whole: as soon as there are narration cues, the captions are left out, not
  // mixed in.
  const std::vector<TimedCue>& source = from_narration ? rec.narration_cues : rec.caption_cues;
  std::vector<SubtitleCue> cues;
  size_t timed_texts = 0;
  for (const TimedCue& cue : source) {
    if (cue.text.empty()) continue;
    ++timed_texts;
    for (SubtitleCue& c : split_timed_text(cue.text, seconds(cue.start_frame), seconds(cue.end_frame)))
      cues.push_back(std::move(c));
  }
  if (timed_texts > 0) {
    std::string srt, vtt = "WEBVTT\n\n";
    for (size_t i = 0; i < cues.size(); ++i) {
      // Lines are broken before escaping, so the middle is found among the characters a viewer
      // sees and an entity such as "&amp;" does not shift it.
      std::string text = two_line_cue(cues[i].text);
      srt += fmt::format("{}\n{} --> {}\n{}\n\n", i + 1, cue_time_text(cues[i].start, ','),
                         cue_time_text(cues[i].end, ','), text);
      vtt += fmt::format("{} --> {}\n{}\n\n", cue_time_text(cues[i].start, '.'), cue_time_text(cues[i].end, '.'),
                         vtt_escape(text));
    }
    std::filesystem::path srt_path = side_file_path(video, "srt");
    std::filesystem::path vtt_path = side_file_path(video, "vtt");
    VQ_TRY(write("srt", srt));
    VQ_TRY(write("vtt", vtt));
    // Both files must exist by now, as one entry names them both. "cues" counts the non-empty
    // source texts: a text that was split into three subtitles adds 1.
    set_member(result, "subtitles",
               JsonObject{{"srt", shown_name(srt_path)},
                          {"vtt", shown_name(vtt_path)},
                          {"cues", number_u64(timed_texts)},
                          {"from", from_narration ? "narration" : "captions"}});
  }

  // Chapters.
  if (!rec.chapters.empty()) {
    std::vector<ChapterEntry> entries;
    for (const ChapterMark& mark : rec.chapters) entries.push_back({seconds(mark.frame), mark.title});
    std::string list_text;
    JsonArray list;
    for (const ChapterEntry& e : entries) {
      list_text += clock_time_text(e.start) + " " + e.title + "\n";
      list.push_back(JsonObject{
          {"seconds", rounded_number(e.start, 3)}, {"time", clock_time_text(e.start)}, {"title", e.title}});
    }
    // The checks only report. The chapter file is written whatever they find, and the findings go
    // into the result.
    JsonArray problems;
    if (std::floor(entries.front().start) > 0)
      problems.push_back("the first chapter starts at " + clock_time_text(entries.front().start) + ", not 0:00");
    if (entries.size() < 3)
      problems.push_back(fmt::format("{} chapters; YouTube shows chapters from three", entries.size()));
    for (size_t i = 0; i < entries.size(); ++i) {
      double end = i + 1 < entries.size() ? entries[i + 1].start : seconds(rec.frames);
      // Compares whole seconds, as the list shows them: a chapter from 5.9 to 15.1 s counts as 10
      // and passes, though it lasts 9.2 s. The last chapter runs to the end of the recording.
      if (std::floor(end) - std::floor(entries[i].start) < 10)
        problems.push_back("\"" + entries[i].title + "\" is shorter than 10 s");
    }
    std::filesystem::path path = side_file_path(video, "chapters.txt");
    VQ_TRY(write("chapters.txt", list_text));
    // Must be read before `problems` is moved into the result below.
    bool ok = problems.empty();
    set_member(result, "chapters",
               JsonObject{{"file", shown_name(path)},
                          {"list", std::move(list)},
                          {"youtube_ok", ok},
                          {"problems", std::move(problems)}});
  }

  // Narration script.
  if (!rec.narration_cues.empty()) {
    std::string script;
    for (const TimedCue& cue : rec.narration_cues) {
      script += "[" + clock_time_text(seconds(cue.start_frame)) + " - " + clock_time_text(seconds(cue.end_frame)) +
                "] " + cue.text + "\n";
      std::string spoken = apply_pronunciations(rec.narration.pronunciations, cue.text);
      // The spoken form gets a line only where the pronunciations changed the text.
      if (spoken != cue.text) script += "    spoken: " + spoken + "\n";
    }
    std::filesystem::path path = side_file_path(video, "narration.txt");
    VQ_TRY(write("narration.txt", script));
    JsonValue narration = JsonObject{
        {"texts", number_u64(rec.narration_cues.size())},
        {"script", shown_name(path)},
        {"spoken", number_u64(rec.audio_segments.size())},
        {"voice", rec.audio_segments.empty() ? JsonValue() : JsonValue(rec.narration.voice_name)}};
    // Texts can go unspoken without failing the recording; the note then gives the reason and the
    // count, and the script and subtitles still hold these texts.
    if (rec.unspoken != 0) {
      std::string reason = rec.narration.unavailable ? *rec.narration.unavailable : "no text-to-speech program";
      set_member(narration, "note",
                 fmt::format("{}: {} of {} texts were not spoken (their time is estimated from the words); the "
                             "subtitles and the narration script are written",
                             reason, rec.unspoken, rec.narration_cues.size()));
    }
    set_member(result, "narration", std::move(narration));
  }
  return Unit{};
}

}  // namespace vq
