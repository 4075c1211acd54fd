// Routine vector 381: the engine's services as other modules reach them, a typed table of
// routine addresses in slot order (three header words and slot 0 first, owned by the host
// once the table is exported). Slots whose services are not part of this build stay empty.
#pragma once
#include <cstddef>

#include "records/routine_vectors.h"
#include "records/analysis_define.h"
#include "records/code_submission.h"
#include "records/rskcmp.h"
#include "credit/config_print.h"
#include "credit/counterparty_config.h"
#include "credit/counterparty_scoring.h"
#include "credit/mitigation_config.h"
#include "credit/xml_documents.h"
#include "engine/analysis_kinds.h"
#include "engine/arrays.h"
#include "engine/audit.h"
#include "engine/calendars.h"
#include "engine/categories.h"
#include "engine/code_tables.h"
#include "engine/cross_classes.h"
#include "engine/currencies.h"
#include "engine/data_sources.h"
#include "engine/definition_datasets.h"
#include "engine/filters.h"
#include "engine/instrument_types.h"
#include "engine/market_data_readers.h"
#include "engine/market_data_registry.h"
#include "engine/methods.h"
#include "engine/models.h"
#include "engine/names.h"
#include "engine/options.h"
#include "engine/parameter_matrices.h"
#include "engine/position_filters.h"
#include "engine/projects.h"
#include "engine/run_context_startup.h"
#include "engine/run_lists.h"
#include "engine/search_path.h"
#include "engine/statistics_sets.h"
#include "engine/symbol_table.h"
#include "engine/system_variables.h"
#include "engine/time_grids.h"
#include "engine/transformation_sets.h"
#include "engine/type_names.h"
#include "engine/value_nodes.h"
#include "engine/variable_print.h"
#include "engine/variables.h"
#include "engine/output_routines.h"
#include "results/aggregation.h"
#include "results/reports.h"
#include "results/web_reports.h"
#include "run/pricing/market_rates.h"
#include "run/portfolio/portfolio_access.h"
#include "run/portfolio/portfolio_print.h"
#include "run/pricing/price_statement.h"
#include "run/portfolio/read_statement.h"
#include "run/driver/run_driver.h"
#include "working/working_memory.h"
#include "support/hash_table.h"
#include "support/memory_dataset.h"
#include "engine/run_timers.h"
#include "credit/self_tests.h"
#include "support/utility_file.h"


