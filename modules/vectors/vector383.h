// Routine vector 383: the environment store's services as other modules reach them, a typed
// table of routine addresses in slot order (three header words and slot 0 first, owned by the
// host once the table is exported). Slots whose services are not part of this build stay empty.
#pragma once
#include <cstddef>

#include "records/routine_vectors.h"
#include "envstore/access_rights.h"
#include "envstore/analysis_lists.h"
#include "envstore/counterparty_lists.h"
#include "envstore/cube_metadata.h"
#include "envstore/env_delete.h"
#include "envstore/env_files.h"
#include "envstore/env_import.h"
#include "envstore/env_save.h"
#include "envstore/environment.h"
#include "envstore/instrument_data_lists.h"
#include "envstore/instrument_type_lists.h"
#include "envstore/method_lists.h"
#include "envstore/object_catalog.h"
#include "envstore/object_kinds.h"
#include "envstore/object_lists.h"
#include "envstore/object_properties.h"
#include "envstore/option_lists.h"
#include "envstore/output_lists.h"
#include "envstore/output_properties.h"
#include "envstore/package_lists.h"
#include "envstore/project_lists.h"
#include "envstore/report_lists.h"
#include "envstore/report_registry.h"
#include "envstore/search_paths.h"
#include "envstore/variable_lists.h"


