#include "shell/launch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <regex>
#include <set>

#include "support/process.h"

namespace vq {
namespace launch_test {

using Args = std::vector<std::string>;

// A loader that never touches the disk: every script has the given scale
// and one step.
ScriptLoader script_with_scale(std::optional<float> scale) {
  return [scale](const std::string&) -> BasicResult<Script, std::string> {
    Script s;
    s.scale = scale;
    s.steps.push_back(ScriptStep{act::Home{}, std::nullopt, true});
    return s;
  };
}

LaunchOptions window_options(const LaunchMode& mode) {
  const auto* w = std::get_if<launch::OpenWindow>(&mode);
  EXPECT_NE(w, nullptr);
  return w ? w->options : LaunchOptions{};
}

const RunPlan* run_plan(const LaunchOptions& o) {
  return o.plan ? std::get_if<RunPlan>(&*o.plan) : nullptr;
}

TEST(Launch, ConsoleModesInTheirOrder) {
  EXPECT_TRUE(std::holds_alternative<launch::PrintVersion>(parse_launch({"-V", "--help"})));
  EXPECT_TRUE(std::holds_alternative<launch::PrintVersion>(parse_launch({"--help", "--version"})));
  EXPECT_TRUE(std::holds_alternative<launch::PrintUsage>(parse_launch({"--help", "--selftest"})));
  EXPECT_TRUE(std::holds_alternative<launch::PrintUsage>(parse_launch({"-h"})));
  EXPECT_TRUE(std::holds_alternative<launch::RunSelftest>(parse_launch({"--course", "c", "--selftest"})));
  // Options are compared whole and case-sensitively: these name none.
  EXPECT_EQ(std::get<launch::Fail>(parse_launch({"--Version", "-v", "--help=1"})).message,
            "unknown option --Version (the nearest is --version; --help lists them all)\n");
  // Version and usage still win over what the command line does not take.
  EXPECT_TRUE(std::holds_alternative<launch::PrintUsage>(parse_launch({"--frobnicate", "-h"})));
}

TEST(Launch, CourseNeedsAFile) {
  auto course = std::get<launch::RunCourse>(parse_launch({"--course", "c", "--only", "a", "--only", "b"}));
  EXPECT_EQ(course.file, "c");
  EXPECT_EQ(course.out, "course");
  EXPECT_EQ(course.only, (Args{"a", "b"}));
  EXPECT_FALSE(course.headless);
  course = std::get<launch::RunCourse>(parse_launch({"--headless", "--course", "x.json", "--out", "o"}));
  EXPECT_EQ(course.out, "o");
  EXPECT_TRUE(course.only.empty());
  EXPECT_TRUE(course.headless);
  EXPECT_TRUE(course.out_given);
  EXPECT_FALSE(std::get<launch::RunCourse>(parse_launch({"--course", "c"})).out_given);
  // A course flag with nothing after it runs nothing else in its place.
  EXPECT_EQ(std::get<launch::Fail>(parse_launch({"--screenshot", "s.png", "--course"})).message,
            "--course needs a value: --course course.json\n");
}

TEST(Launch, OptionValueTakesTheNextArgumentWhateverItIs) {
  EXPECT_EQ(option_value({"--open", "--ask", "x"}, "--open"), "--ask");
  EXPECT_EQ(option_value({"--open", "a", "--open", "b"}, "--open"), "a");
  EXPECT_EQ(option_value({"--open"}, "--open"), std::nullopt);
}

TEST(Launch, WindowSizeScaleAndEnlarge) {
  struct ScaleCase { const char* text; std::optional<float> scale; };  // none: refused
  const ScaleCase scales[] = {{"4", 4.f}, {"4.01", std::nullopt}, {"x", std::nullopt}, {"0.5", 0.5f},
                              {"0.49", std::nullopt}, {" 2", 2.f}, {"1 ", 1.f}, {"+1.5", 1.5f}, {"nan", std::nullopt}};
  for (const ScaleCase& c : scales) {
    LaunchMode mode = parse_launch({"--scale", c.text});
    if (c.scale) {
      EXPECT_EQ(window_options(mode).scale, c.scale) << c.text;
    } else {
      ASSERT_TRUE(std::holds_alternative<launch::Fail>(mode)) << c.text;
      EXPECT_EQ(std::get<launch::Fail>(mode).message,
                "--scale \"" + std::string(c.text) +
                    "\": a number from 0.5 to 4 (1.5 draws the interface half as large again)\n");
    }
  }
  EXPECT_EQ(parse_enlarge("+3"), 3u);
  EXPECT_EQ(parse_enlarge("18446744073709551615"), UINT64_MAX);
  for (const char* bad : {"", "-1", "18446744073709551616", "2.0", " 2", "+"}) EXPECT_EQ(parse_enlarge(bad), std::nullopt) << bad;
}

TEST(Launch, RecordingFramesPerSecond) {
  struct Case { Args args; uint32_t fps; };
  const Case cases[] = {{{"--fps", "0"}, 30}, {{"--fps", "121"}, 30}, {{"--fps", "-5"}, 30},
                        {{"--fps", "+60"}, 60}, {{"--fps", "120"}, 120}, {{}, 30}, {{"--fps"}, 30}};
  for (const Case& c : cases) {
    RecordOptions r = parse_record_options(c.args, "v.mp4");
    EXPECT_EQ(r.fps, c.fps) << (c.args.empty() ? "" : c.args.back());
    EXPECT_EQ(r.file, "v.mp4");
    EXPECT_FLOAT_EQ(r.hold, 1.2f);
    EXPECT_TRUE(r.pointer);
    EXPECT_FALSE(r.frames);
  }
  EXPECT_TRUE(parse_record_options({"--frames"}, "v.mp4").frames);
}

TEST(Launch, PlansInTheirOrder) {
  // A script wins over control, control over --do.
  const LaunchOptions& script = window_options(parse_launch({"--script", "a", "--control"}, script_with_scale(2.f)));
  ASSERT_NE(run_plan(script), nullptr);
  EXPECT_TRUE(run_plan(script)->run_flag);
  const LaunchOptions& control = window_options(parse_launch({"--control", "--do", "x", "--out", "d"}));
  ASSERT_TRUE(control.plan.has_value());
  ASSERT_TRUE(std::holds_alternative<ControlPlan>(*control.plan));
  EXPECT_EQ(std::get<ControlPlan>(*control.plan).out, "d");

  // --plan only plans: one intent step that does not run, no recording.
  const LaunchOptions& planned =
      window_options(parse_launch({"--do", "x", "--plan", "--screenshot", "s.png", "--record", "v.mp4"}));
  ASSERT_NE(run_plan(planned), nullptr);
  const Script& steps = run_plan(planned)->script;
  ASSERT_EQ(steps.steps.size(), 1u);
  const auto& intent = std::get<act::Intent>(steps.steps[0].action);
  EXPECT_EQ(intent.text, "x");
  EXPECT_FALSE(intent.run);
  EXPECT_FALSE(steps.record.has_value());
  EXPECT_TRUE(run_plan(planned)->run_flag);

  const LaunchOptions& done = window_options(parse_launch({"--do", "open it", "--screenshot", "s.png", "--record", "v.mp4"}));
  const Script& run = run_plan(done)->script;
  ASSERT_EQ(run.steps.size(), 2u);
  EXPECT_EQ(format_action(run.steps[0].action), "do open it");
  EXPECT_EQ(format_action(run.steps[1].action), "screenshot s.png");
  EXPECT_EQ(run.steps[1].hold, 0.0f);
  EXPECT_TRUE(run.steps[1].wait);
  ASSERT_TRUE(run.record.has_value());
  EXPECT_EQ(run.record->file, "v.mp4");

  // The screenshot plan writes under "." whatever --out says.
  const LaunchOptions& shot = window_options(parse_launch({"--screenshot", "s.png", "--out", "d"}));
  ASSERT_NE(run_plan(shot), nullptr);
  EXPECT_EQ(run_plan(shot)->out, ".");
  EXPECT_FALSE(run_plan(shot)->run_flag);
  ASSERT_EQ(run_plan(shot)->script.steps.size(), 1u);
  EXPECT_EQ(format_action(run_plan(shot)->script.steps[0].action), "screenshot s.png");

  EXPECT_FALSE(window_options(parse_launch({"--headless", "--open", "differential_equations"})).plan.has_value());
}

// The window's size and theme on the command line are read as a script's:
// what the window would not take ends the run before it opens, with the
// script's sentence after the option's name.
TEST(Launch, SizeAndThemeAreReadAsInAScript) {
  struct Case {
    Args args;
    std::optional<std::pair<float, float>> size;  // none: the run fails
    const char* failure;
  };
  const Case cases[] = {
      {{"--size", "1600X1000"}, std::pair{1600.f, 1000.f}, ""},
      {{"--size", " 1600 x 1000 "}, std::pair{1600.f, 1000.f}, ""},
      {{"--size", "800.5x600"}, std::pair{800.5f, 600.f}, ""},
      {{"--size", "+640x480"}, std::pair{640.f, 480.f}, ""},
      {{"--size", "7680x4320", "--control"}, std::pair{7680.f, 4320.f}, ""},
      {{"--size", "0x0"}, std::nullopt, "--size 0x0: the window is between 640x480 and 7680x4320\n"},
      {{"--size", "-5x100"}, std::nullopt, "--size -5x100: the window is between 640x480 and 7680x4320\n"},
      {{"--size", "320x200"}, std::nullopt, "--size 320x200: the window is between 640x480 and 7680x4320\n"},
      {{"--size", "8e3x600", "--do", "home"}, std::nullopt,
       "--size 8000x600: the window is between 640x480 and 7680x4320\n"},
      {{"--size", "100000x100000"}, std::nullopt,
       "--size 100000x100000: the window is between 640x480 and 7680x4320\n"},
      {{"--size", "1600"}, std::nullopt, "--size \"1600\": write the size as WIDTHxHEIGHT, e.g. 1600x1000\n"},
      {{"--size", "1600x1000x2"}, std::nullopt,
       "--size \"1600x1000x2\": write the size as WIDTHxHEIGHT, e.g. 1600x1000\n"},
      {{"--size", "NaNx100"}, std::nullopt, "--size NaNx100: the window is between 640x480 and 7680x4320\n"},
      {{"--theme", "purple"}, std::nullopt, "--theme \"purple\": use dark, light or toggle\n"},
      {{"--theme", "dark", "--size", "0x0"}, std::nullopt, "--size 0x0: the window is between 640x480 and 7680x4320\n"},
  };
  for (const Case& c : cases) {
    LaunchMode mode = parse_launch(c.args);
    if (c.size) {
      ASSERT_TRUE(std::holds_alternative<launch::OpenWindow>(mode)) << c.args[1];
      EXPECT_EQ(window_options(mode).size, (WindowSize{c.size->first, c.size->second})) << c.args[1];
    } else {
      ASSERT_TRUE(std::holds_alternative<launch::Fail>(mode)) << c.args[1];
      EXPECT_EQ(std::get<launch::Fail>(mode).code, 2) << c.args[1];
      EXPECT_EQ(std::get<launch::Fail>(mode).message, c.failure) << c.args[1];
    }
  }
  for (const char* theme : {"dark", "light", "Dark", "toggle"})
    EXPECT_EQ(window_options(parse_launch({"--theme", theme})).theme, theme);
  // An option with nothing after it is refused, with the value it wants.
  EXPECT_EQ(std::get<launch::Fail>(parse_launch({"--size"})).message, "--size needs a value: --size WxH\n");
  EXPECT_EQ(std::get<launch::Fail>(parse_launch({"--theme"})).message, "--theme needs a value: --theme dark|light\n");
  // A size the command line gives wins over the script's, which fills in a
  // missing one.
  auto loader = [](const std::string&) -> BasicResult<Script, std::string> {
    Script s;
    s.size = WindowSize{1000, 700};
    return s;
  };
  EXPECT_EQ(window_options(parse_launch({"--script", "s"}, loader)).size, (WindowSize{1000, 700}));
  EXPECT_EQ(window_options(parse_launch({"--script", "s", "--size", "800x600"}, loader)).size, (WindowSize{800, 600}));
  EXPECT_TRUE(std::holds_alternative<launch::Fail>(parse_launch({"--script", "s", "--size", "9000x9000"}, loader)));
}

TEST(Launch, ScriptOptionsFillOnlyWhatTheCommandLineLeaves) {
  // An out-of-range --scale is refused, not left for the script's 2.
  EXPECT_TRUE(std::holds_alternative<launch::Fail>(
      parse_launch({"--script", "s.json", "--scale", "9"}, script_with_scale(2.f))));
  EXPECT_EQ(window_options(parse_launch({"--script", "s.json", "--scale", "3"}, script_with_scale(2.f))).scale, 3.f);
  EXPECT_EQ(window_options(parse_launch({"--script", "s.json"}, script_with_scale(9.f))).scale, std::nullopt);
  LaunchOptions options = window_options(parse_launch({"--script", "s.json", "--out", "o"}, script_with_scale({})));
  const RunPlan* plan = run_plan(options);
  ASSERT_NE(plan, nullptr);
  ASSERT_TRUE(plan->script.narration.cache.has_value());
  EXPECT_EQ(*plan->script.narration.cache, std::filesystem::path("o") / "tts-cache");
}

TEST(Launch, ScriptRecordingMergesWithTheCommandLine) {
  auto loader = [](const std::string&) -> BasicResult<Script, std::string> {
    Script s;
    s.record = RecordOptions{"script.mp4", 24, 2.5f, false, true};
    return s;
  };
  auto record_of = [&](const Args& args) {
    LaunchOptions options = window_options(parse_launch(args, loader));
    return *run_plan(options)->script.record;
  };
  RecordOptions kept = record_of({"--script", "s", "--fps", "60", "--frames"});
  EXPECT_EQ(kept.file, "script.mp4");  // --fps and --frames alone change nothing
  EXPECT_EQ(kept.fps, 24u);
  RecordOptions merged = record_of({"--script", "s", "--record", "cli.mp4", "--fps", "60fps"});
  EXPECT_EQ(merged.file, "cli.mp4");
  EXPECT_EQ(merged.fps, 60u);  // read as a script reads it
  EXPECT_TRUE(merged.frames);  // not given: the script's
  EXPECT_FLOAT_EQ(merged.hold, 2.5f);
  EXPECT_FALSE(merged.pointer);
  RecordOptions own_fps = record_of({"--script", "s", "--record", "cli.mp4"});
  EXPECT_EQ(own_fps.fps, 24u);
}

TEST(Launch, ScriptFailuresExitWithTwo) {
  testing::TempFolder dir;
  const std::string missing = (dir.path() / "missing.json").string();
  auto fail = std::get<launch::Fail>(parse_launch({"--script", missing}));
  EXPECT_EQ(fail.code, 2);
  EXPECT_EQ(fail.message, "could not read the script " + missing + ": No such file or directory\n");
  auto bad = std::get<launch::Fail>(parse_launch({"--script", "s.json"}, [](const std::string& p) -> BasicResult<Script, std::string> {
    return p + ": step 3: an action is a string";
  }));
  EXPECT_EQ(bad.message, "s.json: step 3: an action is a string\n");
}

// A script in folder D, run with the arguments; what the run would write is
// compared with the script and the narration files it names before anything
// is written.
TEST(Launch, ARunNeverWritesOverItsOwnInputs) {
  testing::TempFolder dir;
  const std::filesystem::path d = dir.path();
  const std::string tour = (d / "tour.json").string();
  const std::string refused = "the run would write over " + tour + ", which it reads: choose another --out\n";
  // Another --out would not move a name given whole: another name is asked for.
  const std::string renamed = "the run would write over " + tour + ", which it reads: choose another name\n";
  testing::write_text(d / "p.json", "{}");
  std::filesystem::create_directories(d / "o");
  // The same file under another name: a screenshot there would replace it.
  std::filesystem::create_hard_link(d / "p.json", d / "o" / "shot.png");
  struct Case {
    const char* label;
    std::string script;
    Args args;
    std::optional<std::string> refusal;  // none: the run goes ahead
  } cases[] = {
      // Named as the script, the video would write over it; but no video can
      // be a .json file, and that is said first, with the other values.
      {"a recording named as the script", R"(["home"])", {"--out", d.string(), "--record", "tour.json"},
       "--record \"tour.json\": a .json file cannot hold the video; name it .mp4, .mkv, .mov, .m4v, .avi, .flv or "
       ".ts\n"},
      {"an absolute screenshot", R"(["screenshot )" + tour + R"("])", {"--out", (d / "o").string()}, renamed},
      {"the script's own recording", R"({"record": {"file": "tour.json"}, "steps": ["home"]})", {"--out", d.string()},
       refused},
      {"a screenshot", R"(["screenshot ../tour.json"])", {"--out", (d / "o").string()}, refused},
      {"a snapshot", R"([{"action": "state", "file": "tour.json"}])", {"--out", d.string()}, refused},
      {"a side file of a recording", R"([{"action": "record start", "file": "tour.mp4"}])", {"--out", d.string()},
       std::optional<std::string>()},
      {"a pronunciation list", R"({"narration": {"pronunciations": "p.json"}, "steps": ["screenshot shot.png"]})",
       {"--out", (d / "o").string()},
       "the run would write over " + (d / "p.json").string() + ", which it reads: choose another --out\n"},
      {"outputs elsewhere", R"({"record": "tour.mp4", "steps": ["screenshot tour.png", "state tour.state.json"]})",
       {"--out", d.string()}, std::nullopt},
      {"the default out folder", R"(["state tour.json"])", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    testing::write_text(d / "tour.json", c.script);
    Args args{"--script", tour};
    args.insert(args.end(), c.args.begin(), c.args.end());
    LaunchMode mode = parse_launch(args);
    const auto* fail = std::get_if<launch::Fail>(&mode);
    EXPECT_EQ(fail ? std::optional<std::string>(fail->message) : std::nullopt, c.refusal) << c.label;
    if (fail) {
      EXPECT_EQ(fail->code, 2) << c.label;
    }
    EXPECT_EQ(testing::read_text(d / "tour.json"), c.script) << c.label;
  }
  // A script kept under a video's name, recorded over.
  testing::write_text(d / "tour.mp4", R"(["home"])");
  LaunchMode video = parse_launch({"--script", (d / "tour.mp4").string(), "--out", d.string(), "--record", "tour.mp4"});
  ASSERT_TRUE(std::holds_alternative<launch::Fail>(video));
  EXPECT_EQ(std::get<launch::Fail>(video).message,
            "the run would write over " + (d / "tour.mp4").string() + ", which it reads: choose another name\n");
  // A script kept where its recording puts the subtitles.
  testing::write_text(d / "tour.srt", R"([{"action": "record start", "file": "tour.mp4"}])");
  LaunchMode srt = parse_launch({"--script", (d / "tour.srt").string(), "--out", d.string()});
  ASSERT_TRUE(std::holds_alternative<launch::Fail>(srt));
  EXPECT_EQ(std::get<launch::Fail>(srt).message,
            "the run would write over " + (d / "tour.srt").string() + ", which it reads: choose another --out\n");
}

// A script saved in UTF-16 is said to be no UTF-8 text; the files a script
// run reads go with its plan, for the steps that the start cannot foresee.
TEST(Launch, WhatAScriptRunReads) {
  testing::TempFolder dir;
  std::filesystem::path wide = dir.path() / "wide.json";
  testing::write_text(wide, std::string("\xFF\xFE[\0]\0", 6));
  EXPECT_EQ(std::get<launch::Fail>(parse_launch({"--script", wide.string()})).message,
            wide.string() + ": the script is not UTF-8 text (save it as UTF-8)\n");
  std::filesystem::path tour = dir.path() / "tour.json";
  testing::write_text(tour, R"({"narration": {"pronunciations": "p.json"}, "steps": ["home"]})");
  testing::write_text(dir.path() / "p.json", "{}");
  LaunchOptions o = window_options(parse_launch({"--script", tour.string()}));
  ASSERT_NE(run_plan(o), nullptr);
  EXPECT_EQ(run_plan(o)->inputs, (std::vector<std::filesystem::path>{tour, dir.path() / "p.json"}));
}

// A byte order mark before a script is read as nothing.
TEST(Launch, AScriptWithAByteOrderMark) {
  testing::TempFolder dir;
  testing::write_text(dir.path() / "plain.json", R"({"scale": 2, "steps": ["home", "wait 1s"]})");
  testing::write_text(dir.path() / "marked.json", "\xEF\xBB\xBF" R"({"scale": 2, "steps": ["home", "wait 1s"]})");
  std::vector<std::string> steps[2];
  std::optional<float> scales[2];
  for (int i = 0; i < 2; ++i) {
    LaunchOptions o = window_options(parse_launch({"--script", (dir.path() / (i ? "marked.json" : "plain.json")).string()}));
    ASSERT_NE(run_plan(o), nullptr);
    for (const ScriptStep& step : run_plan(o)->script.steps) steps[i].push_back(format_action(step.action));
    scales[i] = o.scale;
  }
  EXPECT_EQ(steps[1], (std::vector<std::string>{"home", "wait 1000"}));
  EXPECT_EQ(steps[1], steps[0]);
  EXPECT_EQ(scales[1], 2.f);
}

TEST(Launch, WindowOptionsInEveryMode) {
  const LaunchOptions& o = window_options(parse_launch({"--open", "differential_equations/euler_method", "--ask", "q",
                                                        "--enlarge", "2", "--theme", "Dark", "--renderer", "GL "}));
  EXPECT_EQ(o.open, "differential_equations/euler_method");
  EXPECT_EQ(o.ask, "q");
  EXPECT_EQ(o.enlarge, 2u);  // the second figure, counted from 1 as a script's enlarge counts
  EXPECT_EQ(o.theme, "Dark");  // unchanged; only the window reads it
  EXPECT_EQ(o.renderer, "GL");  // without the blank around it, as every word of the command line
  // --open names a model and a capability as the open action does: the
  // window is handed their id and key.
  struct OpenCase { const char* given; const char* opened; };
  const OpenCase opens[] = {{"differential_equations", "differential_equations"},
                            {"Differential Equations/", "differential_equations"},
                            {"differential-equations/EULER METHOD", "differential_equations/euler_method"}};
  for (const OpenCase& c : opens) EXPECT_EQ(window_options(parse_launch({"--open", c.given})).open, c.opened) << c.given;
}

// The table of options and the usage text name the same options, each
// with the same value; every option that takes a value is refused without
// one, and is taken with a value that reads.
TEST(Launch, TheOptionTableIsTheUsage) {
  const std::string usage = usage_text();
  std::set<std::string> in_usage;
  const std::regex option("--[a-z]+");
  for (std::sregex_iterator it(usage.begin(), usage.end(), option), end; it != end; ++it)
    in_usage.insert(it->str());
  std::set<std::string> in_table;
  for (const CommandLineOption& o : command_line_options()) {
    in_table.insert(std::string(o.name));
    // The short forms stand for options the usage names.
    if (o.name == "-V" || o.name == "-h" || o.name == "--help") continue;
    EXPECT_TRUE(in_usage.count(std::string(o.name))) << o.name << " is not in the usage";
    if (o.value.empty()) continue;
    EXPECT_NE(usage.find(std::string(o.name) + " " + std::string(o.value)), std::string::npos)
        << o.name << " " << o.value << " is not in the usage";
    EXPECT_EQ(command_line_refusal({std::string(o.name)}),
              std::string(o.name) + " needs a value: " + std::string(o.name) + " " + std::string(o.value));
  }
  for (const std::string& name : in_usage) EXPECT_TRUE(in_table.count(name)) << name << " is not in the table";
  // A value that reads for each option that checks its value.
  const std::map<std::string, std::string> good = {
      {"--open", "differential_equations/euler_method"}, {"--theme", "light"}, {"--size", "800x600"},
      {"--scale", "1.5"}, {"--renderer", "glnative"}, {"--enlarge", "8"}, {"--fps", "60"}};
  for (const CommandLineOption& o : command_line_options())
    if (o.check) {
      ASSERT_TRUE(good.count(std::string(o.name))) << o.name << " has no good value here";
      EXPECT_EQ(command_line_refusal({std::string(o.name), good.at(std::string(o.name))}), std::nullopt) << o.name;
    }
}

// Nothing runs on a command line with an argument it does not take: the
// argument is named on standard error (with the nearest option for a
// misspelt one) and the program exits with 2.
TEST(Launch, WhatTheCommandLineDoesNotTake) {
  struct Case {
    Args args;
    std::string refusal;
  };
  const std::string nope =
      "no capability \"nope\" in Differential Equations (the nearest: differential_equations/";
  const Case cases[] = {
      // A name far from every option is named alone.
      {{"--frobnicate"}, "unknown option --frobnicate (--help lists them all)"},
      {{"--verbose"}, "unknown option --verbose (--help lists them all)"},
      {{"--scrpt", "s.json", "--headless"}, "unknown option --scrpt (the nearest is --script; --help lists them all)"},
      {{"--screnshot", "s.png"}, "unknown option --screnshot (the nearest is --screenshot; --help lists them all)"},
      {{"--script=s.json"}, "unknown option --script=s.json (the nearest is --script; --help lists them all)"},
      {{"-x"}, "unknown option -x (the nearest is -V; --help lists them all)"},
      {{"tour.json"}, "\"tour.json\" is no option (options begin with --; --help lists them all)"},
      // What other programs take for the end of the options and for standard
      // input is neither here, nor near an option.
      {{"--", "--open", "differential_equations"},
       "\"--\" ends no options here: every argument is an option or the value after one (--help lists them all)"},
      {{"-"}, "\"-\" is no option: --control reads steps from standard input, and --script /dev/stdin a "
                          "script (--help lists them all)"},
      {{"--open", "a", "b"}, "--open a: no model \"a\" in this app"},
      {{"--enlarge", "abc"}, "--enlarge \"abc\": the number of a figure, 1 to 8 (an answer has at most 8)"},
      {{"--enlarge", "0"}, "--enlarge \"0\": the number of a figure, 1 to 8 (an answer has at most 8)"},
      {{"--enlarge", "9"}, "--enlarge \"9\": the number of a figure, 1 to 8 (an answer has at most 8)"},
      {{"--fps", "0", "--record", "v.mp4"}, "--fps \"0\": frames a second, 1 to 120"},
      {{"--renderer", "metal"}, "--renderer \"metal\": use dx12, vulkan, gl or glnative"},
      {{"--do", "home", "--only"}, "--only needs a value: --only <lesson id>"},
      {{"--course", "c.json", "--out"}, "--out needs a value: --out <folder>"},
      {{"--selftest", "--enlage", "2"}, "unknown option --enlage (the nearest is --enlarge; --help lists them all)"},
  };
  for (const Case& c : cases) {
    LaunchMode mode = parse_launch(c.args);
    ASSERT_TRUE(std::holds_alternative<launch::Fail>(mode)) << c.args[0];
    EXPECT_EQ(std::get<launch::Fail>(mode).code, 2) << c.args[0];
    EXPECT_EQ(std::get<launch::Fail>(mode).message, c.refusal + "\n") << c.args[0];
  }
  // A capability that is not there is named with the keys nearest to it.
  std::string missing = std::get<launch::Fail>(parse_launch({"--open", "differential_equations/nope"})).message;
  EXPECT_EQ(missing.rfind("--open differential_equations/nope: " + nope, 0), 0u) << missing;
  EXPECT_EQ(std::get<launch::Fail>(parse_launch({"--open", "differential_equations/euler_methd"})).message,
            "--open differential_equations/euler_methd: no capability \"euler_methd\" in Differential Equations (the "
            "nearest: differential_equations/euler_method)\n");
  // An option's value is the next argument whatever it looks like.
  EXPECT_EQ(window_options(parse_launch({"--ask", "--frobnicate"})).ask, "--frobnicate");
}

// Every value that is a word or a number is read without the white space
// around it, whichever option takes it; names of files and folders and the
// texts of questions and requests are taken as typed, blanks and all.
TEST(Launch, BlanksAroundAValueAreReadAlikeByEveryOption) {
  const LaunchOptions o = window_options(parse_launch(
      {"--open", " differential_equations/euler_method ", "--theme", " dark", "--size", "1280 x 800 ", "--scale",
       "1 ", "--renderer", "\tgl", "--enlarge", " 2 ", "--ask", " q ", "--screenshot", " s.png"}));
  EXPECT_EQ(o.open, "differential_equations/euler_method");
  EXPECT_EQ(o.theme, "dark");
  EXPECT_EQ(o.size, (WindowSize{1280, 800}));
  EXPECT_EQ(o.scale, 1.f);
  EXPECT_EQ(o.renderer, "gl");
  EXPECT_EQ(o.enlarge, 2u);
  EXPECT_EQ(o.ask, " q ");
  ASSERT_NE(run_plan(o), nullptr);
  EXPECT_EQ(std::get<act::Screenshot>(run_plan(o)->script.steps[0].action).file, " s.png");
  EXPECT_EQ(parse_record_options({"--fps", " 24 "}, "v.mp4").fps, 24u);
  // A refusal quotes the value as it was read.
  EXPECT_EQ(std::get<launch::Fail>(parse_launch({"--scale", " 9 "})).message,
            "--scale \"9\": a number from 0.5 to 4 (1.5 draws the interface half as large again)\n");
  for (const CommandLineOption& option : command_line_options())
    EXPECT_EQ(option.word, option.check != nullptr) << option.name << ": a word is read, a name taken as typed";
}

// A picture or a video named so that the program cannot write it (a name
// that asks for no format it writes, or a folder) is refused before any
// window opens, the name and the cause after the option's or the step's
// name; one it can write goes ahead.
TEST(Launch, PicturesAndVideosTheProgramCannotWrite) {
  testing::TempFolder dir;
  const std::filesystem::path d = dir.path();
  std::filesystem::create_directories(d / "shots");
  std::filesystem::create_directories(d / "out" / "clips");
  const std::string pictures = "pictures are written as PNG or BMP: name it .png or .bmp";
  const std::string videos = "cannot hold the video; name it .mp4, .mkv, .mov, .m4v, .avi, .flv or .ts";
  struct Case {
    Args args;
    std::optional<std::string> refusal;  // none: the run goes ahead
  };
  const Case cases[] = {
      {{"--screenshot", "a.txt"}, "--screenshot \"a.txt\": " + pictures},
      {{"--screenshot", "a"}, "--screenshot \"a\": " + pictures},
      {{"--screenshot", "shots/"}, "--screenshot \"shots/\": that is a folder: name the picture's file in it, such as "
                                   "shots/window.png"},
      {{"--screenshot", (d / "shots").string()},
       "--screenshot \"" + (d / "shots").string() + "\": that is a folder: name the picture's file in it, such as " +
           (d / "shots" / "window.png").string()},
      {{"--do", "home", "--out", (d / "out").string(), "--screenshot", "clips"},
       "--screenshot \"clips\": that is a folder: name the picture's file in it, such as clips/window.png"},
      {{"--record", "v.txt", "--do", "home"}, "--record \"v.txt\": a .txt file " + videos},
      {{"--do", "home", "--out", (d / "out").string(), "--record", "clips"},
       "--record \"clips\": that is a folder: name the video's file in it, such as clips/video.mp4"},
      {{"--selftest", "--screenshot", "a.jpg"}, "--screenshot \"a.jpg\": " + pictures},
      {{"--screenshot", "A.PNG"}, std::nullopt},
      {{"--screenshot", "a.bmp"}, std::nullopt},
      {{"--screenshot", "/dev/null"}, std::nullopt},  // a device takes a PNG
      {{"--do", "home", "--record", "V.MKV"}, std::nullopt},
      {{"--do", "home", "--out", (d / "out").string(), "--record", "clips/"}, std::nullopt},  // clips/video.mp4
  };
  for (const Case& c : cases) {
    LaunchMode mode = parse_launch(c.args);
    const auto* fail = std::get_if<launch::Fail>(&mode);
    EXPECT_EQ(fail ? std::optional<std::string>(fail->message) : std::nullopt,
              c.refusal ? std::optional<std::string>(*c.refusal + "\n") : std::nullopt)
        << c.args.back();
    if (fail) {
      EXPECT_EQ(fail->code, 2);
    }
  }
  // A script's recording and steps, named before the window opens.
  struct ScriptCase {
    std::string script;
    std::optional<std::string> refusal;
  };
  const ScriptCase scripts[] = {
      {R"(["home", "screenshot a.txt"])", "screenshot \"a.txt\": " + pictures},
      {R"(["screenshot shots"])", "screenshot \"shots\": that is a folder: name the picture's file in it, such as "
                                  "shots/window.png"},
      {R"({"record": "v.txt", "steps": ["home"]})", "record \"v.txt\": a .txt file " + videos},
      {R"([{"action": "record start", "file": "v"}])", "record start \"v\": a file without an extension " + videos},
      {R"({"record": "", "steps": ["record start v.mp4", "screenshot s.png", "state s.txt"]})", std::nullopt},
  };
  const std::filesystem::path tour = d / "tour.json";
  for (const ScriptCase& c : scripts) {
    testing::write_text(tour, c.script);
    LaunchMode mode = parse_launch({"--script", tour.string(), "--out", d.string()});
    const auto* fail = std::get_if<launch::Fail>(&mode);
    EXPECT_EQ(fail ? std::optional<std::string>(fail->message) : std::nullopt,
              c.refusal ? std::optional<std::string>(tour.string() + ": " + *c.refusal + "\n") : std::nullopt)
        << c.script;
  }
  EXPECT_EQ(testing::entry_names(d), (std::vector<std::string>{"out", "shots", "tour.json"}));
}

TEST(Launch, VersionAndUsageTexts) {
  EXPECT_EQ(version_text(),
            "VELQOR Differential Equations 1.5.0 (model differential_equations)\n"
            "Fonts: Liberation Sans and Noto Sans Mono (SIL Open Font License 1.1), DejaVu (Bitstream Vera licence).\n"
            "Words: a table made from WordNet 3.0 (Debian's wordnet-base). WordNet 3.0 Copyright 2006 by Princeton "
            "University. All rights reserved. Its licence and disclaimer are in NOTICES.md.\n");
  std::string usage = usage_text();
  EXPECT_EQ(usage.rfind("usage: velqor-differential-equations [--open <model>/<capability>] [--theme dark|light]", 0), 0u);
  EXPECT_NE(usage.find("\n       velqor-differential-equations --selftest | --version\n"), std::string::npos);
  EXPECT_EQ(std::count(usage.begin(), usage.end(), '\n'), 6);
}

}  // namespace launch_test
}  // namespace vq
