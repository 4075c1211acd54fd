/*
 * Stores the addresses of routines from the higher floors in the global table `higher`, so that
 * lower code can call them without naming them at link time. Control arrives through the
 * constructor of a FillHigherRoutines object, such as the one in fill_at_load.cpp. Nothing is
 * called here: the routines run later, when a caller goes through a slot. Taking their addresses
 * still makes each one a link dependency of any program that contains this code.
 */
#include "modules/vectors/higher_routines.h"

#include "analysis/instrument_statistics.h"
#include "analysis/simulation_kernel.h"
#include "compiler/run_routines.h"
#include "credit/compiler_routines.h"
#include "credit/counterparty_scoring.h"
#include "envstore/model_routines.h"
#include "records/analysis_define.h"
#include "run/driver/phase_dispatch.h"
#include "run/driver/results_file.h"
#include "run/driver/run_setup.h"
#include "run/pricing/instrument_dependencies.h"
#include "engine/higher_routines.h"
#include "working/working_memory.h"

namespace qor {

void fill_higher_routines() {
  // A reference, so the stores reach the shared table itself; a copy would be lost on return.
  HigherRoutines& h = higher;
  // The left name is a member of the table, the right one the function in namespace qor. A
  // function whose signature does not fit its slot stops the build at its line.
  h.run_allocate = &run_allocate;
  h.bind_cpty_reference = &bind_cpty_reference;
  h.release_run_setup = &release_run_setup;
  h.end_instrument_setup = &end_instrument_setup;
  h.resolve_kind_base = &resolve_kind_base;
  h.build_result = &build_result;
  h.rskresr = &rskresr;
  h.results_run_identity = &results_run_identity;
  h.rskanl = &rskanl;
  h.rsasta0 = &rsasta0;
  h.place_outvar_slots = &place_outvar_slots;
  h.rssclsa = &rssclsa;
  h.rssenla = &rssenla;
  h.rssenlt = &rssenlt;
  h.rssenva = &rssenva;
  h.rssenvt = &rssenvt;
  h.rssenvx = &rssenvx;
  h.rssenvz = &rssenvz;
  h.rssobds = &rssobds;
  h.rssofid = &rssofid;
  h.rssofif = &rssofif;
  h.rssofiq = &rssofiq;
  h.rssoutz = &rssoutz;
  h.rssprpb = &rssprpb;
  h.rsspthl = &rsspthl;
  h.rssptyd = &rssptyd;
  h.rssrpt = &rssrpt;
  h.rsssec = &rsssec;
  h.rssseca = &rssseca;
  h.rsstrnt = &rsstrnt;
  h.mdledel = &mdledel;
  h.mdledup = &mdledup;
  h.rskput = &rskput;
  h.rskrep = &rskrep;
  h.rskweb = &rskweb;
  h.check_system_var_in_ms = &check_system_var_in_ms;
  h.rskcmpd = &rskcmpd;
  h.rskcmpg = &rskcmpg;
  h.rskecmp = &rskecmp;
  h.rskicmp = &rskicmp;
  h.rskmact = &rskmact;
  h.rskpush = &rskpush;
  h.rskrcmp = &rskrcmp;
  h.rskrsvf = &rskrsvf;
  h.rskrsvv = &rskrsvv;
  h.rskrsvx = &rskrsvx;
  h.rskxcmp = &rskxcmp;
  h.zsubend = &zsubend;
  h.zsubini = &zsubini;
  h.zsubmit = &zsubmit;
  // Order carries no meaning here, since each store names its member; the rows of vectors 381 and
  // 383 must instead follow their slot numbers.
  h.rskrsvt = &rskrsvt;
  h.rskgact = &rskgact;
  h.compiling_method_kind = &compiling_method_kind;
  h.rskrefv = &rskrefv;
  h.rskexec_workers = &rskexec_workers;
  h.rskexec_per_worker = &rskexec_per_worker;
  h.rskpme = &rskpme;
  h.rsklgn = &rsklgn;
  h.rskdgv = &rskdgv;
  h.rskltv = &rskltv;
  h.cshflw = &cshflw;
  h.rskderc = &rskderc;
  h.rskoutve = &rskoutve;
  h.rskpvcf = &rskpvcf;
  h.rskregfx = &rskregfx;
  h.rskgetfx = &rskgetfx;
  h.rskant = &rskant;
  h.rskmlvl = &rskmlvl;
  h.rskmpw = &rskmpw;
  h.rskmexp = &rskmexp;
  h.analyses_levels = &analyses_levels;
  h.copy_portfolio_from_v6 = &copy_portfolio_from_v6;
  h.analysis_kind_label = &analysis_kind_label;
  h.rsacexa = &rsacexa;
  h.rsacfla = &rsacfla;
  h.rsacsma = &rsacsma;
  h.rsadela = &rsadela;
  h.rsadvra = &rsadvra;
  h.rsafaca = &rsafaca;
  h.rsafacg = &rsafacg;
  h.rsafacp = &rsafacp;
  h.rsafacs = &rsafacs;
  h.rsahsma = &rsahsma;
  h.rsamsma = &rsamsma;
  h.rsamtma = &rsamtma;
  h.rsapeqa = &rsapeqa;
  h.rsaplca = &rsaplca;
  h.rsaplsa = &rsaplsa;
  h.rsaporta = &rsaporta;
  h.rsascna = &rsascna;
  h.rsasimb = &rsasimb;
  h.rsassma = &rsassma;
  h.rskanld = &rskanld;
  // Nothing loops over the members, so a slot added to HigherRoutines needs its own store here and
  // the header declaring its routine.
  h.rskanlf = &rskanlf;
}

}  // namespace qor
