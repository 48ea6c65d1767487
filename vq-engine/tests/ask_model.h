#pragma once
// The model document the question reader's tests read against: data/ask_model.json,
// loaded once into an engine without hooks.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/engine.h"

namespace vq::asktest {

inline const Engine& engine() {
  static const Engine e = [] {
    std::ifstream in(std::filesystem::path(VQ_TEST_DIR) / "data" / "ask_model.json");
    std::stringstream text;
    text << in.rdbuf();
    PackResult p = load_pack(text.str());
    EXPECT_TRUE(p.ok()) << (p.ok() ? "" : p.error());
    return Engine{p.ok() ? std::move(p).value() : Pack{}, nullptr, nullptr};
  }();
  return e;
}

inline std::string written(const JsonValue& v) { return json_write(v).text; }

}  // namespace vq::asktest
