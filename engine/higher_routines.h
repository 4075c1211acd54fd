// The routines of higher floors that the lower floors call: one table of routine addresses,
// declared here on the engine's floor (the lowest floor that calls upward) and filled by
// modules/vectors/ when a module starts (fill_higher_routines). A lower floor never names a
// routine that a floor above it defines; it calls the slot, `higher.<routine>(...)`, so the
// direction of every such call shows where it is made.
#pragma once
#include <cstddef>

#include "engine/environment_routines.h"
#include "engine/output_routines.h"
#include "engine/run_routines.h"
#include "host/compiler.h"
#include "records/analysis_define.h"
#include "records/change_masks.h"
#include "records/code_submission.h"
#include "records/execution_block.h"
#include "records/program_blocks.h"
#include "records/rskcmp.h"

namespace qor {

struct AnalysisProcessing;
struct CMPCALL;
struct EditName;
struct RSKACT;
struct RSKCLS;
struct RSKCMP;
struct RSKTRN;
struct CptyReference;
struct RSKCON;
struct NameHead;
struct RSKEXEC;
struct RSKOBJF;
struct RSKPRJ;

struct HigherRoutines {
  // working/: the run's working memory (working/working_memory.h).
  void* (*run_allocate)(RSKCON* con, std::size_t size, MemoryCounter counter,
                        const char* label);
  // run/: pricing (credit/counterparty_scoring.h).
  int (*bind_cpty_reference)(RSKCON* con, const CptyReference* reference);
  // run/: the run's set-up and driver, as the working memory and the processing structures
  // call them (run/driver/run_setup.h, run/driver/phase_dispatch.h, run/driver/results_file.h).
  void (*release_run_setup)(RSKEXEC* x);
  void (*end_instrument_setup)(RSKCON* con);
  int (*resolve_kind_base)(RSKCON* con, AnalysisProcessing* aps);
  int (*build_result)(RSKCON* con, AnalysisProcessing* aps);
  int (*rskresr)(RSKCON* con, int sizing);
  int (*results_run_identity)(const char* path, double* checksum, int parts[4]);
  // envstore/: the environment store (engine/environment_routines.h).
  decltype(&qor::rssclsa) rssclsa;
  decltype(&qor::rssenla) rssenla;
  decltype(&qor::rssenlt) rssenlt;
  decltype(&qor::rssenva) rssenva;
  decltype(&qor::rssenvt) rssenvt;
  decltype(&qor::rssenvx) rssenvx;
  decltype(&qor::rssenvz) rssenvz;
  decltype(&qor::rssobds) rssobds;
  decltype(&qor::rssofid) rssofid;
  decltype(&qor::rssofif) rssofif;
  decltype(&qor::rssofiq) rssofiq;
  decltype(&qor::rssoutz) rssoutz;
  decltype(&qor::rssprpb) rssprpb;
  decltype(&qor::rsspthl) rsspthl;
  decltype(&qor::rssptyd) rssptyd;
  decltype(&qor::rssrpt) rssrpt;
  decltype(&qor::rsssec) rsssec;
  decltype(&qor::rssseca) rssseca;
  decltype(&qor::rsstrnt) rsstrnt;
  // frontend/editors/: the model catalog (envstore/model_routines.h).
  int (*mdledel)(const char* library, const EditName* catalog, const EditName* entry);
  int (*mdledup)(int replace, const char* library, const EditName* catalog,
                 const EditName* entry, const char* to_library, const EditName* to_catalog,
                 const EditName* to_entry);
  // results/: output data sets and reports (engine/output_routines.h).
  decltype(&qor::rskput) rskput;
  decltype(&qor::rskrep) rskrep;
  decltype(&qor::rskweb) rskweb;
  // compiler/: the method compiler and code submission (records/rskcmp.h,
  // records/change_masks.h, records/program_blocks.h, records/code_submission.h,
  // credit/compiler_routines.h).
  decltype(&qor::check_system_var_in_ms) check_system_var_in_ms;
  decltype(&qor::rskcmpd) rskcmpd;
  decltype(&qor::rskcmpg) rskcmpg;
  decltype(&qor::rskecmp) rskecmp;
  decltype(&qor::rskicmp) rskicmp;
  decltype(&qor::rskmact) rskmact;
  decltype(&qor::rskpush) rskpush;
  decltype(&qor::rskrcmp) rskrcmp;
  decltype(&qor::rskrsvf) rskrsvf;
  decltype(&qor::rskrsvv) rskrsvv;
  decltype(&qor::rskrsvx) rskrsvx;
  decltype(&qor::rskxcmp) rskxcmp;
  decltype(&qor::zsubend) zsubend;
  decltype(&qor::zsubini) zsubini;
  decltype(&qor::zsubmit) zsubmit;
  int (*rskrsvt)(RSKCON* con, RSKTRN* method);
  int (*rskgact)(RSKCON* con, RSKACT* action, RSKCLS* owner);
  char (*compiling_method_kind)(const CMPCALL* call, const RSKCMP* block);
  // run/: what the compiler installs and the compiled built-ins call while a run prices
  // (compiler/run_routines.h), the level pass and the conversion of portfolio files
  // (engine/run_routines.h).
  RSKVAR* (*rskrefv)(RSKCON* con, RSKVAR* reference);
  int (*rskexec_workers)(RSKCON* con);
  bool (*rskexec_per_worker)(RSKCON* con);
  CMPRUN rskpme, rsklgn, rskdgv, rskltv, cshflw, rskderc, rskoutve, rskpvcf, rskregfx, rskgetfx,
      rskant, rskmlvl, rskmpw, rskmexp;
  decltype(&qor::analyses_levels) analyses_levels;
  decltype(&qor::copy_portfolio_from_v6) copy_portfolio_from_v6;
  // analysis/: looking analyses up and their run-wide set-up (records/analysis_define.h,
  // analysis/instrument_statistics.h, analysis/simulation_kernel.h).
  RSKOBJF* (*rskanl)(RSKCON* con, const NameHead* name);
  // analysis/: the define services of the analysis kinds (records/analysis_define.h).
  decltype(&qor::analysis_kind_label) analysis_kind_label;
  decltype(&qor::rsacexa) rsacexa;
  decltype(&qor::rsacfla) rsacfla;
  decltype(&qor::rsacsma) rsacsma;
  decltype(&qor::rsadela) rsadela;
  decltype(&qor::rsadvra) rsadvra;
  decltype(&qor::rsafaca) rsafaca;
  decltype(&qor::rsafacg) rsafacg;
  decltype(&qor::rsafacp) rsafacp;
  decltype(&qor::rsafacs) rsafacs;
  decltype(&qor::rsahsma) rsahsma;
  decltype(&qor::rsamsma) rsamsma;
  decltype(&qor::rsamtma) rsamtma;
  decltype(&qor::rsapeqa) rsapeqa;
  decltype(&qor::rsaplca) rsaplca;
  decltype(&qor::rsaplsa) rsaplsa;
  decltype(&qor::rsaporta) rsaporta;
  decltype(&qor::rsascna) rsascna;
  decltype(&qor::rsasimb) rsasimb;
  decltype(&qor::rsassma) rsassma;
  decltype(&qor::rskanld) rskanld;
  decltype(&qor::rskanlf) rskanlf;
  int (*rsasta0)(RSKCON* con, RSKPRJ* project);
  void (*place_outvar_slots)(RSKCON* con);
};

// The slots; empty until a module (or a test program) fills them.
extern HigherRoutines higher;

}  // namespace qor
