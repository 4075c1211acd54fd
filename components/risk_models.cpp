// Models through the Risk component: the parameter sets filed by the interval of their
// estimation, the names of either model table with their descriptions, one parameter set's
// stored list, and the fixed failures of the methods that would change models.
#include <cctype>
#include <string>

#include "components/model_lists.h"
#include "components/risk_bodies.h"
#include "components/variable_lists.h"
#include "engine/rskcon.h"
#include "engine/symbol_table.h"
#include "host/lists.h"
#include "records/object_record.h"

namespace qor {

namespace {

constexpr int kFixedRoom = 200;

const std::string* models_by_interval_body(rskdox_state* s, CLSCALL*, int* length) {
  initMethod(s, length);
  if (models_by_interval(s->con, rsk_list_pool(s), s->request) != 0) {
    rsk_fail(s, "Error: in creating list.");
    return rsk_answer(s, 0, length);
  }
  return rsk_answer(s, s->request_id, length);
}

// Letter M (also for a blank flag) lists the parameter sets, any other the specifications.
const std::string* models_list(rskdox_state* s, CLSCALL* c, int* length) {
  initMethod(s, length);
  const std::string& flag = c->args[0].text;
  char letter = 'M';
  if (flag.empty())
    letter = '\0';
  else if (flag[0] != ' ')
    letter = flag[0];
  letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  int table = letter == 'M' ? kCatModels : kCatModelSpecs;
  int failed = 0;
  for (RSKSYM* sym = catalogue_table(s->con, table)->head; sym; sym = sym->list) {
    const auto* model = static_cast<const RSKOBJF*>(sym->value);
    if (!model) continue;
    std::string name(model->name.text, static_cast<std::size_t>(model->name.length));
    const NameHead& d = model->properties.description;
    std::string value = label_column_text(name, d.text ? std::string(d.text, d.length) : "");
    if (slinsc(s->request, value.data(), static_cast<int>(value.size()), name.data(),
               static_cast<int>(name.size()), kSlAppend) != 0)
      failed = 1;
  }
  if (failed) {
    rsk_fail(s, "Error: in creating list.");
    return rsk_answer(s, 0, length);
  }
  return rsk_answer(s, s->request_id, length);
}

const std::string* model_info(rskdox_state* s, CLSCALL* c, int* length) {
  return rskdox_GetCatalogEntryInfo(s, c->args[0].text, "MODPARMS", length);
}

template <const char* Message>
const std::string* fixed_failure(rskdox_state* s, CLSCALL*, int* length) {
  initMethod(s, length);
  rsk_failn(s, kFixedRoom, Message);
  return rsk_answer(s, 0, length);
}

constexpr char kNewModel[] = "Error NewModelInfo not implemented.";
constexpr char kSetModel[] = "Error SetModelInfo not implemented.";
constexpr char kDeleteModel[] = "Error DeleteModel not implemented.";

}  // namespace

RskBody risk_model_body(int slot) {
  switch (slot) {
    case 75:
      return &models_by_interval_body;
    case 76:
      return &models_list;
    case 149:
      return &fixed_failure<kNewModel>;
    case 150:
      return &model_info;
    case 151:
      return &fixed_failure<kSetModel>;
    case 152:
      return &fixed_failure<kDeleteModel>;
    default:
      return nullptr;
  }
}

}  // namespace qor
