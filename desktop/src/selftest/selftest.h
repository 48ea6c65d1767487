#pragma once
// The self-test over every worked example (`--selftest`): each capability of
// the catalog computed from its worked example with its figures drawn, every
// worked-example question read, every formula typeset; a report on standard
// output ending in PASS or FAIL.
#include <cstdio>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "compute/figure.h"
#include "compute/form.h"
#include "compute/reading.h"
#include "data/model_store.h"

namespace vq {

struct Engine;

// What a run reads; every member left empty takes the program's own.
struct SelftestOptions {
  std::optional<unsigned> processors;            // the count the system reports
  std::optional<std::vector<IndexModel>> catalog;  // the catalog rows
  const ModelData* model_data = nullptr;          // the model data of the reading and typesetting tests
  std::optional<ModelEntry> model;                // the model's row (its engine)
  std::function<std::optional<CapabilityForm>(std::string_view key)> find_form;
  std::function<std::vector<DrawnFigure>(const Engine&, std::string_view request, bool dark, float scale)> figures;
  std::function<ReadOutcome(std::string_view question)> read;
  std::optional<bool> verbose;  // whether VELQOR_SELFTEST_VERBOSE is set
  std::FILE* out = stdout;
  std::FILE* err = stderr;
};

// Runs the self-test and prints its report; 0 for PASS, 1 for FAIL.
int run_selftest(const SelftestOptions& options = {});

// The worker threads of a run for the processor count the system reports:
// that many, at most 8; 2 when it reports none.
unsigned selftest_threads(unsigned processors);

}  // namespace vq
