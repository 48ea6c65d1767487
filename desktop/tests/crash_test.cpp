/*
 * Runs a separate probe program that panics or crashes on purpose, then checks what it leaves
 * behind: exit code or signal, standard error, crash reports, log and the list of renderers to
 * avoid. The crashes happen in a child process because a fatal signal would otherwise end the test
 * run itself. These tests give probe() a temporary folder and check the ProbeRun it returns with
 * expect_match() or plain searches. The last two tests call the reporting functions directly in
 * the test process.
 */
#include "shell/crash.h"

#include <gtest/gtest.h>

#include <csignal>
#include <regex>

#include "support/process.h"

namespace vq {
namespace crash_test {

using testing::build_program;
using testing::read_text;
using testing::run_process;
using testing::TempFolder;
using testing::write_text;

// reports[i] is the text of the file at report_names[i]; one loop over the sorted files fills
// both.
struct ProbeRun {
  testing::ProcessResult process;
  std::vector<std::string> reports;  // texts of the crash reports, by file name
  // Full paths, not bare file names, so they can be compared with the path in a log line.
  std::vector<std::string> report_names;
  std::string log;
  std::string notes;  // renderer.txt
};

// Points LOCALAPPDATA at tmp, which makes tmp/VELQOR the child's data folder. Files stay there
// afterwards, so a second call with the same folder also picks up what the first one left. Empty
// notes leave renderer.txt as it is rather than clearing it.
ProbeRun probe(const TempFolder& tmp, std::vector<std::string> args, const std::string& notes = "") {
  std::filesystem::path dir = tmp.path() / "VELQOR";
  // Needed before the notes can be written, and directory_iterator below throws on a missing
  // folder even if the probe wrote nothing.
  std::filesystem::create_directories(dir);
  if (!notes.empty()) write_text(dir / "renderer.txt", notes);
  ProbeRun run;
  testing::ProcessOptions options;
  options.env["LOCALAPPDATA"] = tmp.path().string();
  run.process = run_process(build_program("vq-crash-probe"), args, options);
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    if (entry.path().filename().string().rfind("crash-", 0) == 0) files.push_back(entry.path());
  // Directory iteration has no fixed order; sorting keeps the indices repeatable.
  std::sort(files.begin(), files.end());
  for (const auto& f : files) {
    run.report_names.push_back(f.string());
    run.reports.push_back(read_text(f));
  }
  run.log = read_text(dir / "velqor.log");
  run.notes = read_text(dir / "renderer.txt");
  return run;
}

const std::string kStamp = R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2} UTC)";

// The pattern has to cover the whole text, so an extra line fails the test. A dot does not match a
// newline here, which is why patterns spell out \n or use [^].
void expect_match(const std::string& text, const std::string& pattern) {
  EXPECT_TRUE(std::regex_match(text, std::regex(pattern))) << "text:\n" << text << "\npattern:\n" << pattern;
}

TEST(CrashReports, PanicOnTheMainThread) {
  TempFolder tmp;
  ProbeRun run = probe(tmp, {"panic"});
  EXPECT_EQ(run.process.exit_code, 101);
  expect_match(run.process.err, R"(thread 'main' panicked at \S*vq-crash-probe\.cpp:\d+:\d+:\ncrash probe 42\n)");
  // ASSERT rather than EXPECT, because the lines below index element 0.
  ASSERT_EQ(run.reports.size(), 1u);
  expect_match(run.report_names[0], R"(.*/VELQOR/crash-\d{14}\.log)");
  expect_match(run.reports[0], "VELQOR Differential Equations 1\\.5\\.0 \\(linux x86_64\\)\nrenderer: none yet\ntime: " +
                                   kStamp +
                                   "\nkind: panic\nthread: main\nmessage: crash probe 42\nat: \\S*vq-crash-probe\\.cpp:\\d+:\\d+"
                                   "\n\nbacktrace:\n[^]+\n");
  // The path becomes part of a pattern, so its dots and parentheses are escaped: ".log" turns into
  // "\.log", with $& standing for the matched character.
  expect_match(run.log, kStamp + R"( panic in thread main: crash probe 42 \(\S*vq-crash-probe\.cpp:\d+:\d+\); report )" +
                            std::regex_replace(run.report_names[0], std::regex(R"([.()])"), R"(\$&)") + "\n");
}

