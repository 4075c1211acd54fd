// Stand-in for the listings of the counterparty and mitigation services: their types, their
// data sources and one data source by name. Replaced by the counterparty and mitigation
// statements; until then nothing is listed.
#pragma once

namespace qor {

struct RSKCON;

void rskcptytypep(RSKCON* con);
void rskmittypep(RSKCON* con);
void rskcptydatasetsp(RSKCON* con);
void rskmitdatasetsp(RSKCON* con);
void rskcptydatasetp(RSKCON* con, const char* name);
void rskmitdatasetp(RSKCON* con, const char* name);

}  // namespace qor
