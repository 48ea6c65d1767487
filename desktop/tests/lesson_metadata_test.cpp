/*
 * Checks the metadata made for publishing one lesson, from the upload description text up to the
 * JSON file written in the lesson folder. The folder tests parse a course, a lesson and a
 * recording from short JSON texts and hand them to the builder as pointers inside LessonFacts, so
 * those locals have to outlive the facts. What the builder reports about files depends on what
 * lies in the temporary folder under the lesson's base name, which is why the files are written
 * before the metadata is asked for.
 */
#include "course/metadata.h"

#include <gtest/gtest.h>

#include "support/record_support.h"

namespace vq {
namespace lesson_metadata_test {

using testing::TempFolder;

// Takes the value without asking whether the parse succeeded, so the texts passed in have to be
// valid JSON.
JsonValue parse(const std::string& text) { return json_parse(text).value; }

TEST(LessonMetadata, UploadDescription) {
  // An empty description still leaves the blank line before the chapters, and the footer loses its
  // outer spaces.
  EXPECT_EQ(upload_description("", "0:00 A\n0:20 B\n0:40 C\n", true, " Made with VELQOR "),
            "\n\nChapters\n0:00 A\n0:20 B\n0:40 C\n\nMade with VELQOR");
  // With the flag off, the chapter text is dropped although it is given.
  EXPECT_EQ(upload_description("", "0:00 A\n", false, " Made with VELQOR "), "\n\nMade with VELQOR");
  // The flag alone adds no heading when there is no chapter text, and a footer of spaces adds no
  // blank line, so just the trimmed description is left.
  EXPECT_EQ(upload_description("  About it. ", "", true, "   "), "About it.");
}

TEST(LessonMetadata, FromTheRecordingAndTheFolder) {
  TempFolder dir;
  testing::write_text(dir.path() / "intro.mp4", "v");
  testing::write_text(dir.path() / "intro.chapters.txt", "0:00 A\n0:20 B\n0:40 C\n");
  // Five bytes, which come back below as the thumbnail size.
  testing::write_text(dir.path() / "intro.thumbnail.png", "12345");
  // The category is a number here, and the metadata below still gives the text 27: the 22 is not
  // taken over.
  JsonValue course = parse(R"({"course": "ODEs", "tags": ["maths"], "category_id": 22, "footer": "Bye"})");
  JsonValue lesson = parse(R"({"id": "Intro", "description": " Why ODEs "})");
  JsonValue recording = parse(
      R"({"frames": 120, "fps": 2, "seconds": 60.0, "width": 1320, "height": 860, "digest": "00ff",
          "chapters": {"list": [{"seconds": 0.0, "time": "0:00", "title": "A"}], "youtube_ok": true, "problems": []}})");
  // The members are filled by position, so a new member of LessonFacts shifts the meaning of this
  // list.
  LessonFacts facts{&course, &lesson, 2, 7, "intro", "Intro", dir.path(), &recording, 60, 12.25, {}, {}};
  JsonValue m = lesson_metadata(facts);
  std::vector<std::string> keys;
  for (const JsonMember& member : m.members()) keys.push_back(member.name);
  // Comparing vectors fixes the order of the members too, not just their presence.
  EXPECT_EQ(keys, (std::vector<std::string>{"course", "lesson", "of", "id", "title", "description", "summary", "tags",
                                            "language", "category_id", "privacy", "made_for_kids", "duration_seconds",
                                            "files", "thumbnail_bytes", "chapters", "chapters_youtube_ok",
                                            "chapter_problems", "narration", "audio", "video", "render_seconds",
                                            "made_with"}));
  // The chapters come from the three lines of the chapters file, not from the recording's list,
  // which has one entry.
  EXPECT_EQ(m.find("description")->as_string(), "Why ODEs\n\nChapters\n0:00 A\n0:20 B\n0:40 C\n\nBye");
  // The summary keeps the outer spaces that the description loses.
  EXPECT_EQ(m.find("summary")->as_string(), " Why ODEs ");
  // The lesson has no tags of its own, so the course's list is used.
  EXPECT_EQ(json_write(*m.find("tags")).text, "[\"maths\"]");
  EXPECT_EQ(m.find("category_id")->as_string(), "27");
  EXPECT_EQ(m.find("language")->as_string(), "en");
  EXPECT_EQ(m.find("thumbnail_bytes")->number_text(), "5");
  // 12.25 is exact in binary and lies halfway between two tenths; it has to go up to 12.3.
  EXPECT_EQ(m.find("render_seconds")->number_text(), "12.3");
  EXPECT_EQ(m.find("made_with")->as_string(), "VELQOR Differential Equations 1.5.0");
  // A part the recording lacks keeps its member, with null as the value.
  EXPECT_TRUE(m.find("narration")->is_null());
  EXPECT_TRUE(m.find("audio")->is_null());
  EXPECT_EQ(json_write(*m.find("files")).text,
            "{\"video\":\"intro.mp4\",\"subtitles_srt\":null,\"subtitles_vtt\":null,\"chapters\":\"intro.chapters."
            "txt\",\"narration_script\":null,\"thumbnail\":\"intro.thumbnail.png\",\"contact_sheet\":null,"
            "\"script\":null,\"log\":null}");
  EXPECT_EQ(json_write(*m.find("video")).text,
            "{\"width\":1320,\"height\":860,\"fps\":2,\"frames\":120,\"digest\":\"00ff\"}");
  BasicResult<std::filesystem::path, std::string> written = write_lesson_metadata(facts);
  ASSERT_TRUE(written.ok());
  std::string text = testing::read_text(*written);
  // The file is indented by two spaces, unlike the compact text json_write gives above.
  EXPECT_EQ(text.substr(0, 19), "{\n  \"course\": \"ODEs");
  EXPECT_EQ(text.back(), '\n');
}

// The recording names its narration script by its path where it was made;
// the metadata names it by its name in the lesson folder, as it names every
// other file, and copies the rest as it stands.
TEST(LessonMetadata, TheNarrationScriptIsNamedInTheLessonFolder) {
  TempFolder dir;
  JsonValue course = parse("{}");
  JsonValue lesson = parse(R"({"id": "intro"})");
  JsonValue recording = parse(R"({"frames": 3, "narration": {"texts": 2, "script": ")" + (dir.path() / "intro.narration.txt").string() +
                              R"(", "spoken": 0, "voice": null}})");
  LessonFacts facts{&course, &lesson, 1, 1, "intro", "intro", dir.path(), &recording, 0, 1, {}, {}};
  // The script file is never created here, so its name has to come from the path itself and not
  // from a look into the folder.
  EXPECT_EQ(json_write(*lesson_metadata(facts).find("narration")).text,
            R"({"texts":2,"script":"intro.narration.txt","spoken":0,"voice":null})");
}

