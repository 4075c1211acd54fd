// Reading one counterparty or mitigation document, as the credit fuzz drivers do it.
#pragma once

#include <string>

#include "credit/xml_documents.h"
#include "engine/rskcon.h"

namespace qor::fuzz {

// Reads text into con as a mitigation or a counterparty configuration. *b is the converter (the
// caller frees it), *rc the parse's result: 0 read, 1 refused. Returns 0, or the driver's failure
// code: 1 no converter, 2 a result that is neither, 3 a refusal without a status text.
inline int read_credit_document(RSKCON* con, bool mitigation, const std::string& text,
                                xmlconv** b, int* rc) {
  *b = mitigation ? rskmitxmlinit(con) : rskcptyxmlinit(con);
  if (!*b) return 1;
  int length = static_cast<int>(text.size());
  *rc = mitigation ? rskmitxmlparse(*b, text.data(), length)
                   : rskcptyxmlparse(*b, text.data(), length);
  if (*rc != 0 && *rc != 1) return 2;
  if (*rc == 1 && xmlconv_status(*b)[0] == '\0') return 3;
  return 0;
}

}  // namespace qor::fuzz
