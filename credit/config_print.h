// The listings of the counterparty and mitigation configurations behind the PRINT statement:
// every type with its variables and method, one data source with its mapped columns, or every
// data source. Output goes to the procedure output through numbered messages.
#pragma once

namespace qor {

struct RSKCON;

namespace vector381 {
constexpr int kSlotRskcptytypep = 77;
constexpr int kSlotRskcptydatasetp = 78;
constexpr int kSlotRskcptydatasetsp = 79;
constexpr int kSlotRskmittypep = 154;
constexpr int kSlotRskmitdatasetp = 155;
constexpr int kSlotRskmitdatasetsp = 156;
}  // namespace vector381

// Every type in table order; nothing without a container or a types table.
void rskcptytypep(RSKCON* con);
void rskmittypep(RSKCON* con);
// The data source of that name (upper case); nothing when there is none.
void rskcptydatasetp(RSKCON* con, const char* name);
void rskmitdatasetp(RSKCON* con, const char* name);
// A heading with the number of data sources and every one of them, or a line saying that none
// is defined.
void rskcptydatasetsp(RSKCON* con);
void rskmitdatasetsp(RSKCON* con);

}  // namespace qor