namespace qor {

// The withdrawal of the vector (slot 1): the host's result of the withdrawal.
unsigned rskatrm();


using Unfilled = void (*)();

struct RSKATBL {
  void* header[3];
  void* slot0;
  decltype(&qor::rskatrm) rskatrm;                                      // 1
  decltype(&qor::rskinit) rskinit;                                      // 2
  decltype(&qor::rsk0) rsk0;                                            // 3
  decltype(&qor::rskterm) rskterm;                                      // 4
  decltype(&qor::rskactd) rskactd;                                      // 5
  decltype(&qor::rskadti) rskadti;                                      // 6
  decltype(&qor::rskadtp) rskadtp;                                      // 7
  decltype(&qor::rskalgn) rskalgn;                                      // 8
  decltype(&qor::rskaltb) rskaltb;                                      // 9
  decltype(&qor::rskanl) rskanl;                                        // 10
  decltype(&qor::rskanlc) rskanlc;                                      // 11
  decltype(&qor::rskanld) rskanld;                                      // 12
  decltype(&qor::rskanlf) rskanlf;                                      // 13
  decltype(&qor::rskanlp) rskanlp;                                      // 14
  decltype(&qor::rskarya) rskarya;                                      // 15
  decltype(&qor::rskaryb) rskaryb;                                      // 16
  decltype(&qor::rskaryc) rskaryc;                                      // 17
  decltype(&qor::rskaryp) rskaryp;                                      // 18
  decltype(&qor::rskaryr) rskaryr;                                      // 19
  decltype(&qor::rskaryw) rskaryw;                                      // 20
  decltype(&qor::rskcaad) rskcaad;                                      // 21
  decltype(&qor::rskcaam) rskcaam;                                      // 22
  decltype(&qor::rskcabd) rskcabd;                                      // 23
  decltype(&qor::rskcal) rskcal;                                        // 24
  decltype(&qor::rskcalc) rskcalc;                                      // 25
  decltype(&qor::rskcald) rskcald;                                      // 26
  decltype(&qor::rskcalf) rskcalf;                                      // 27
  decltype(&qor::rskcalp) rskcalp;                                      // 28
  decltype(&qor::rskcanb) rskcanb;                                      // 29
  decltype(&qor::rskcapb) rskcapb;                                      // 30
  decltype(&qor::rskcat) rskcat;                                        // 31
  decltype(&qor::rskcata) rskcata;                                      // 32
  decltype(&qor::rskcatc) rskcatc;                                      // 33
  decltype(&qor::rskcatd) rskcatd;                                      // 34
  decltype(&qor::rskcatf) rskcatf;                                      // 35
  decltype(&qor::rskcatp) rskcatp;                                      // 36
  decltype(&qor::rskcatr) rskcatr;                                      // 37
  decltype(&qor::rskcatw) rskcatw;                                      // 38
  decltype(&qor::rskccs) rskccs;                                        // 39
  decltype(&qor::rskccsa) rskccsa;                                      // 40
  decltype(&qor::rskccsc) rskccsc;                                      // 41
  decltype(&qor::rskccsd) rskccsd;                                      // 42
  decltype(&qor::rskccsf) rskccsf;                                      // 43
  decltype(&qor::rskccsp) rskccsp;                                      // 44
  decltype(&qor::rskcdac) rskcdac;                                      // 45
  decltype(&qor::rskcdad) rskcdad;                                      // 46
  decltype(&qor::rskcdts) rskcdts;                                      // 47
  decltype(&qor::rskcdds) rskcdds;                                      // 48
  decltype(&qor::rskcddt) rskcddt;                                      // 49
  decltype(&qor::rskcddd) rskcddd;                                      // 50
  decltype(&qor::rskcdat) rskcdat;                                      // 51
  decltype(&qor::rskcdek) rskcdek;                                      // 52
  decltype(&qor::rskcded) rskcded;                                      // 53
  decltype(&qor::rskcdem) rskcdem;                                      // 54
  decltype(&qor::rskcdmd) rskcdmd;                                      // 55
  decltype(&qor::rskcdoc) rskcdoc;                                      // 56
  decltype(&qor::rskcdpd) rskcdpd;                                      // 57
  decltype(&qor::rskcdpr) rskcdpr;                                      // 58
  decltype(&qor::rskcdpt) rskcdpt;                                      // 59
  decltype(&qor::rskcdrg) rskcdrg;                                      // 60
  decltype(&qor::rskcdst) rskcdst;                                      // 61
  decltype(&qor::rskcdsu) rskcdsu;                                      // 62
  decltype(&qor::rskcdtu) rskcdtu;                                      // 63
  decltype(&qor::rskcdva) rskcdva;                                      // 64
  decltype(&qor::rskcdda) rskcdda;                                      // 65
  decltype(&qor::rskcdvk) rskcdvk;                                      // 66
  decltype(&qor::rskcddk) rskcddk;                                      // 67
  decltype(&qor::rskcdtp) rskcdtp;                                      // 68
  decltype(&qor::rskckrt) rskckrt;                                      // 69
  decltype(&qor::rskckt) rskckt;                                        // 70
  decltype(&qor::rskckr) rskckr;                                        // 71
  decltype(&qor::rskcmpg) rskcmpg;                                      // 72
  decltype(&qor::rskcnac) rskcnac;                                      // 73
  decltype(&qor::rskcsac) rskcsac;                                      // 74
  decltype(&qor::rskcnts) rskcnts;                                      // 75
  decltype(&qor::rskcnva) rskcnva;                                      // 76
  decltype(&qor::rskcptytypep) rskcptytypep;                            // 77
  decltype(&qor::rskcptydatasetp) rskcptydatasetp;                      // 78
  decltype(&qor::rskcptydatasetsp) rskcptydatasetsp;                    // 79
  decltype(&qor::rskcsts) rskcsts;                                      // 80
  decltype(&qor::rskcsat) rskcsat;                                      // 81
  decltype(&qor::rskcsek) rskcsek;                                      // 82
  decltype(&qor::rskcsem) rskcsem;                                      // 83
  decltype(&qor::rskcsdt) rskcsdt;                                      // 84
  decltype(&qor::rskcsmd) rskcsmd;                                      // 85
  decltype(&qor::rskcsoc) rskcsoc;                                      // 86
  decltype(&qor::rskcspd) rskcspd;                                      // 87
  decltype(&qor::rskcspt) rskcspt;                                      // 88
  decltype(&qor::rskcsrg) rskcsrg;                                      // 89
  decltype(&qor::rskcsst) rskcsst;                                      // 90
  decltype(&qor::rskcssu) rskcssu;                                      // 91
  decltype(&qor::rskcstu) rskcstu;                                      // 92
  decltype(&qor::rskcsva) rskcsva;                                      // 93
  decltype(&qor::rskcsac) rskcsac_94;                                   // 94
  decltype(&qor::rskcsvk) rskcsvk;                                      // 95
  decltype(&qor::rskclbf) rskclbf;                                      // 96
  decltype(&qor::rskclbp) rskclbp;                                      // 97
  decltype(&qor::rskclbi) rskclbi;                                      // 98
  decltype(&qor::rskcls) rskcls;                                        // 99
  decltype(&qor::rskclsd) rskclsd;                                      // 100
  decltype(&qor::rskclsf) rskclsf;                                      // 101
  decltype(&qor::rskclsi) rskclsi;                                      // 102
  decltype(&qor::rskclsp) rskclsp;                                      // 103
  decltype(&qor::rskclsr) rskclsr;                                      // 104
  decltype(&qor::rskclsv) rskclsv;                                      // 105
  decltype(&qor::rskclsw) rskclsw;                                      // 106
  decltype(&qor::rskcur) rskcur;                                        // 107
  decltype(&qor::rskcur0) rskcur0;                                      // 108
  decltype(&qor::rskcurm) rskcurm;                                      // 109
  decltype(&qor::rskcurp) rskcurp;                                      // 110
  decltype(&qor::rskdat) rskdat;                                        // 111
  decltype(&qor::rskdata) rskdata;                                      // 112
  decltype(&qor::rskdatc) rskdatc;                                      // 113
  decltype(&qor::rskdatd) rskdatd;                                      // 114
  decltype(&qor::rskdatf) rskdatf;                                      // 115
  decltype(&qor::rskdatp) rskdatp;                                      // 116
  decltype(&qor::rskdatr) rskdatr;                                      // 117
  decltype(&qor::rskdflt) rskdflt;                                      // 118
  decltype(&qor::rskfx) rskfx;                                          // 119
  decltype(&qor::rskfxp) rskfxp;                                        // 120
  decltype(&qor::rskfxp1) rskfxp1;                                      // 121
  decltype(&qor::rskgrp0) rskgrp0;                                      // 122
  decltype(&qor::rskgrp1) rskgrp1;                                      // 123
  decltype(&qor::rskgrp2) rskgrp2;                                      // 124
  decltype(&qor::rskgrp3) rskgrp3;                                      // 125
  decltype(&qor::rskgrp4) rskgrp4;                                      // 126
  decltype(&qor::rskgrp5) rskgrp5;                                      // 127
  decltype(&qor::rskgrp6) rskgrp6;                                      // 128
  decltype(&qor::rskgrpd) rskgrpd;                                      // 129
  decltype(&qor::rskgrpf) rskgrpf;                                      // 130
  decltype(&qor::rskgrpi) rskgrpi;                                      // 131
  decltype(&qor::rskgrps) rskgrps;                                      // 132
  decltype(&qor::rskgrpx) rskgrpx;                                      // 133
  decltype(&qor::rskgrpy) rskgrpy;                                      // 134
  decltype(&qor::rskgrpz) rskgrpz;                                      // 135
  decltype(&qor::rskgtya) rskgtya;                                      // 136
  decltype(&qor::rskgtyc) rskgtyc;                                      // 137
  decltype(&qor::rskgtyg) rskgtyg;                                      // 138
  decltype(&qor::rskgtyi) rskgtyi;                                      // 139
  decltype(&qor::rskgtys) rskgtys;                                      // 140
  decltype(&qor::rskhier) rskhier;                                      // 141
  decltype(&qor::rskids) rskids;                                        // 142
  decltype(&qor::rskidsa) rskidsa;                                      // 143
  decltype(&qor::rskidsd) rskidsd;                                      // 144
  decltype(&qor::rskidsf) rskidsf;                                      // 145
  decltype(&qor::rskidsp) rskidsp;                                      // 146
  decltype(&qor::rsklsta) rsklsta;                                      // 147
  decltype(&qor::rsklstf) rsklstf;                                      // 148
  decltype(&qor::rskmdsc) rskmdsc;                                      // 149
  decltype(&qor::rskmdso) rskmdso;                                      // 150
  decltype(&qor::rskmem0) rskmem0;                                      // 151
  decltype(&qor::rskmem1) rskmem1;                                      // 152
  decltype(&qor::rskmemf) rskmemf;                                      // 153
  decltype(&qor::rskmittypep) rskmittypep;                              // 154
  decltype(&qor::rskmitdatasetp) rskmitdatasetp;                        // 155
  decltype(&qor::rskmitdatasetsp) rskmitdatasetsp;                      // 156
  decltype(&qor::rskmod) rskmod;                                        // 157
  decltype(&qor::rskmodd) rskmodd;                                      // 158
  decltype(&qor::rskmodp) rskmodp;                                      // 159
  decltype(&qor::rskmsp) rskmsp;                                        // 160
  decltype(&qor::rskmtm) rskmtm;                                        // 161
  decltype(&qor::rskname) rskname;                                      // 162
  decltype(&qor::rsknamx) rsknamx;                                      // 163
  decltype(&qor::rskoptg) rskoptg;                                      // 164
  decltype(&qor::rskoptp) rskoptp;                                      // 165
  decltype(&qor::rskopts) rskopts;                                      // 166
  Unfilled rskout = nullptr;                                            // 167
  Unfilled rskoutd = nullptr;                                           // 168
  Unfilled rskoutf = nullptr;                                           // 169
  Unfilled rskoutp = nullptr;                                           // 170
  Unfilled rskoutv = nullptr;                                           // 171
  Unfilled rskoutx = nullptr;                                           // 172
  decltype(&qor::rskpnam) rskpnam;                                      // 173
  decltype(&qor::rskpid) rskpid;                                        // 174
  decltype(&qor::rskpida) rskpida;                                      // 175
  decltype(&qor::rskpidm) rskpidm;                                      // 176
  decltype(&qor::rskpmx) rskpmx;                                        // 177
  decltype(&qor::rskpmxc) rskpmxc;                                      // 178
  decltype(&qor::rskpmxd) rskpmxd;                                      // 179
  decltype(&qor::rskpmxf) rskpmxf;                                      // 180
  decltype(&qor::rskpmxp) rskpmxp;                                      // 181
  decltype(&qor::rskpmx0) rskpmx0;                                      // 182
  decltype(&qor::rskpdsd) rskpdsd;                                      // 183
  decltype(&qor::rskpdsp) rskpdsp;                                      // 184
  decltype(&qor::rskpdsr) rskpdsr;                                      // 185
  decltype(&qor::rskpos) rskpos;                                        // 186
  decltype(&qor::rskposc) rskposc;                                      // 187
  decltype(&qor::rskposd) rskposd;                                      // 188
  decltype(&qor::rskposf) rskposf;                                      // 189
  decltype(&qor::rskposp) rskposp;                                      // 190
  decltype(&qor::rskprj) rskprj;                                        // 191
  decltype(&qor::rskprja) rskprja;                                      // 192
  decltype(&qor::rskprjc) rskprjc;                                      // 193
  decltype(&qor::rskprjd) rskprjd;                                      // 194
  decltype(&qor::rskprjf) rskprjf;                                      // 195
  decltype(&qor::rskprjp) rskprjp;                                      // 196
  decltype(&qor::rskprjr) rskprjr;                                      // 197
  decltype(&qor::rskprs) rskprs;                                        // 198
  decltype(&qor::rskprsa) rskprsa;                                      // 199
  decltype(&qor::rskprsc) rskprsc;                                      // 200
  decltype(&qor::rskprsd) rskprsd;                                      // 201
  decltype(&qor::rskprsf) rskprsf;                                      // 202
  decltype(&qor::rskprsp) rskprsp;                                      // 203
  decltype(&qor::rskpsfc) rskpsfc;                                      // 204
  decltype(&qor::rskpsfe) rskpsfe;                                      // 205
  decltype(&qor::rskpsfo) rskpsfo;                                      // 206
  decltype(&qor::rskpsfv) rskpsfv;                                      // 207
  decltype(&qor::rskpth) rskpth;                                        // 208
  decltype(&qor::rskpthd) rskpthd;                                      // 209
  decltype(&qor::rskpthf) rskpthf;                                      // 210
  decltype(&qor::rskpthg) rskpthg;                                      // 211
  decltype(&qor::rskpthp) rskpthp;                                      // 212
  decltype(&qor::rskpthr) rskpthr;                                      // 213
  decltype(&qor::rskpths) rskpths;                                      // 214
  decltype(&qor::rskpthw) rskpthw;                                      // 215
  decltype(&qor::rskpthy) rskpthy;                                      // 216
  decltype(&qor::rskpthz) rskpthz;                                      // 217
  decltype(&qor::rskptlr) rskptlr;                                      // 218
  decltype(&qor::rskrate) rskrate;                                      // 219
  decltype(&qor::rskread) rskread;                                      // 220
  decltype(&qor::rskread1) rskread1;                                    // 221
  decltype(&qor::rskrefr) rskrefr;                                      // 222
  decltype(&qor::rskrefw) rskrefw;                                      // 223
  Unfilled rskrep = nullptr;                                            // 224
  Unfilled rskrepd = nullptr;                                           // 225
  Unfilled rskrepf = nullptr;                                           // 226
  Unfilled rskrepp = nullptr;                                           // 227
  Unfilled rskrepr = nullptr;                                           // 228
  decltype(&qor::rskrole) rskrole;                                      // 229
  decltype(&qor::rskrun) rskrun;                                        // 230
  Unfilled rsksfde = nullptr;                                           // 231
  decltype(&qor::rsksize) rsksize;                                      // 232
  decltype(&qor::rsksym) rsksym;                                        // 233
  decltype(&qor::rsksymd) rsksymd;                                      // 234
  decltype(&qor::rsksymf) rsksymf;                                      // 235
  decltype(&qor::rsksyml) rsksyml;                                      // 236
  decltype(&qor::rsksymp) rsksymp;                                      // 237
  decltype(&qor::rskstr) rskstr;                                        // 238
  decltype(&qor::rsktbla) rsktbla;                                      // 239
  decltype(&qor::rsktblc) rsktblc;                                      // 240
  Unfilled rsktdf = nullptr;                                            // 241
  Unfilled rsktdfp = nullptr;                                           // 242
  Unfilled rsktdfd = nullptr;                                           // 243
  Unfilled rsktdff = nullptr;                                           // 244
  decltype(&qor::rsktgd) rsktgd;                                        // 245
  decltype(&qor::rsktgda) rsktgda;                                      // 246
  decltype(&qor::rsktgdc) rsktgdc;                                      // 247
  decltype(&qor::rsktgdd) rsktgdd;                                      // 248
  decltype(&qor::rsktgde) rsktgde;                                      // 249
  decltype(&qor::rsktgdf) rsktgdf;                                      // 250
  decltype(&qor::rsktgdp) rsktgdp;                                      // 251
  decltype(&qor::rsktmr1) rsktmr1;                                      // 252
  decltype(&qor::rsktmr2) rsktmr2;                                      // 253
  decltype(&qor::rsktmri) rsktmri;                                      // 254
  decltype(&qor::rsktmrs) rsktmrs;                                      // 255
  decltype(&qor::rsktmre) rsktmre;                                      // 256
  decltype(&qor::rsktmro) rsktmro;                                      // 257
  decltype(&qor::rsktrad) rsktrad;                                      // 258
  decltype(&qor::rsktrai) rsktrai;                                      // 259
  decltype(&qor::rsktraf) rsktraf;                                      // 260
  decltype(&qor::rsktraw) rsktraw;                                      // 261
  decltype(&qor::rsktrap) rsktrap;                                      // 262
  decltype(&qor::rsktra0) rsktra0;                                      // 263
  decltype(&qor::rsktrao) rsktrao;                                      // 264
  decltype(&qor::rsktrac) rsktrac;                                      // 265
  decltype(&qor::rsktras) rsktras;                                      // 266
  decltype(&qor::rsktra1) rsktra1;                                      // 267
  decltype(&qor::rsktriw) rsktriw;                                      // 268
  decltype(&qor::rsktrn) rsktrn;                                        // 269
  decltype(&qor::rsktrnl) rsktrnl;                                      // 270
  decltype(&qor::rsktrnp) rsktrnp;                                      // 271
  decltype(&qor::rsktrni) rsktrni;                                      // 272
  decltype(&qor::rsktrnc) rsktrnc;                                      // 273
  decltype(&qor::rsktrnd) rsktrnd;                                      // 274
  decltype(&qor::rsktrnf) rsktrnf;                                      // 275
  decltype(&qor::rsktrns) rsktrns;                                      // 276
  decltype(&qor::rsktrn0) rsktrn0;                                      // 277
  decltype(&qor::rskitrn) rskitrn;                                      // 278
  decltype(&qor::rskptrn) rskptrn;                                      // 279
  decltype(&qor::rskctrn) rskctrn;                                      // 280
  decltype(&qor::rsktsg) rsktsg;                                        // 281
  decltype(&qor::rsktsga) rsktsga;                                      // 282
  decltype(&qor::rsktsgc) rsktsgc;                                      // 283
  decltype(&qor::rsktsgd) rsktsgd;                                      // 284
  decltype(&qor::rsktsgf) rsktsgf;                                      // 285
  decltype(&qor::rsktsgp) rsktsgp;                                      // 286
  decltype(&qor::rskvalc) rskvalc;                                      // 287
  decltype(&qor::rskvaln) rskvaln;                                      // 288
  decltype(&qor::rskvalp) rskvalp;                                      // 289
  decltype(&qor::rskvar) rskvar;                                        // 290
  decltype(&qor::rskvar0) rskvar0;                                      // 291
  decltype(&qor::rskvar1) rskvar1;                                      // 292
  decltype(&qor::rskvara) rskvara;                                      // 293
  decltype(&qor::rskvarb) rskvarb;                                      // 294
  decltype(&qor::rskvarc) rskvarc;                                      // 295
  decltype(&qor::rskvard) rskvard;                                      // 296
  decltype(&qor::rskvarf) rskvarf;                                      // 297
  decltype(&qor::rskvari) rskvari;                                      // 298
  decltype(&qor::rskvarm) rskvarm;                                      // 299
  decltype(&qor::rskvarn) rskvarn;                                      // 300
  decltype(&qor::rskvarp) rskvarp;                                      // 301
  decltype(&qor::rskvarr) rskvarr;                                      // 302
  decltype(&qor::rskvarw) rskvarw;                                      // 303
  decltype(&qor::rskvc) rskvc;                                          // 304
  decltype(&qor::rskvf) rskvf;                                          // 305
  decltype(&qor::rskweb) rskweb;                                        // 306
  decltype(&qor::rskwebd) rskwebd;                                      // 307
  decltype(&qor::rskwebf) rskwebf;                                      // 308
  decltype(&qor::rskwebp) rskwebp;                                      // 309
  decltype(&qor::rskwebr) rskwebr;                                      // 310
  decltype(&qor::rskwhr) rskwhr;                                        // 311
  decltype(&qor::rskwhra) rskwhra;                                      // 312
  decltype(&qor::rskwhrc) rskwhrc;                                      // 313
  decltype(&qor::rskwhrd) rskwhrd;                                      // 314
  decltype(&qor::rskwhrf) rskwhrf;                                      // 315
  decltype(&qor::rskwhrp) rskwhrp;                                      // 316
  decltype(&qor::rskwhru) rskwhru;                                      // 317
  decltype(&qor::rskwhrv) rskwhrv;                                      // 318
  decltype(&qor::rsktbla) rsktbla_319;                                  // 319
  decltype(&qor::rsktblf) rsktblf;                                      // 320
  Unfilled rsadela = nullptr;                                           // 321
  decltype(&qor::rsamtma) rsamtma;                                      // 322
  Unfilled rsascna = nullptr;                                           // 323
  Unfilled rsaplca = nullptr;                                           // 324
  Unfilled rsaplsa = nullptr;                                           // 325
  decltype(&qor::rsacexa) rsacexa;                                      // 326
  decltype(&qor::rsafaca) rsafaca;                                      // 327
  decltype(&qor::rsafacg) rsafacg;                                      // 328
  decltype(&qor::rsafacp) rsafacp;                                      // 329
  decltype(&qor::rsafacs) rsafacs;                                      // 330
  Unfilled rsadvra = nullptr;                                           // 331
  Unfilled rsapeqa = nullptr;                                           // 332
  Unfilled rsahsma = nullptr;                                           // 333
  Unfilled rsacsma = nullptr;                                           // 334
  Unfilled rsamsma = nullptr;                                           // 335
  Unfilled rsaporta = nullptr;                                          // 336
  Unfilled rsasimb = nullptr;                                           // 337
  Unfilled rsassma = nullptr;                                           // 338
  Unfilled rsacfla = nullptr;                                           // 339
  decltype(&qor::rskicmp) rskicmp;                                      // 340
  decltype(&qor::rskecmp) rskecmp;                                      // 341
  decltype(&qor::rskcmp0) rskcmp0;                                      // 342
  decltype(&qor::rskocmp) rskocmp;                                      // 343
  decltype(&qor::rskcndt) rskcndt;                                      // 344
  decltype(&qor::close_dataset) close_dataset;                          // 345
  decltype(&qor::close_cpty_ds) close_cpty_ds;                          // 346
  decltype(&qor::create_hash_item) create_hash_item;                    // 347
  decltype(&qor::delete_cpty) delete_cpty;                              // 348
  decltype(&qor::delete_cpty_con) delete_cpty_con;                      // 349
  decltype(&qor::delete_cpty_type) delete_cpty_type;                    // 350
  decltype(&qor::delete_cpty_var) delete_cpty_var;                      // 351
  decltype(&qor::delete_dataset) delete_dataset;                        // 352
  decltype(&qor::del_hash_table) del_hash_table;                        // 353
  decltype(&qor::del_hash_item) del_hash_item;                          // 354
  decltype(&qor::enumerate_table) enumerate_table;                      // 355
  decltype(&qor::hash_query) hash_query;                                // 356
  decltype(&qor::hash_insert) hash_insert;                              // 357
  decltype(&qor::hash_remove) hash_remove;                              // 358
  decltype(&qor::get_num_items) get_num_items;                          // 359
  decltype(&qor::mit_add_super) mit_add_super;                          // 360
  decltype(&qor::new_cpty) new_cpty;                                    // 361
  decltype(&qor::new_cpty_con) new_cpty_con;                            // 362
  decltype(&qor::new_cpty_ds) new_cpty_ds;                              // 363
  decltype(&qor::new_cpty_model) new_cpty_model;                        // 364
  decltype(&qor::new_cpty_type) new_cpty_type;                          // 365
  decltype(&qor::new_cpty_var) new_cpty_var;                            // 366
  decltype(&qor::new_dataset) new_dataset;                              // 367
  decltype(&qor::new_dataset_var) new_dataset_var;                      // 368
  decltype(&qor::new_dataset_obs) new_dataset_obs;                      // 369
  decltype(&qor::new_hash_table) new_hash_table;                        // 370
  decltype(&qor::new_hash_item) new_hash_item;                          // 371
  decltype(&qor::new_mit_con) new_mit_con;                              // 372
  decltype(&qor::new_mit_ds) new_mit_ds;                                // 373
  decltype(&qor::new_mit_type) new_mit_type;                            // 374
  decltype(&qor::new_mit_var) new_mit_var;                              // 375
  decltype(&qor::open_dataset) open_dataset;                            // 376
  decltype(&qor::open_cpty_input) open_cpty_input;                      // 377
  decltype(&qor::open_cpty_output) open_cpty_output;                    // 378
  decltype(&qor::read_obs) read_obs;                                    // 379
  decltype(&qor::remove_obs) remove_obs;                                // 380
  decltype(&qor::set_mode) set_mode;                                    // 381
  decltype(&qor::write_obs) write_obs;                                  // 382
  decltype(&qor::zsubmit) zsubmit;                                      // 383
  decltype(&qor::unittest_stmt) unittest_stmt;                          // 384
  decltype(&qor::rskrsvcpty) rskrsvcpty;                                // 385
  decltype(&qor::utility_read) utility_read;                            // 386
  decltype(&qor::utility_write) utility_write;                          // 387
  decltype(&qor::new_utilfile) new_utilfile;                            // 388
  decltype(&qor::delete_utilfile) delete_utilfile;                      // 389
  decltype(&qor::open_utilfile) open_utilfile;                          // 390
  decltype(&qor::close_utilfile) close_utilfile;                        // 391
  decltype(&qor::cpty_add_super) cpty_add_super;                        // 392
  decltype(&qor::rskcptyxmlinit) rskcptyxmlinit;                        // 393
  decltype(&qor::rskcptyxmlfree) rskcptyxmlfree;                        // 394
  decltype(&qor::rskcptyxmlparse) rskcptyxmlparse;                      // 395
  decltype(&qor::rskcptybuildxml) rskcptybuildxml;                      // 396
  decltype(&qor::new_cpty_catdesc) new_cpty_catdesc;                    // 397
  decltype(&qor::rskmitxmlinit) rskmitxmlinit;                          // 398
  decltype(&qor::rskmitxmlfree) rskmitxmlfree;                          // 399
  decltype(&qor::rskmitxmlparse) rskmitxmlparse;                        // 400
  decltype(&qor::rskmitbuildxml) rskmitbuildxml;                        // 401
  decltype(&qor::new_mit_catdesc) new_mit_catdesc;                      // 402
  decltype(&qor::fill_currency_table) fill_currency_table;              // 403
  decltype(&qor::is_simulation) is_simulation;                          // 404
  decltype(&qor::is_sensitivity) is_sensitivity;                        // 405
  decltype(&qor::is_scenario) is_scenario;                              // 406
  decltype(&qor::is_mtm) is_mtm;                                        // 407
  decltype(&qor::number_of_outvars) number_of_outvars;                  // 408
  decltype(&qor::is_exposure_type_variable) is_exposure_type_variable;  // 409
};

extern RSKATBL rskatbl;

// The service name of every slot, [0] for slot 1.
extern const char* const kRskatblNames[kEngineSlots];

}  // namespace qor
