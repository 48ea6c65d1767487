#pragma once
// The model document the question reader's tests read against: data/ask_model.json,
// loaded once into an engine without hooks; and the loading of any other document.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/engine.h"

namespace vq::asktest {

// An engine without hooks on the model document `text`; a document that does
// not load fails the test and leaves an empty model.
inline Engine load_engine(const std::string& text) {
  PackResult p = load_pack(text);
  EXPECT_TRUE(p.ok()) << (p.ok() ? "" : p.error());
  return Engine{p.ok() ? std::move(p).value() : Pack{}, nullptr, nullptr};
}

inline const Engine& engine() {
  static const Engine e = [] {
    std::ifstream in(std::filesystem::path(VQ_TEST_DIR) / "data" / "ask_model.json");
    std::stringstream text;
    text << in.rdbuf();
    return load_engine(text.str());
  }();
  return e;
}

inline std::string written(const JsonValue& v) { return json_write(v).text; }

}  // namespace vq::asktest
