#include "data/model_store.h"

#include <fmt/format.h>

#include <atomic>
#include <mutex>
#include <stdexcept>

#include "shell/datadir.h"
#include "subject.h"

namespace vq {

// The carried documents, generated at build time from the model's sources.
extern const unsigned char kEmbeddedModelData[];
extern const size_t kEmbeddedModelDataSize;
extern const unsigned char kEmbeddedCatalog[];
extern const size_t kEmbeddedCatalogSize;

namespace {

constexpr std::string_view kDifferentialEquations = "differential_equations";

const ModelEntry kModelTable[] = {
    {kDifferentialEquations, &model_engine, {}},
};

}  // namespace

std::string_view embedded_model_data_document() {
  return {reinterpret_cast<const char*>(kEmbeddedModelData), kEmbeddedModelDataSize};
}

std::string_view embedded_catalog_document() {
  return {reinterpret_cast<const char*>(kEmbeddedCatalog), kEmbeddedCatalogSize};
}

std::span<const ModelEntry> model_table() {
  static const std::vector<ModelEntry> table = [] {
    std::vector<ModelEntry> rows(std::begin(kModelTable), std::end(kModelTable));
    rows[0].model_data_document = embedded_model_data_document();
    return rows;
  }();
  return table;
}

std::vector<IndexModel> load_catalog(std::string_view document, std::span<const ModelEntry> table) {
  auto rows = read_catalog(document);
  // The carried catalog is checked when it is built, so this is a defect of
  // the build, never a reaction to anything a user did.
  if (!rows.ok()) throw std::runtime_error("the bundled index is valid: " + rows.error());
  std::vector<IndexModel> kept;
  for (IndexModel& row : rows.value())
    for (const ModelEntry& entry : table)
      if (entry.id == row.id) {
        kept.push_back(std::move(row));
        break;
      }
  return kept;
}

ModelData load_model_data(std::string_view document, const std::function<void(std::string_view)>& log) {
  auto data = read_model_data(document);
  if (data.ok()) return std::move(data).value();
  if (log) log(fmt::format("the model data is unreadable, shown without it: {}", data.error()));
  return ModelData{};
}

struct ModelStore::Cells {
  struct Slot {
    std::once_flag once;
    std::atomic<bool> loaded{false};
    ModelData data;
  };
  std::once_flag catalog_once;
  std::atomic<bool> catalog_loaded{false};
  std::vector<IndexModel> catalog;
  std::unique_ptr<Slot[]> slots;
};

ModelStore::ModelStore(std::vector<ModelEntry> table, std::string_view catalog_document,
                       std::function<void(std::string_view)> log)
    : table_(std::move(table)), catalog_document_(catalog_document), log_(std::move(log)),
      cells_(std::make_unique<Cells>()) {
  cells_->slots = std::make_unique<Cells::Slot[]>(table_.size());
}

ModelStore::~ModelStore() = default;

const std::vector<ModelEntry>& ModelStore::table() const { return table_; }

const std::vector<IndexModel>& ModelStore::catalog_models() const {
  // A throwing load leaves the flag unset: the failure stops the program
  // before anyone could ask again.
  std::call_once(cells_->catalog_once, [&] {
    cells_->catalog = load_catalog(catalog_document_, table_);
    cells_->catalog_loaded = true;
  });
  return cells_->catalog;
}

const IndexModel* ModelStore::find_catalog_model(std::string_view id) const {
  for (const IndexModel& row : catalog_models())
    if (row.id == id) return &row;
  return nullptr;
}

std::optional<CatalogCapability> ModelStore::find_catalog_capability(std::string_view id,
                                                                     std::string_view key) const {
  const IndexModel* row = find_catalog_model(id);
  if (row == nullptr) return std::nullopt;
  for (const IndexTopic& topic : row->topics)
    for (const IndexCapability& entry : topic.caps)
      if (entry.key == key) return CatalogCapability{&topic, &entry};
  return std::nullopt;
}

const ModelData* ModelStore::model_data_for(std::string_view id) const {
  for (size_t i = 0; i < table_.size(); ++i) {
    if (table_[i].id != id) continue;
    Cells::Slot& slot = cells_->slots[i];
    std::call_once(slot.once, [&] {
      slot.data = load_model_data(table_[i].model_data_document, log_);
      slot.loaded = true;
    });
    return &slot.data;
  }
  return nullptr;
}

const CapData* ModelStore::find_cap_data(std::string_view id, std::string_view key) const {
  const ModelData* data = model_data_for(id);
  if (data == nullptr) return nullptr;
  auto it = data->caps.find(key);
  return it == data->caps.end() ? nullptr : &it->second;
}

const Explain* ModelStore::find_explain(std::string_view id, std::string_view key) const {
  const ModelData* data = model_data_for(id);
  if (data == nullptr) return nullptr;
  auto it = data->explain.find(key);
  return it == data->explain.end() ? nullptr : &it->second;
}

std::optional<std::string> ModelStore::model_example_question(std::string_view id) const {
  bool known = false;
  for (const ModelEntry& entry : table_) known = known || entry.id == id;
  if (!known) return std::nullopt;
  const ModelData* data = model_data_for(id);
  const IndexModel* row = find_catalog_model(id);
  if (data == nullptr || row == nullptr) return std::nullopt;
  for (const IndexTopic& topic : row->topics)
    if (std::optional<std::string> question = first_question_in_topic(topic, *data)) return question;
  return std::nullopt;
}

bool ModelStore::catalog_loaded() const { return cells_->catalog_loaded; }

bool ModelStore::model_data_loaded(std::string_view id) const {
  for (size_t i = 0; i < table_.size(); ++i)
    if (table_[i].id == id) return cells_->slots[i].loaded;
  return false;
}

std::optional<std::string> first_question_in_topic(const IndexTopic& topic, const ModelData& data) {
  if (data.caps.empty()) return std::nullopt;
  for (const IndexCapability& entry : topic.caps) {
    auto it = data.caps.find(entry.key);
    if (it != data.caps.end() && !it->second.question.empty()) return it->second.question;
  }
  return std::nullopt;
}

const ModelStore& model_store() {
  static const ModelStore store(std::vector<ModelEntry>(model_table().begin(), model_table().end()),
                                embedded_catalog_document(), [](std::string_view line) { append_log(line); });
  return store;
}

const std::vector<IndexModel>& catalog_models() { return model_store().catalog_models(); }
const IndexModel* find_catalog_model(std::string_view id) { return model_store().find_catalog_model(id); }
std::optional<CatalogCapability> find_catalog_capability(std::string_view id, std::string_view key) {
  return model_store().find_catalog_capability(id, key);
}
const ModelData* model_data_for(std::string_view id) { return model_store().model_data_for(id); }
const CapData* find_cap_data(std::string_view id, std::string_view key) { return model_store().find_cap_data(id, key); }
const Explain* find_explain(std::string_view id, std::string_view key) { return model_store().find_explain(id, key); }
std::optional<std::string> model_example_question(std::string_view id) {
  return model_store().model_example_question(id);
}

}  // namespace vq