namespace qor {

// The withdrawal of the vector (slot 1): the host's result of the withdrawal.
unsigned rskctrm();


using Unfilled = void (*)();

struct RSKCTBL {
  void* header[3];
  void* slot0;
  decltype(&qor::rskctrm) rskctrm;            // 1
  decltype(&qor::rssanlg) rssanlg;            // 2
  decltype(&qor::rssanls) rssanls;            // 3
  decltype(&qor::rsscalg) rsscalg;            // 4
  decltype(&qor::rsscals) rsscals;            // 5
  decltype(&qor::rssccss) rssccss;            // 6
  decltype(&qor::rssccsg) rssccsg;            // 7
  decltype(&qor::rssclsg) rssclsg;            // 8
  decltype(&qor::rssclss) rssclss;            // 9
  decltype(&qor::rssclsl) rssclsl;            // 10
  decltype(&qor::rssclsa) rssclsa;            // 11
  decltype(&qor::rsscuds) rsscuds;            // 12
  decltype(&qor::rsscudr) rsscudr;            // 13
  decltype(&qor::rssdats) rssdats;            // 14
  decltype(&qor::rssdatg) rssdatg;            // 15
  decltype(&qor::rssenla) rssenla;            // 16
  decltype(&qor::rssenlt) rssenlt;            // 17
  decltype(&qor::rssenva) rssenva;            // 18
  decltype(&qor::rssenvc) rssenvc;            // 19
  decltype(&qor::rssenve) rssenve;            // 20
  decltype(&qor::rssenvf) rssenvf;            // 21
  decltype(&qor::rssenvl) rssenvl;            // 22
  decltype(&qor::rssenvp) rssenvp;            // 23
  decltype(&qor::rssenvs) rssenvs;            // 24
  decltype(&qor::rssenvt) rssenvt;            // 25
  decltype(&qor::rssenvv) rssenvv;            // 26
  decltype(&qor::rssenvx) rssenvx;            // 27
  decltype(&qor::rssenvy) rssenvy;            // 28
  decltype(&qor::rssensa) rssensa;            // 29
  decltype(&qor::rssensm) rssensm;            // 30
  decltype(&qor::rssenvi) rssenvi;            // 31
  decltype(&qor::rssenvz) rssenvz;            // 32
  decltype(&qor::rssench) rssench;            // 33
  decltype(&qor::rsseopg) rsseopg;            // 34
  decltype(&qor::rsseops) rsseops;            // 35
  decltype(&qor::rssfdc) rssfdc;              // 36
  decltype(&qor::rssfud) rssfud;              // 37
  decltype(&qor::rssidss) rssidss;            // 38
  decltype(&qor::rssidsg) rssidsg;            // 39
  decltype(&qor::rssimp0) rssimp0;            // 40
  decltype(&qor::rssimpc) rssimpc;            // 41
  decltype(&qor::rssimpi) rssimpi;            // 42
  decltype(&qor::rssimpm) rssimpm;            // 43
  decltype(&qor::rssimpo) rssimpo;            // 44
  decltype(&qor::rssimpr) rssimpr;            // 45
  decltype(&qor::rssimpv) rssimpv;            // 46
  decltype(&qor::rssimpx) rssimpx;            // 47
  decltype(&qor::rssobex) rssobex;            // 48
  decltype(&qor::rssobds) rssobds;            // 49
  decltype(&qor::rssoflf) rssoflf;            // 50
  decltype(&qor::rssoflo) rssoflo;            // 51
  decltype(&qor::rssofli) rssofli;            // 52
  decltype(&qor::rssofid) rssofid;            // 53
  decltype(&qor::rssofis) rssofis;            // 54
  decltype(&qor::rssofif) rssofif;            // 55
  decltype(&qor::rssofil) rssofil;            // 56
  decltype(&qor::rssofiq) rssofiq;            // 57
  decltype(&qor::rssopsg) rssopsg;            // 58
  decltype(&qor::rssopss) rssopss;            // 59
  decltype(&qor::rssopta) rssopta;            // 60
  decltype(&qor::rssoptg) rssoptg;            // 61
  decltype(&qor::rssoptr) rssoptr;            // 62
  decltype(&qor::rssopts) rssopts;            // 63
  decltype(&qor::rssoutg) rssoutg;            // 64
  decltype(&qor::rssoutl) rssoutl;            // 65
  decltype(&qor::rssouts) rssouts;            // 66
  decltype(&qor::rssoutz) rssoutz;            // 67
  decltype(&qor::rsspkg) rsspkg;              // 68
  decltype(&qor::rsspkgp) rsspkgp;            // 69
  decltype(&qor::rsspmxg) rsspmxg;            // 70
  decltype(&qor::rsspmxs) rsspmxs;            // 71
  decltype(&qor::rssposg) rssposg;            // 72
  decltype(&qor::rssposs) rssposs;            // 73
  decltype(&qor::rssprsg) rssprsg;            // 74
  decltype(&qor::rssprss) rssprss;            // 75
  decltype(&qor::rssprjg) rssprjg;            // 76
  decltype(&qor::rssprjs) rssprjs;            // 77
  decltype(&qor::rssprlb) rssprlb;            // 78
  decltype(&qor::rssprlg) rssprlg;            // 79
  decltype(&qor::rssprlp) rssprlp;            // 80
  decltype(&qor::rssprlr) rssprlr;            // 81
  decltype(&qor::rssprpb) rssprpb;            // 82
  decltype(&qor::rssprpr) rssprpr;            // 83
  decltype(&qor::rsspthl) rsspthl;            // 84
  decltype(&qor::rsspths) rsspths;            // 85
  decltype(&qor::rssptya) rssptya;            // 86
  decltype(&qor::rssptyd) rssptyd;            // 87
  decltype(&qor::rssptyg) rssptyg;            // 88
  decltype(&qor::rssptys) rssptys;            // 89
  decltype(&qor::rssrepg) rssrepg;            // 90
  decltype(&qor::rssrepi) rssrepi;            // 91
  decltype(&qor::rssreps) rssreps;            // 92
  decltype(&qor::rssrmbs) rssrmbs;            // 93
  decltype(&qor::rssrpt) rssrpt;              // 94
  decltype(&qor::rssrptl) rssrptl;            // 95
  decltype(&qor::rssrptc) rssrptc;            // 96
  decltype(&qor::rsssec) rsssec;              // 97
  decltype(&qor::rssseca) rssseca;            // 98
  decltype(&qor::rsssecs) rsssecs;            // 99
  decltype(&qor::rsstdfg) rsstdfg;            // 100
  decltype(&qor::rsstdfs) rsstdfs;            // 101
  decltype(&qor::rsstgdg) rsstgdg;            // 102
  decltype(&qor::rsstgds) rsstgds;            // 103
  decltype(&qor::rsstrcg) rsstrcg;            // 104
  decltype(&qor::rsstrcs) rsstrcs;            // 105
  decltype(&qor::rsstrna) rsstrna;            // 106
  decltype(&qor::rsstrng) rsstrng;            // 107
  decltype(&qor::rsstrns) rsstrns;            // 108
  decltype(&qor::rsstrnt) rsstrnt;            // 109
  decltype(&qor::rsstrsg) rsstrsg;            // 110
  decltype(&qor::rsstrss) rsstrss;            // 111
  decltype(&qor::rsstsgg) rsstsgg;            // 112
  decltype(&qor::rsstsgs) rsstsgs;            // 113
  decltype(&qor::rssvara) rssvara;            // 114
  decltype(&qor::rssvarg) rssvarg;            // 115
  decltype(&qor::rssvarl) rssvarl;            // 116
  decltype(&qor::rssvars) rssvars;            // 117
  decltype(&qor::rsswebg) rsswebg;            // 118
  decltype(&qor::rsswebs) rsswebs;            // 119
  decltype(&qor::rsswhrg) rsswhrg;            // 120
  decltype(&qor::rsswhrs) rsswhrs;            // 121
  decltype(&qor::rssoflr) rssoflr;            // 122
  decltype(&qor::rsswebr) rsswebr;            // 123
  decltype(&qor::rsscptyg) rsscptyg;          // 124
  decltype(&qor::rsscptys) rsscptys;          // 125
  decltype(&qor::rssmitg) rssmitg;            // 126
  decltype(&qor::rssmits) rssmits;            // 127
  decltype(&qor::create_information_map) create_information_map;  // 128
  decltype(&qor::create_im_publish_info) create_im_publish_info;  // 129
};

extern RSKCTBL rskctbl;

// The service name of every slot, [0] for slot 1.
extern const char* const kRskctblNames[kEnvironmentSlots];

}  // namespace qor