TEST(LessonMetadata, Defaults) {
  TempFolder dir;
  JsonValue course = parse(R"({"tags": ["course"]})");
  // An empty list counts as given: it replaces the course's tags instead of falling back to them.
  JsonValue lesson = parse(R"({"id": "x", "tags": []})");
  JsonValue recording = parse(R"({"frames": 3})");
  LessonFacts facts{&course, &lesson, 1, 1, "x", "x", dir.path(), &recording, 0, 12.24, {}, {}};
  JsonValue m = lesson_metadata(facts);
  EXPECT_EQ(json_write(*m.find("tags")).text, "[]");
  EXPECT_EQ(json_write(*m.find("video")).text,
            "{\"width\":null,\"height\":null,\"fps\":null,\"frames\":3,\"digest\":null}");
  // 12.24 lies below the halfway point, so it goes down to 12.2.
  EXPECT_EQ(m.find("render_seconds")->number_text(), "12.2");
  // A missing thumbnail counts as 0 bytes, not as null.
  EXPECT_EQ(m.find("thumbnail_bytes")->number_text(), "0");
  EXPECT_FALSE(m.find("chapters_youtube_ok")->as_bool());
  EXPECT_EQ(json_write(*m.find("chapters")).text, "[]");
  EXPECT_EQ(m.find("description")->as_string(), "");
  LessonFacts unwritable = facts;
  // This folder is never created, so opening the file fails and the error has to carry the full
  // path and the system's reason.
  unwritable.folder = dir.path() / "gone";
  EXPECT_EQ(write_lesson_metadata(unwritable).error(),
            "could not write " + (dir.path() / "gone" / "x.metadata.json").string() + ": No such file or directory");
}

}  // namespace lesson_metadata_test
}  // namespace vq
