// The PCRE2 side of the pattern module: 8-bit programs in UTF and UCP modes,
// searches under fixed limits so that a runaway backtracking search ends with
// an error instead of holding the thread.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>

#include "py/pyre/engine.h"

namespace vq {

struct RegexProgram {
  pcre2_code* code = nullptr;
  // Whether the machine code has been asked for (made on the program's first
  // search; see make_machine_code_once).
  mutable std::atomic<bool> machine_code_tried{false};
};

void RegexProgramFree::operator()(RegexProgram* p) const {
  if (p == nullptr) return;
  pcre2_code_free(p->code);
  delete p;
}

namespace re_engine {
namespace {

// Backtracking steps of one search. Enough for a single-pass scan of a text of
// some megabytes, small enough to stop a catastrophic pattern within a second.
constexpr uint32_t kMatchLimit = 10'000'000;
// Nested backtracking points of one search (roughly one per repetition of a
// group that still has alternatives), and the memory they may take in KiB.
constexpr uint32_t kDepthLimit = 1'000'000;
constexpr uint32_t kHeapLimitKib = 256 * 1024;
constexpr PCRE2_SIZE kJitStackStart = 32 * 1024;
constexpr PCRE2_SIZE kJitStackMax = 8 * 1024 * 1024;

std::string engine_message(int code) {
  PCRE2_UCHAR buffer[256];
  int n = pcre2_get_error_message(code, buffer, sizeof buffer);
  if (n < 0) return "matching engine error " + std::to_string(code);
  return std::string(reinterpret_cast<const char*>(buffer), static_cast<size_t>(n));
}


// The per-thread search state: one match context carrying the limits and one
// match-data block that grows to the largest group count seen.
struct ThreadSearchState {
  pcre2_match_context* context = nullptr;
  pcre2_match_data* data = nullptr;
  pcre2_jit_stack* jit_stack = nullptr;
  uint32_t pairs = 0;

  ThreadSearchState() {
    context = pcre2_match_context_create(nullptr);
    if (context != nullptr) {
      pcre2_set_match_limit(context, kMatchLimit);
      pcre2_set_depth_limit(context, kDepthLimit);
      pcre2_set_heap_limit(context, kHeapLimitKib);
      // Compiled code keeps its backtracking frames on a stack of its own; it
      // grows on demand. A search that outgrows it is run again by the
      // interpreter, whose depth and heap limits then decide.
      jit_stack = pcre2_jit_stack_create(kJitStackStart, kJitStackMax, nullptr);
      if (jit_stack != nullptr) pcre2_jit_stack_assign(context, nullptr, jit_stack);
    }
  }
  ~ThreadSearchState() {
    pcre2_match_data_free(data);
    pcre2_jit_stack_free(jit_stack);
    pcre2_match_context_free(context);
  }
  ThreadSearchState(const ThreadSearchState&) = delete;
  ThreadSearchState& operator=(const ThreadSearchState&) = delete;

