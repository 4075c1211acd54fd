// The environment store's routine vector 383 and its withdrawal.
#include "modules/vectors/vector383.h"

#include "host/module.h"

namespace qor {

unsigned rskctrm() { return wideprt(kEnvironmentKey); }

RSKCTBL rskctbl = {
    .header = {},
    .slot0 = nullptr,
    .rskctrm = &qor::rskctrm,
    .rssanlg = &qor::rssanlg,
    .rssanls = &qor::rssanls,
    .rsscalg = &qor::rsscalg,
    .rsscals = &qor::rsscals,
    .rssccss = &qor::rssccss,
    .rssccsg = &qor::rssccsg,
    .rssclsg = &qor::rssclsg,
    .rssclss = &qor::rssclss,
    .rssclsl = &qor::rssclsl,
    .rssclsa = &qor::rssclsa,
    .rsscuds = &qor::rsscuds,
    .rsscudr = &qor::rsscudr,
    .rssdats = &qor::rssdats,
    .rssdatg = &qor::rssdatg,
    .rssenla = &qor::rssenla,
    .rssenlt = &qor::rssenlt,
    .rssenva = &qor::rssenva,
    .rssenvc = &qor::rssenvc,
    .rssenve = &qor::rssenve,
    .rssenvf = &qor::rssenvf,
    .rssenvl = &qor::rssenvl,
    .rssenvp = &qor::rssenvp,
    .rssenvs = &qor::rssenvs,
    .rssenvt = &qor::rssenvt,
    .rssenvv = &qor::rssenvv,
    .rssenvx = &qor::rssenvx,
    .rssenvy = &qor::rssenvy,
    .rssensa = &qor::rssensa,
    .rssensm = &qor::rssensm,
    .rssenvi = &qor::rssenvi,
    .rssenvz = &qor::rssenvz,
    .rssench = &qor::rssench,
    .rsseopg = &qor::rsseopg,
    .rsseops = &qor::rsseops,
    .rssfdc = &qor::rssfdc,
    .rssfud = &qor::rssfud,
    .rssidss = &qor::rssidss,
    .rssidsg = &qor::rssidsg,
    .rssimp0 = &qor::rssimp0,
    .rssimpc = &qor::rssimpc,
    .rssimpi = &qor::rssimpi,
    .rssimpm = &qor::rssimpm,
    .rssimpo = &qor::rssimpo,
    .rssimpr = &qor::rssimpr,
    .rssimpv = &qor::rssimpv,
    .rssimpx = &qor::rssimpx,
    .rssobex = &qor::rssobex,
    .rssobds = &qor::rssobds,
    .rssoflf = &qor::rssoflf,
    .rssoflo = &qor::rssoflo,
    .rssofli = &qor::rssofli,
    .rssofid = &qor::rssofid,
    .rssofis = &qor::rssofis,
    .rssofif = &qor::rssofif,
    .rssofil = &qor::rssofil,
    .rssofiq = &qor::rssofiq,
    .rssopsg = &qor::rssopsg,
    .rssopss = &qor::rssopss,
    .rssopta = &qor::rssopta,
    .rssoptg = &qor::rssoptg,
    .rssoptr = &qor::rssoptr,
    .rssopts = &qor::rssopts,
    .rssoutg = &qor::rssoutg,
    .rssoutl = &qor::rssoutl,
    .rssouts = &qor::rssouts,
    .rssoutz = &qor::rssoutz,
    .rsspkg = &qor::rsspkg,
    .rsspkgp = &qor::rsspkgp,
    .rsspmxg = &qor::rsspmxg,
    .rsspmxs = &qor::rsspmxs,
    .rssposg = &qor::rssposg,
    .rssposs = &qor::rssposs,
    .rssprsg = &qor::rssprsg,
    .rssprss = &qor::rssprss,
    .rssprjg = &qor::rssprjg,
    .rssprjs = &qor::rssprjs,
    .rssprlb = &qor::rssprlb,
    .rssprlg = &qor::rssprlg,
    .rssprlp = &qor::rssprlp,
    .rssprlr = &qor::rssprlr,
    .rssprpb = &qor::rssprpb,
    .rssprpr = &qor::rssprpr,
    .rsspthl = &qor::rsspthl,
    .rsspths = &qor::rsspths,
    .rssptya = &qor::rssptya,
    .rssptyd = &qor::rssptyd,
    .rssptyg = &qor::rssptyg,
    .rssptys = &qor::rssptys,
    .rssrepg = &qor::rssrepg,
    .rssrepi = &qor::rssrepi,
    .rssreps = &qor::rssreps,
    .rssrmbs = &qor::rssrmbs,
    .rssrpt = &qor::rssrpt,
    .rssrptl = &qor::rssrptl,
    .rssrptc = &qor::rssrptc,
    .rsssec = &qor::rsssec,
    .rssseca = &qor::rssseca,
    .rsssecs = &qor::rsssecs,
    .rsstdfg = &qor::rsstdfg,
    .rsstdfs = &qor::rsstdfs,
    .rsstgdg = &qor::rsstgdg,
    .rsstgds = &qor::rsstgds,
    .rsstrcg = &qor::rsstrcg,
    .rsstrcs = &qor::rsstrcs,
    .rsstrna = &qor::rsstrna,
    .rsstrng = &qor::rsstrng,
    .rsstrns = &qor::rsstrns,
    .rsstrnt = &qor::rsstrnt,
    .rsstrsg = &qor::rsstrsg,
    .rsstrss = &qor::rsstrss,
    .rsstsgg = &qor::rsstsgg,
    .rsstsgs = &qor::rsstsgs,
    .rssvara = &qor::rssvara,
    .rssvarg = &qor::rssvarg,
    .rssvarl = &qor::rssvarl,
    .rssvars = &qor::rssvars,
    .rsswebg = &qor::rsswebg,
    .rsswebs = &qor::rsswebs,
    .rsswhrg = &qor::rsswhrg,
    .rsswhrs = &qor::rsswhrs,
    .rssoflr = &qor::rssoflr,
    .rsswebr = &qor::rsswebr,
    .rsscptyg = &qor::rsscptyg,
    .rsscptys = &qor::rsscptys,
    .rssmitg = &qor::rssmitg,
    .rssmits = &qor::rssmits,
    .create_information_map = &qor::create_information_map,
    .create_im_publish_info = &qor::create_im_publish_info,
};

const char* const kRskctblNames[kEnvironmentSlots] = {
    "rskctrm",
    "rssanlg",
    "rssanls",
    "rsscalg",
    "rsscals",
    "rssccss",
    "rssccsg",
    "rssclsg",
    "rssclss",
    "rssclsl",
    "rssclsa",
    "rsscuds",
    "rsscudr",
    "rssdats",
    "rssdatg",
    "rssenla",
    "rssenlt",
    "rssenva",
    "rssenvc",
    "rssenve",
    "rssenvf",
    "rssenvl",
    "rssenvp",
    "rssenvs",
    "rssenvt",
    "rssenvv",
    "rssenvx",
    "rssenvy",
    "rssensa",
    "rssensm",
    "rssenvi",
    "rssenvz",
    "rssench",
    "rsseopg",
    "rsseops",
    "rssfdc",
    "rssfud",
    "rssidss",
    "rssidsg",
    "rssimp0",
    "rssimpc",
    "rssimpi",
    "rssimpm",
    "rssimpo",
    "rssimpr",
    "rssimpv",
    "rssimpx",
    "rssobex",
    "rssobds",
    "rssoflf",
    "rssoflo",
    "rssofli",
    "rssofid",
    "rssofis",
    "rssofif",
    "rssofil",
    "rssofiq",
    "rssopsg",
    "rssopss",
    "rssopta",
    "rssoptg",
    "rssoptr",
    "rssopts",
    "rssoutg",
    "rssoutl",
    "rssouts",
    "rssoutz",
    "rsspkg",
    "rsspkgp",
    "rsspmxg",
    "rsspmxs",
    "rssposg",
    "rssposs",
    "rssprsg",
    "rssprss",
    "rssprjg",
    "rssprjs",
    "rssprlb",
    "rssprlg",
    "rssprlp",
    "rssprlr",
    "rssprpb",
    "rssprpr",
    "rsspthl",
    "rsspths",
    "rssptya",
    "rssptyd",
    "rssptyg",
    "rssptys",
    "rssrepg",
    "rssrepi",
    "rssreps",
    "rssrmbs",
    "rssrpt",
    "rssrptl",
    "rssrptc",
    "rsssec",
    "rssseca",
    "rsssecs",
    "rsstdfg",
    "rsstdfs",
    "rsstgdg",
    "rsstgds",
    "rsstrcg",
    "rsstrcs",
    "rsstrna",
    "rsstrng",
    "rsstrns",
    "rsstrnt",
    "rsstrsg",
    "rsstrss",
    "rsstsgg",
    "rsstsgs",
    "rssvara",
    "rssvarg",
    "rssvarl",
    "rssvars",
    "rsswebg",
    "rsswebs",
    "rsswhrg",
    "rsswhrs",
    "rssoflr",
    "rsswebr",
    "rsscptyg",
    "rsscptys",
    "rssmitg",
    "rssmits",
    "create_information_map",
    "create_im_publish_info",
};

static_assert(sizeof(RSKCTBL) == (4 + kEnvironmentSlots) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rskctrm) == (3 + 1) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rssanlg) == (3 + 2) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rssanls) == (3 + 3) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rsscalg) == (3 + 4) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rsscals) == (3 + 5) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rssccss) == (3 + 6) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rssccsg) == (3 + 7) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rssclsg) == (3 + 8) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rssclss) == (3 + 9) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rssclsl) == (3 + 10) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rssclsa) == (3 + 11) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rsscuds) == (3 + 12) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rsscudr) == (3 + 13) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rssdats) == (3 + 14) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rssdatg) == (3 + 15) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rssenla) == (3 + 16) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rssenlt) == (3 + 17) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rssenva) == (3 + 18) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rssenvc) == (3 + 19) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rssenve) == (3 + 20) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rssenvf) == (3 + 21) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rssenvl) == (3 + 22) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rssenvp) == (3 + 23) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rssenvs) == (3 + 24) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rssenvt) == (3 + 25) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rssenvv) == (3 + 26) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rssenvx) == (3 + 27) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rssenvy) == (3 + 28) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rssensa) == (3 + 29) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rssensm) == (3 + 30) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rssenvi) == (3 + 31) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rssenvz) == (3 + 32) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rssench) == (3 + 33) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rsseopg) == (3 + 34) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rsseops) == (3 + 35) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rssfdc) == (3 + 36) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rssfud) == (3 + 37) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rssidss) == (3 + 38) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rssidsg) == (3 + 39) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rssimp0) == (3 + 40) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rssimpc) == (3 + 41) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rssimpi) == (3 + 42) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rssimpm) == (3 + 43) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rssimpo) == (3 + 44) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rssimpr) == (3 + 45) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rssimpv) == (3 + 46) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rssimpx) == (3 + 47) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rssobex) == (3 + 48) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rssobds) == (3 + 49) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rssoflf) == (3 + 50) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rssoflo) == (3 + 51) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rssofli) == (3 + 52) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rssofid) == (3 + 53) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rssofis) == (3 + 54) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rssofif) == (3 + 55) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rssofil) == (3 + 56) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rssofiq) == (3 + 57) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rssopsg) == (3 + 58) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rssopss) == (3 + 59) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rssopta) == (3 + 60) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rssoptg) == (3 + 61) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rssoptr) == (3 + 62) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rssopts) == (3 + 63) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rssoutg) == (3 + 64) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rssoutl) == (3 + 65) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rssouts) == (3 + 66) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rssoutz) == (3 + 67) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rsspkg) == (3 + 68) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rsspkgp) == (3 + 69) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rsspmxg) == (3 + 70) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rsspmxs) == (3 + 71) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rssposg) == (3 + 72) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rssposs) == (3 + 73) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rssprsg) == (3 + 74) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rssprss) == (3 + 75) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rssprjg) == (3 + 76) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rssprjs) == (3 + 77) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rssprlb) == (3 + 78) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rssprlg) == (3 + 79) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rssprlp) == (3 + 80) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rssprlr) == (3 + 81) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rssprpb) == (3 + 82) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rssprpr) == (3 + 83) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rsspthl) == (3 + 84) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rsspths) == (3 + 85) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rssptya) == (3 + 86) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rssptyd) == (3 + 87) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rssptyg) == (3 + 88) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rssptys) == (3 + 89) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rssrepg) == (3 + 90) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rssrepi) == (3 + 91) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rssreps) == (3 + 92) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rssrmbs) == (3 + 93) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rssrpt) == (3 + 94) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rssrptl) == (3 + 95) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rssrptc) == (3 + 96) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rsssec) == (3 + 97) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rssseca) == (3 + 98) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rsssecs) == (3 + 99) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rsstdfg) == (3 + 100) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rsstdfs) == (3 + 101) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rsstgdg) == (3 + 102) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rsstgds) == (3 + 103) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rsstrcg) == (3 + 104) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rsstrcs) == (3 + 105) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rsstrna) == (3 + 106) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rsstrng) == (3 + 107) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rsstrns) == (3 + 108) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rsstrnt) == (3 + 109) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rsstrsg) == (3 + 110) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rsstrss) == (3 + 111) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rsstsgg) == (3 + 112) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rsstsgs) == (3 + 113) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rssvara) == (3 + 114) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rssvarg) == (3 + 115) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rssvarl) == (3 + 116) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rssvars) == (3 + 117) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rsswebg) == (3 + 118) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rsswebs) == (3 + 119) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rsswhrg) == (3 + 120) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rsswhrs) == (3 + 121) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rssoflr) == (3 + 122) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rsswebr) == (3 + 123) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rsscptyg) == (3 + 124) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rsscptys) == (3 + 125) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rssmitg) == (3 + 126) * sizeof(void*));
static_assert(offsetof(RSKCTBL, rssmits) == (3 + 127) * sizeof(void*));
static_assert(offsetof(RSKCTBL, create_information_map) == (3 + 128) * sizeof(void*));
static_assert(offsetof(RSKCTBL, create_im_publish_info) == (3 + 129) * sizeof(void*));

}  // namespace qor
