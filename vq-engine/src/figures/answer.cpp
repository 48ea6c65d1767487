// Reading answers and building the inputs of samples.
#include "figures/answer.h"

#include <cmath>

#include "engine/pack.h"

namespace vq {

std::vector<AnswerOutput> answer_outputs(const Engine& engine, std::string_view key, const Outcome& answer) {
  std::vector<AnswerOutput> out;
  if (const ProcedureSpec* procedure = find_capability(engine.pack.procedures, key)) {
    out.reserve(answer.values.size());
    for (const AnswerValue& item : answer.values) {
      std::string label;
      for (const ProcedureOutput& declared : procedure->outputs) {
        if (declared.symbol == item.name) {
          label = declared.meaning;
          break;
        }
      }
      out.push_back(AnswerOutput{item.name, item.unit, std::move(label), item.value});
    }
    return out;
  }
  if (!answer.value) return out;
  AnswerOutput only;
  only.name = answer.target.value_or(std::string());
  only.unit = answer.unit.value_or(std::string());
  if (const RelationSpec* relation = find_capability(engine.pack.relations, key)) {
    for (const RelationSymbol& symbol : relation->symbols) {
      if (symbol.name == only.name) {
        only.label = symbol.desc;
        break;
      }
    }
  }
  only.value = json_number_from_double(*answer.value);
  out.push_back(std::move(only));
  return out;
}

}  // namespace vq
