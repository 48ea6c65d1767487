#pragma once
// The documents the formula tests solve against: a document given as text, and
// the shared model in data/formula_model.json.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/pack.h"

namespace vq::formulatest {

// The loaded document; a failure to load fails the calling test and gives an
// empty pack.
inline Pack load_document(const std::string& text) {
  PackResult p = load_pack(text);
  EXPECT_TRUE(p.ok()) << (p.ok() ? "" : p.error());
  return p.ok() ? std::move(p).value() : Pack{};
}

inline Pack model() {
  std::filesystem::path file = std::filesystem::path(VQ_TEST_DIR) / "data" / "formula_model.json";
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return load_document(text.str());
}

}  // namespace vq::formulatest