  pcre2_match_data* data_for(uint32_t needed) {
    if (data == nullptr || pairs < needed) {
      pcre2_match_data_free(data);
      data = pcre2_match_data_create(needed, nullptr);
      pairs = data == nullptr ? 0 : needed;
    }
    return data;
  }
};

ThreadSearchState& thread_search_state() {
  thread_local ThreadSearchState state;
  return state;
}

// Machine code where the platform has it, made on the program's first search:
// a pattern compiles four anchored forms and most callers use one or two.
// Without it (or when making it fails) every search simply runs in the
// interpreter. Making it changes the program, so it happens once, under a
// lock, and before any search reads the program; patterns live in one
// thread's cache, but a program handed to another thread stays safe.
void make_machine_code_once(const RegexProgram& program) {
  if (program.machine_code_tried.load(std::memory_order_acquire)) return;
  static std::mutex making;
  std::lock_guard<std::mutex> lock(making);
  if (!program.machine_code_tried.load(std::memory_order_relaxed)) {
    pcre2_jit_compile(program.code, PCRE2_JIT_COMPLETE);
    program.machine_code_tried.store(true, std::memory_order_release);
  }
}

}  // namespace

PyError re_error(std::string detail) { return py_other_error("re.error: " + detail); }

PyResultOf<RegexProgramPtr> compile(std::string_view translated, Anchoring anchoring) {
  // "\C" would match half a character and hand out texts that are not UTF-8
  // (and search offsets inside a character); Python has no such escape.
  uint32_t options = PCRE2_UTF | PCRE2_UCP | PCRE2_NEVER_BACKSLASH_C;
  // Anchors are given as options rather than by wrapping the text in
  // "\A(?:...)\z": a pattern in extended mode that ends in a comment would
  // swallow the closing parenthesis of a wrapper.
  if (anchoring == Anchoring::Start || anchoring == Anchoring::Both) options |= PCRE2_ANCHORED;
  if (anchoring == Anchoring::End || anchoring == Anchoring::Both) options |= PCRE2_ENDANCHORED;
  pcre2_compile_context* cc = pcre2_compile_context_create(nullptr);
  if (cc == nullptr) return re_error("out of memory");
  // Python's "." and "$" know only the line feed as a line end.
  pcre2_set_newline(cc, PCRE2_NEWLINE_LF);
  int code = 0;
  PCRE2_SIZE offset = 0;
  pcre2_code* program = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(translated.data()), translated.size(), options,
                                      &code, &offset, cc);
  pcre2_compile_context_free(cc);
  if (program == nullptr) return re_error(engine_message(code));
  RegexProgramPtr out(new RegexProgram{program});
  return out;
}

uint32_t capture_count(const RegexProgram& program) {
  uint32_t n = 0;
  pcre2_pattern_info(program.code, PCRE2_INFO_CAPTURECOUNT, &n);
  return n;
}

std::vector<ReGroupName> group_names(const RegexProgram& program) {
  uint32_t count = 0;
  uint32_t entry_size = 0;
  PCRE2_SPTR table = nullptr;
  pcre2_pattern_info(program.code, PCRE2_INFO_NAMECOUNT, &count);
  pcre2_pattern_info(program.code, PCRE2_INFO_NAMEENTRYSIZE, &entry_size);
  pcre2_pattern_info(program.code, PCRE2_INFO_NAMETABLE, &table);
  std::vector<ReGroupName> names;
  for (uint32_t i = 0; i < count; ++i) {
    PCRE2_SPTR entry = table + static_cast<size_t>(i) * entry_size;
    uint32_t number = (static_cast<uint32_t>(entry[0]) << 8) | entry[1];
    names.emplace_back(std::string(reinterpret_cast<const char*>(entry + 2)), number);
  }
  // The engine keeps its table in name order; callers want number order.
  std::stable_sort(names.begin(), names.end(),
                   [](const ReGroupName& a, const ReGroupName& b) { return a.second < b.second; });
  return names;
}

PyResultOf<bool> search(const RegexProgram& program, std::string_view text, SearchFrom from,
                        std::vector<ReSpan>& spans) {
  make_machine_code_once(program);
  const uint32_t groups = capture_count(program);
  ThreadSearchState& state = thread_search_state();
  pcre2_match_data* data = state.data_for(groups + 1);
  if (data == nullptr || state.context == nullptr) return re_error("out of memory");
  uint32_t options = 0;
  if (from.anchored) options |= PCRE2_ANCHORED;
  if (from.text_checked) options |= PCRE2_NO_UTF_CHECK;
  int rc = pcre2_match(program.code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), from.offset, options,
                       data, state.context);
  if (rc == PCRE2_ERROR_JIT_STACKLIMIT)
    rc = pcre2_match(program.code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), from.offset,
                     options | PCRE2_NO_JIT, data, state.context);
  if (rc == PCRE2_ERROR_NOMATCH) return false;
  if (rc < 0) return re_error(engine_message(rc));
  const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
  spans.assign(groups + 1, ReSpan{});
  for (uint32_t g = 0; g <= groups; ++g) {
    PCRE2_SIZE start = ovector[2 * g];
    PCRE2_SIZE end = ovector[2 * g + 1];
    if (start == PCRE2_UNSET) continue;
    spans[g] = ReSpan{true, start, end};
  }
  return true;
}

}  // namespace re_engine
}  // namespace vq
