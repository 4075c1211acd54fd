// Stand-in for the listings of the counterparty and mitigation services (see credit.h).
#include "engine/standins/credit.h"

namespace qor {

void rskcptytypep(RSKCON*) {}
void rskmittypep(RSKCON*) {}
void rskcptydatasetsp(RSKCON*) {}
void rskmitdatasetsp(RSKCON*) {}
void rskcptydatasetp(RSKCON*, const char*) {}
void rskmitdatasetp(RSKCON*, const char*) {}

}  // namespace qor
