#pragma once
// The models the window carries and the lookups over their data. Each
// document is read once, on first use, by whichever thread asks first (the
// others wait), and is kept unchanged until the process ends, so every
// reference handed out stays valid. Model ids and capability keys compare
// byte for byte.
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/model_data.h"

namespace vq {

struct Engine;

// One model the program carries.
struct ModelEntry {
  std::string_view id;                   // "differential_equations"
  const Engine& (*engine)() = nullptr;   // the subject's engine, built on first use
  std::string_view model_data_document;  // the JSON text of its ModelData
};

// The program's model table: one row, "differential_equations".
std::span<const ModelEntry> model_table();

// The two documents the program carries, generated from the model's sources
// at build time.
std::string_view embedded_model_data_document();
std::string_view embedded_catalog_document();

// The catalog rows of the models in the table, in document order. Throws
// std::runtime_error "the bundled index is valid: {fault}" when the document
// cannot be read, which stops the program: only a broken build gets there.
std::vector<IndexModel> load_catalog(std::string_view document, std::span<const ModelEntry> table);

// The model data of a document; an unreadable one gives an empty ModelData
// (no capabilities, no explanations), reported once through `log`.
ModelData load_model_data(std::string_view document, const std::function<void(std::string_view)>& log);

// A topic of the catalog and one of its capability entries.
struct CatalogCapability {
  const IndexTopic* topic = nullptr;
  const IndexCapability* entry = nullptr;
};

// The loaded documents of a model table and a catalog, with their lookups.
// Safe to share between threads; lookups after the first load do not allocate
// (except model_example_question, which copies its text).
class ModelStore {
 public:
  // `log` receives the one line written when a model data document is unreadable.
  ModelStore(std::vector<ModelEntry> table, std::string_view catalog_document,
             std::function<void(std::string_view)> log);
  ~ModelStore();
  ModelStore(const ModelStore&) = delete;
  ModelStore& operator=(const ModelStore&) = delete;

  const std::vector<ModelEntry>& table() const;
  // The catalog rows; throws as load_catalog does on the first call.
  const std::vector<IndexModel>& catalog_models() const;
  // The first catalog row with that id, or nullptr.
  const IndexModel* find_catalog_model(std::string_view id) const;
  // The first topic (in catalog order) listing the key, and its entry; none
  // when the model has no row or no topic lists the key.
  std::optional<CatalogCapability> find_catalog_capability(std::string_view id, std::string_view key) const;
  // The model data of the table row with that id, loaded on first use;
  // nullptr (and nothing loaded) when no row has the id.
  const ModelData* model_data_for(std::string_view id) const;
  // The capability's record or explanation templates; nullptr when missing.
  const CapData* find_cap_data(std::string_view id, std::string_view key) const;
  const Explain* find_explain(std::string_view id, std::string_view key) const;
  // The first non-empty worked-example question of the model in catalog
  // order; none for an id outside the table (then nothing is loaded).
  std::optional<std::string> model_example_question(std::string_view id) const;

  // Whether the catalog, or the model data of that id, has been loaded.
  bool catalog_loaded() const;
  bool model_data_loaded(std::string_view id) const;

 private:
  struct Cells;
  std::vector<ModelEntry> table_;
  std::string_view catalog_document_;
  std::function<void(std::string_view)> log_;
  std::unique_ptr<Cells> cells_;
};

// The first non-empty question among the topic's capabilities in order, or
// none (also when the model data has no capabilities at all).
std::optional<std::string> first_question_in_topic(const IndexTopic& topic, const ModelData& data);

// The program's store over the carried documents, and its lookups.
const ModelStore& model_store();
const std::vector<IndexModel>& catalog_models();
const IndexModel* find_catalog_model(std::string_view id);
std::optional<CatalogCapability> find_catalog_capability(std::string_view id, std::string_view key);
const ModelData* model_data_for(std::string_view id);
const CapData* find_cap_data(std::string_view id, std::string_view key);
const Explain* find_explain(std::string_view id, std::string_view key);
std::optional<std::string> model_example_question(std::string_view id);

}  // namespace vq
