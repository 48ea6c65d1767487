// Compilation and the per-thread pattern cache. Callers compile the same
// fixed patterns on every call, so each distinct text is compiled once per
// thread and kept until the thread ends; nothing is ever evicted.
#include <string>
#include <unordered_map>

#include "py/pyre.h"
#include "py/pyre/engine.h"

namespace vq {
namespace {

using PatternCache = std::unordered_map<std::string, Rc<CompiledPattern>>;

PatternCache& thread_cache() {
  thread_local PatternCache cache;
  return cache;
}

// All four forms are compiled here, so that a pattern that does not compile
// fails at once; each form's machine code is made on its first search.
PyResultOf<Rc<CompiledPattern>> build(std::string_view pattern) {
  std::string t = VQ_TRY(re_translate(pattern));
  Rc<CompiledPattern> p = make_rc<CompiledPattern>();
  p->search_form = VQ_TRY(re_engine::compile(t, re_engine::Anchoring::None));
  p->match_form = VQ_TRY(re_engine::compile(t, re_engine::Anchoring::Start));
  p->fullmatch_form = VQ_TRY(re_engine::compile(t, re_engine::Anchoring::Both));
  p->end_anchored_form = VQ_TRY(re_engine::compile(t, re_engine::Anchoring::End));
  p->pattern = std::string(pattern);
  p->groups = re_engine::capture_count(*p->search_form);
  p->group_names = re_engine::group_names(*p->search_form);
  return p;
}

}  // namespace

PyResultOf<Rc<CompiledPattern>> re_compile(std::string_view pattern) {
  PatternCache& cache = thread_cache();
  std::string key(pattern);
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  // A failure returns before the cache is touched, so the next attempt repeats it.
  Rc<CompiledPattern> p = VQ_TRY(build(pattern));
  cache.insert_or_assign(std::move(key), p);
  return p;
}

PyValue pattern_value(Rc<CompiledPattern> p) { return PyValue::from_box(PyKind::Regex, p.get()); }

}  // namespace vq
