// Stand-in for the analysis services that the engine calls. Replaced by the run's analysis
// definitions (analysis definitions and factor lists, processing structure, phase dispatch).
#pragma once

namespace qor {

struct RSKCON;
struct RSKOBJF;
struct NameHead;

// The object entry of the analysis of that name, or null.
RSKOBJF* rskanl(RSKCON* con, const NameHead* name);

}  // namespace qor