TEST(CrashReports, PanicPayloadsAndThreads) {
  struct Case { const char* kind; int exit_code; const char* thread; const char* message; };
  // A panic on the main thread ends the process with 101, while one on a worker leaves the exit
  // code at 0; both must still produce a report.
  const Case cases[] = {
      {"opaque", 101, "main", "(no message)"},
      {"worker-panic", 0, "unnamed", "worker stopped at step 7"},
      {"named-worker-panic", 0, "figure-worker", "worker stopped at step 7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    TempFolder tmp;
    ProbeRun run = probe(tmp, {c.kind, "--renderer", "gl"});
    EXPECT_EQ(run.process.exit_code, c.exit_code);
    ASSERT_EQ(run.reports.size(), 1u);
    const std::string& r = run.reports[0];
    EXPECT_NE(r.find("\nrenderer: gl\n"), std::string::npos) << r;
    EXPECT_NE(r.find(std::string("\nthread: ") + c.thread + "\nmessage: " + c.message + "\nat: "), std::string::npos) << r;
    if (std::string(c.kind) == "opaque") {
      EXPECT_NE(r.find("\nat: unknown:0:0\n"), std::string::npos);
    }
    EXPECT_NE(run.process.err.find(std::string("thread '") + c.thread + "' panicked at "), std::string::npos);
  }
}

TEST(CrashReports, ReportsOfOneSecondAreAllKept) {
  TempFolder tmp;
  ProbeRun run = probe(tmp, {"two-worker-panics"});
  // A second report written over the first would make this count 1.
  ASSERT_EQ(run.reports.size(), 2u);
  for (const std::string& name : run.report_names) EXPECT_NE(run.log.find("; report " + name + "\n"), std::string::npos);
}

TEST(CrashReports, NativeCrashes) {
  struct Case { const char* kind; int signal; const char* exception; const char* module; };
  // "native" and "stack" both die of SIGSEGV and must be told apart by their codes. For "abort"
  // the reported address lies in libc, not in the probe.
  const Case cases[] = {
      {"native", SIGSEGV, "0xC0000005 access violation", "vq-crash-probe"},
      {"intdiv", SIGFPE, "0xC0000094 exception", "vq-crash-probe"},
      {"abort", SIGABRT, "0xC0000409 fast fail (stack buffer overrun or abort)", "libc"},
      {"stack", SIGSEGV, "0xC00000FD stack overflow", "vq-crash-probe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    TempFolder tmp;
    // Starting with dx12 listed shows that the crashed renderer is appended and the earlier entry
    // kept.
    ProbeRun run = probe(tmp, {c.kind, "--renderer", "glnative"}, "avoid=dx12\n");
    EXPECT_EQ(run.process.signal, c.signal);
    ASSERT_EQ(run.reports.size(), 1u);
    expect_match(run.reports[0], "VELQOR Differential Equations 1\\.5\\.0 \\(linux x86_64\\)\nrenderer: glnative\ntime: " +
                                     kStamp + "\nkind: native crash\nexception: " +
                                     std::regex_replace(c.exception, std::regex(R"([.()])"), R"(\$&)") +
                                     "\naddress: 0x[0-9a-f]+\nmodule: /\\S*" + c.module +
                                     "\\S* \\(offset 0x[0-9a-f]+\\)\n");
    // "0x" and eight digits make 10 characters, so the first row gives "0xC0000005"; the log line
    // carries the code without its description.
    std::string code = std::string(c.exception).substr(0, 10);
    expect_match(run.log, kStamp + " native crash " + code + " in /\\S* \\(offset 0x[0-9a-f]+\\); report \\S+\\.log\n");
    EXPECT_EQ(run.notes, "avoid=dx12,glnative\n");
  }
}

TEST(CrashReports, RendererListAfterNativeCrashes) {
  TempFolder tmp;
  // Listed already: unchanged, but written in the program's own form.
  EXPECT_EQ(probe(tmp, {"native", "--renderer", "glnative"}, "# notes\navoid=glnative,x\n").notes, "avoid=glnative\n");
  // A fresh folder, so the list left by the first run is not found.
  TempFolder none;
  EXPECT_EQ(probe(none, {"native"}).notes, "");  // no renderer in use: nothing to avoid
}

// A panic whose report cannot be written still reaches standard error but adds no log line; a
// native crash logs the path it tried.
TEST(CrashReports, UnwritableReports) {
  TempFolder tmp;
  std::string nowhere = (tmp.path() / "missing" / "folder").string();
  ProbeRun panic = probe(tmp, {"worker-panic", "--reports", nowhere});
  EXPECT_EQ(panic.process.exit_code, 0);
  EXPECT_EQ(panic.log, "");  // no report, no log line
  EXPECT_NE(panic.process.err.find("worker stopped at step 7"), std::string::npos);
  // Reuses the folder; matching the whole log works because the panic run added nothing to it.
  ProbeRun native = probe(tmp, {"native", "--reports", nowhere});
  EXPECT_EQ(native.process.signal, SIGSEGV);
  expect_match(native.log, kStamp + " native crash 0xC0000005 in \\S+ \\(offset 0x[0-9a-f]+\\); report " + nowhere +
                               "/crash-\\d{14}\\.log\n");
}

TEST(CrashReports, Texts) {
  EXPECT_EQ(exception_kind(0xC0000005u), "access violation");
  EXPECT_EQ(exception_kind(0xC00000FDu), "stack overflow");
  EXPECT_EQ(exception_kind(0xC000001Du), "illegal instruction");
  EXPECT_EQ(exception_kind(0xC0000409u), "fast fail (stack buffer overrun or abort)");
  // A code with no description of its own falls back to "exception", as in the "intdiv" case
  // above.
  EXPECT_EQ(exception_kind(0xC0000094u), "exception");
  EXPECT_EQ(module_offset(0), "unknown module");
  // The address of a function linked into this test, so the module found must be the test
  // executable.
  std::string own = module_offset(reinterpret_cast<uintptr_t>(&exception_kind));
  expect_match(own, R"(/\S+/desktop-crash_test \(offset 0x[0-9a-f]+\))");
  expect_match(version_line(), "VELQOR Differential Equations 1\\.5\\.0 \\(linux x86_64\\)\nrenderer: none yet\ntime: " +
                                   kStamp + "\n");
  expect_match(crash_report_path().filename().string(), R"(crash-\d{14}\.log)");
}

TEST(CrashReports, PanicInfoOfPayloads) {
  // The location names this file, where the Panic is built.
  PanicInfo built = panic_info(std::make_exception_ptr(Panic("step " + std::to_string(3))));
  EXPECT_EQ(built.message, "step 3");
  expect_match(built.location, R"(\S*crash_test\.cpp:\d+:\d+)");
  EXPECT_EQ(built.thread, "main");
  // Text comes from what() or from the string itself; an int offers neither and gets the
  // placeholders.
  EXPECT_EQ(panic_info(std::make_exception_ptr(std::runtime_error("bad"))).message, "bad");
  EXPECT_EQ(panic_info(std::make_exception_ptr(std::string("text"))).message, "text");
  PanicInfo opaque = panic_info(std::make_exception_ptr(7));
  EXPECT_EQ(opaque.message, "(no message)");
  EXPECT_EQ(opaque.location, "unknown:0:0");
}

}  // namespace crash_test
}  // namespace vq
