// The engine's routine vector 381 and its withdrawal. Slots 74 and 94 lead to the same
// service, as do slots 239 and 319.
#include "modules/vectors/vector381.h"

#include "host/module.h"

namespace qor {

unsigned rskatrm() { return wideprt(kEngineKey); }

RSKATBL rskatbl = {
    .header = {},
    .slot0 = nullptr,
    .rskatrm = &qor::rskatrm,
    .rskinit = &qor::rskinit,
    .rsk0 = &qor::rsk0,
    .rskterm = &qor::rskterm,
    .rskactd = &qor::rskactd,
    .rskadti = &qor::rskadti,
    .rskadtp = &qor::rskadtp,
    .rskalgn = &qor::rskalgn,
    .rskaltb = &qor::rskaltb,
    .rskanl = &qor::rskanl,
    .rskanlc = &qor::rskanlc,
    .rskanld = &qor::rskanld,
    .rskanlf = &qor::rskanlf,
    .rskanlp = &qor::rskanlp,
    .rskarya = &qor::rskarya,
    .rskaryb = &qor::rskaryb,
    .rskaryc = &qor::rskaryc,
    .rskaryp = &qor::rskaryp,
    .rskaryr = &qor::rskaryr,
    .rskaryw = &qor::rskaryw,
    .rskcaad = &qor::rskcaad,
    .rskcaam = &qor::rskcaam,
    .rskcabd = &qor::rskcabd,
    .rskcal = &qor::rskcal,
    .rskcalc = &qor::rskcalc,
    .rskcald = &qor::rskcald,
    .rskcalf = &qor::rskcalf,
    .rskcalp = &qor::rskcalp,
    .rskcanb = &qor::rskcanb,
    .rskcapb = &qor::rskcapb,
    .rskcat = &qor::rskcat,
    .rskcata = &qor::rskcata,
    .rskcatc = &qor::rskcatc,
    .rskcatd = &qor::rskcatd,
    .rskcatf = &qor::rskcatf,
    .rskcatp = &qor::rskcatp,
    .rskcatr = &qor::rskcatr,
    .rskcatw = &qor::rskcatw,
    .rskccs = &qor::rskccs,
    .rskccsa = &qor::rskccsa,
    .rskccsc = &qor::rskccsc,
    .rskccsd = &qor::rskccsd,
    .rskccsf = &qor::rskccsf,
    .rskccsp = &qor::rskccsp,
    .rskcdac = &qor::rskcdac,
    .rskcdad = &qor::rskcdad,
    .rskcdts = &qor::rskcdts,
    .rskcdds = &qor::rskcdds,
    .rskcddt = &qor::rskcddt,
    .rskcddd = &qor::rskcddd,
    .rskcdat = &qor::rskcdat,
    .rskcdek = &qor::rskcdek,
    .rskcded = &qor::rskcded,
    .rskcdem = &qor::rskcdem,
    .rskcdmd = &qor::rskcdmd,
    .rskcdoc = &qor::rskcdoc,
    .rskcdpd = &qor::rskcdpd,
    .rskcdpr = &qor::rskcdpr,
    .rskcdpt = &qor::rskcdpt,
    .rskcdrg = &qor::rskcdrg,
    .rskcdst = &qor::rskcdst,
    .rskcdsu = &qor::rskcdsu,
    .rskcdtu = &qor::rskcdtu,
    .rskcdva = &qor::rskcdva,
    .rskcdda = &qor::rskcdda,
    .rskcdvk = &qor::rskcdvk,
    .rskcddk = &qor::rskcddk,
    .rskcdtp = &qor::rskcdtp,
    .rskckrt = &qor::rskckrt,
    .rskckt = &qor::rskckt,
    .rskckr = &qor::rskckr,
    .rskcmpg = &qor::rskcmpg,
    .rskcnac = &qor::rskcnac,
    .rskcsac = &qor::rskcsac,
    .rskcnts = &qor::rskcnts,
    .rskcnva = &qor::rskcnva,
    .rskcptytypep = &qor::rskcptytypep,
    .rskcptydatasetp = &qor::rskcptydatasetp,
    .rskcptydatasetsp = &qor::rskcptydatasetsp,
    .rskcsts = &qor::rskcsts,
    .rskcsat = &qor::rskcsat,
    .rskcsek = &qor::rskcsek,
    .rskcsem = &qor::rskcsem,
    .rskcsdt = &qor::rskcsdt,
    .rskcsmd = &qor::rskcsmd,
    .rskcsoc = &qor::rskcsoc,
    .rskcspd = &qor::rskcspd,
    .rskcspt = &qor::rskcspt,
    .rskcsrg = &qor::rskcsrg,
    .rskcsst = &qor::rskcsst,
    .rskcssu = &qor::rskcssu,
    .rskcstu = &qor::rskcstu,
    .rskcsva = &qor::rskcsva,
    .rskcsac_94 = &qor::rskcsac,
    .rskcsvk = &qor::rskcsvk,
    .rskclbf = &qor::rskclbf,
    .rskclbp = &qor::rskclbp,
    .rskclbi = &qor::rskclbi,
    .rskcls = &qor::rskcls,
    .rskclsd = &qor::rskclsd,
    .rskclsf = &qor::rskclsf,
    .rskclsi = &qor::rskclsi,
    .rskclsp = &qor::rskclsp,
    .rskclsr = &qor::rskclsr,
    .rskclsv = &qor::rskclsv,
    .rskclsw = &qor::rskclsw,
    .rskcur = &qor::rskcur,
    .rskcur0 = &qor::rskcur0,
    .rskcurm = &qor::rskcurm,
    .rskcurp = &qor::rskcurp,
    .rskdat = &qor::rskdat,
    .rskdata = &qor::rskdata,
    .rskdatc = &qor::rskdatc,
    .rskdatd = &qor::rskdatd,
    .rskdatf = &qor::rskdatf,
    .rskdatp = &qor::rskdatp,
    .rskdatr = &qor::rskdatr,
    .rskdflt = &qor::rskdflt,
    .rskfx = &qor::rskfx,
    .rskfxp = &qor::rskfxp,
    .rskfxp1 = &qor::rskfxp1,
    .rskgrp0 = &qor::rskgrp0,
    .rskgrp1 = &qor::rskgrp1,
    .rskgrp2 = &qor::rskgrp2,
    .rskgrp3 = &qor::rskgrp3,
    .rskgrp4 = &qor::rskgrp4,
    .rskgrp5 = &qor::rskgrp5,
    .rskgrp6 = &qor::rskgrp6,
    .rskgrpd = &qor::rskgrpd,
    .rskgrpf = &qor::rskgrpf,
    .rskgrpi = &qor::rskgrpi,
    .rskgrps = &qor::rskgrps,
    .rskgrpx = &qor::rskgrpx,
    .rskgrpy = &qor::rskgrpy,
    .rskgrpz = &qor::rskgrpz,
    .rskgtya = &qor::rskgtya,
    .rskgtyc = &qor::rskgtyc,
    .rskgtyg = &qor::rskgtyg,
    .rskgtyi = &qor::rskgtyi,
    .rskgtys = &qor::rskgtys,
    .rskhier = &qor::rskhier,
    .rskids = &qor::rskids,
    .rskidsa = &qor::rskidsa,
    .rskidsd = &qor::rskidsd,
    .rskidsf = &qor::rskidsf,
    .rskidsp = &qor::rskidsp,
    .rsklsta = &qor::rsklsta,
    .rsklstf = &qor::rsklstf,
    .rskmdsc = &qor::rskmdsc,
    .rskmdso = &qor::rskmdso,
    .rskmem0 = &qor::rskmem0,
    .rskmem1 = &qor::rskmem1,
    .rskmemf = &qor::rskmemf,
    .rskmittypep = &qor::rskmittypep,
    .rskmitdatasetp = &qor::rskmitdatasetp,
    .rskmitdatasetsp = &qor::rskmitdatasetsp,
    .rskmod = &qor::rskmod,
    .rskmodd = &qor::rskmodd,
    .rskmodp = &qor::rskmodp,
    .rskmsp = &qor::rskmsp,
    .rskmtm = &qor::rskmtm,
    .rskname = &qor::rskname,
    .rsknamx = &qor::rsknamx,
    .rskoptg = &qor::rskoptg,
    .rskoptp = &qor::rskoptp,
    .rskopts = &qor::rskopts,
    .rskpnam = &qor::rskpnam,
    .rskpid = &qor::rskpid,
    .rskpida = &qor::rskpida,
    .rskpidm = &qor::rskpidm,
    .rskpmx = &qor::rskpmx,
    .rskpmxc = &qor::rskpmxc,
    .rskpmxd = &qor::rskpmxd,
    .rskpmxf = &qor::rskpmxf,
    .rskpmxp = &qor::rskpmxp,
    .rskpmx0 = &qor::rskpmx0,
    .rskpdsd = &qor::rskpdsd,
    .rskpdsp = &qor::rskpdsp,
    .rskpdsr = &qor::rskpdsr,
    .rskpos = &qor::rskpos,
    .rskposc = &qor::rskposc,
    .rskposd = &qor::rskposd,
    .rskposf = &qor::rskposf,
    .rskposp = &qor::rskposp,
    .rskprj = &qor::rskprj,
    .rskprja = &qor::rskprja,
    .rskprjc = &qor::rskprjc,
    .rskprjd = &qor::rskprjd,
    .rskprjf = &qor::rskprjf,
    .rskprjp = &qor::rskprjp,
    .rskprjr = &qor::rskprjr,
    .rskprs = &qor::rskprs,
    .rskprsa = &qor::rskprsa,
    .rskprsc = &qor::rskprsc,
    .rskprsd = &qor::rskprsd,
    .rskprsf = &qor::rskprsf,
    .rskprsp = &qor::rskprsp,
    .rskpsfc = &qor::rskpsfc,
    .rskpsfe = &qor::rskpsfe,
    .rskpsfo = &qor::rskpsfo,
    .rskpsfv = &qor::rskpsfv,
    .rskpth = &qor::rskpth,
    .rskpthd = &qor::rskpthd,
    .rskpthf = &qor::rskpthf,
    .rskpthg = &qor::rskpthg,
    .rskpthp = &qor::rskpthp,
    .rskpthr = &qor::rskpthr,
    .rskpths = &qor::rskpths,
    .rskpthw = &qor::rskpthw,
    .rskpthy = &qor::rskpthy,
    .rskpthz = &qor::rskpthz,
    .rskptlr = &qor::rskptlr,
    .rskrate = &qor::rskrate,
    .rskread = &qor::rskread,
    .rskread1 = &qor::rskread1,
    .rskrefr = &qor::rskrefr,
    .rskrefw = &qor::rskrefw,
    .rskrole = &qor::rskrole,
    .rskrun = &qor::rskrun,
    .rsksize = &qor::rsksize,
    .rsksym = &qor::rsksym,
    .rsksymd = &qor::rsksymd,
    .rsksymf = &qor::rsksymf,
    .rsksyml = &qor::rsksyml,
    .rsksymp = &qor::rsksymp,
    .rskstr = &qor::rskstr,
    .rsktbla = &qor::rsktbla,
    .rsktblc = &qor::rsktblc,
    .rsktgd = &qor::rsktgd,
    .rsktgda = &qor::rsktgda,
    .rsktgdc = &qor::rsktgdc,
    .rsktgdd = &qor::rsktgdd,
    .rsktgde = &qor::rsktgde,
    .rsktgdf = &qor::rsktgdf,
    .rsktgdp = &qor::rsktgdp,
    .rsktmr1 = &qor::rsktmr1,
    .rsktmr2 = &qor::rsktmr2,
    .rsktmri = &qor::rsktmri,
    .rsktmrs = &qor::rsktmrs,
    .rsktmre = &qor::rsktmre,
    .rsktmro = &qor::rsktmro,
    .rsktrad = &qor::rsktrad,
    .rsktrai = &qor::rsktrai,
    .rsktraf = &qor::rsktraf,
    .rsktraw = &qor::rsktraw,
    .rsktrap = &qor::rsktrap,
    .rsktra0 = &qor::rsktra0,
    .rsktrao = &qor::rsktrao,
    .rsktrac = &qor::rsktrac,
    .rsktras = &qor::rsktras,
    .rsktra1 = &qor::rsktra1,
    .rsktriw = &qor::rsktriw,
    .rsktrn = &qor::rsktrn,
    .rsktrnl = &qor::rsktrnl,
    .rsktrnp = &qor::rsktrnp,
    .rsktrni = &qor::rsktrni,
    .rsktrnc = &qor::rsktrnc,
    .rsktrnd = &qor::rsktrnd,
    .rsktrnf = &qor::rsktrnf,
    .rsktrns = &qor::rsktrns,
    .rsktrn0 = &qor::rsktrn0,
    .rskitrn = &qor::rskitrn,
    .rskptrn = &qor::rskptrn,
    .rskctrn = &qor::rskctrn,
    .rsktsg = &qor::rsktsg,
    .rsktsga = &qor::rsktsga,
    .rsktsgc = &qor::rsktsgc,
    .rsktsgd = &qor::rsktsgd,
    .rsktsgf = &qor::rsktsgf,
    .rsktsgp = &qor::rsktsgp,
    .rskvalc = &qor::rskvalc,
    .rskvaln = &qor::rskvaln,
    .rskvalp = &qor::rskvalp,
    .rskvar = &qor::rskvar,
    .rskvar0 = &qor::rskvar0,
    .rskvar1 = &qor::rskvar1,
    .rskvara = &qor::rskvara,
    .rskvarb = &qor::rskvarb,
    .rskvarc = &qor::rskvarc,
    .rskvard = &qor::rskvard,
    .rskvarf = &qor::rskvarf,
    .rskvari = &qor::rskvari,
    .rskvarm = &qor::rskvarm,
    .rskvarn = &qor::rskvarn,
    .rskvarp = &qor::rskvarp,
    .rskvarr = &qor::rskvarr,
    .rskvarw = &qor::rskvarw,
    .rskvc = &qor::rskvc,
    .rskvf = &qor::rskvf,
    .rskweb = &qor::rskweb,
    .rskwebd = &qor::rskwebd,
    .rskwebf = &qor::rskwebf,
    .rskwebp = &qor::rskwebp,
    .rskwebr = &qor::rskwebr,
    .rskwhr = &qor::rskwhr,
    .rskwhra = &qor::rskwhra,
    .rskwhrc = &qor::rskwhrc,
    .rskwhrd = &qor::rskwhrd,
    .rskwhrf = &qor::rskwhrf,
    .rskwhrp = &qor::rskwhrp,
    .rskwhru = &qor::rskwhru,
    .rskwhrv = &qor::rskwhrv,
    .rsktbla_319 = &qor::rsktbla,
    .rsktblf = &qor::rsktblf,
    .rsamtma = &qor::rsamtma,
    .rsacexa = &qor::rsacexa,
    .rsafaca = &qor::rsafaca,
    .rsafacg = &qor::rsafacg,
    .rsafacp = &qor::rsafacp,
    .rsafacs = &qor::rsafacs,
    .rskicmp = &qor::rskicmp,
    .rskecmp = &qor::rskecmp,
    .rskcmp0 = &qor::rskcmp0,
    .rskocmp = &qor::rskocmp,
    .rskcndt = &qor::rskcndt,
    .close_dataset = &qor::close_dataset,
    .close_cpty_ds = &qor::close_cpty_ds,
    .create_hash_item = &qor::create_hash_item,
    .delete_cpty = &qor::delete_cpty,
    .delete_cpty_con = &qor::delete_cpty_con,
    .delete_cpty_type = &qor::delete_cpty_type,
    .delete_cpty_var = &qor::delete_cpty_var,
    .delete_dataset = &qor::delete_dataset,
    .del_hash_table = &qor::del_hash_table,
    .del_hash_item = &qor::del_hash_item,
    .enumerate_table = &qor::enumerate_table,
    .hash_query = &qor::hash_query,
    .hash_insert = &qor::hash_insert,
    .hash_remove = &qor::hash_remove,
    .get_num_items = &qor::get_num_items,
    .mit_add_super = &qor::mit_add_super,
    .new_cpty = &qor::new_cpty,
    .new_cpty_con = &qor::new_cpty_con,
    .new_cpty_ds = &qor::new_cpty_ds,
    .new_cpty_model = &qor::new_cpty_model,
    .new_cpty_type = &qor::new_cpty_type,
    .new_cpty_var = &qor::new_cpty_var,
    .new_dataset = &qor::new_dataset,
    .new_dataset_var = &qor::new_dataset_var,
    .new_dataset_obs = &qor::new_dataset_obs,
    .new_hash_table = &qor::new_hash_table,
    .new_hash_item = &qor::new_hash_item,
    .new_mit_con = &qor::new_mit_con,
    .new_mit_ds = &qor::new_mit_ds,
    .new_mit_type = &qor::new_mit_type,
    .new_mit_var = &qor::new_mit_var,
    .open_dataset = &qor::open_dataset,
    .open_cpty_input = &qor::open_cpty_input,
    .open_cpty_output = &qor::open_cpty_output,
    .read_obs = &qor::read_obs,
    .remove_obs = &qor::remove_obs,
    .set_mode = &qor::set_mode,
    .write_obs = &qor::write_obs,
    .zsubmit = &qor::zsubmit,
    .unittest_stmt = &qor::unittest_stmt,
    .rskrsvcpty = &qor::rskrsvcpty,
    .utility_read = &qor::utility_read,
    .utility_write = &qor::utility_write,
    .new_utilfile = &qor::new_utilfile,
    .delete_utilfile = &qor::delete_utilfile,
    .open_utilfile = &qor::open_utilfile,
    .close_utilfile = &qor::close_utilfile,
    .cpty_add_super = &qor::cpty_add_super,
    .rskcptyxmlinit = &qor::rskcptyxmlinit,
    .rskcptyxmlfree = &qor::rskcptyxmlfree,
    .rskcptyxmlparse = &qor::rskcptyxmlparse,
    .rskcptybuildxml = &qor::rskcptybuildxml,
    .new_cpty_catdesc = &qor::new_cpty_catdesc,
    .rskmitxmlinit = &qor::rskmitxmlinit,
    .rskmitxmlfree = &qor::rskmitxmlfree,
    .rskmitxmlparse = &qor::rskmitxmlparse,
    .rskmitbuildxml = &qor::rskmitbuildxml,
    .new_mit_catdesc = &qor::new_mit_catdesc,
    .fill_currency_table = &qor::fill_currency_table,
    .is_simulation = &qor::is_simulation,
    .is_sensitivity = &qor::is_sensitivity,
    .is_scenario = &qor::is_scenario,
    .is_mtm = &qor::is_mtm,
    .number_of_outvars = &qor::number_of_outvars,
    .is_exposure_type_variable = &qor::is_exposure_type_variable,
};

const char* const kRskatblNames[kEngineSlots] = {"rskatrm",
                                                 "rskinit",
                                                 "rsk0",
                                                 "rskterm",
                                                 "rskactd",
                                                 "rskadti",
                                                 "rskadtp",
                                                 "rskalgn",
                                                 "rskaltb",
                                                 "rskanl",
                                                 "rskanlc",
                                                 "rskanld",
                                                 "rskanlf",
                                                 "rskanlp",
                                                 "rskarya",
                                                 "rskaryb",
                                                 "rskaryc",
                                                 "rskaryp",
                                                 "rskaryr",
                                                 "rskaryw",
                                                 "rskcaad",
                                                 "rskcaam",
                                                 "rskcabd",
                                                 "rskcal",
                                                 "rskcalc",
                                                 "rskcald",
                                                 "rskcalf",
                                                 "rskcalp",
                                                 "rskcanb",
                                                 "rskcapb",
                                                 "rskcat",
                                                 "rskcata",
                                                 "rskcatc",
                                                 "rskcatd",
                                                 "rskcatf",
                                                 "rskcatp",
                                                 "rskcatr",
                                                 "rskcatw",
                                                 "rskccs",
                                                 "rskccsa",
                                                 "rskccsc",
                                                 "rskccsd",
                                                 "rskccsf",
                                                 "rskccsp",
                                                 "rskcdac",
                                                 "rskcdad",
                                                 "rskcdts",
                                                 "rskcdds",
                                                 "rskcddt",
                                                 "rskcddd",
                                                 "rskcdat",
                                                 "rskcdek",
                                                 "rskcded",
                                                 "rskcdem",
                                                 "rskcdmd",
                                                 "rskcdoc",
                                                 "rskcdpd",
                                                 "rskcdpr",
                                                 "rskcdpt",
                                                 "rskcdrg",
                                                 "rskcdst",
                                                 "rskcdsu",
                                                 "rskcdtu",
                                                 "rskcdva",
                                                 "rskcdda",
                                                 "rskcdvk",
                                                 "rskcddk",
                                                 "rskcdtp",
                                                 "rskckrt",
                                                 "rskckt",
                                                 "rskckr",
                                                 "rskcmpg",
                                                 "rskcnac",
                                                 "rskcsac",
                                                 "rskcnts",
                                                 "rskcnva",
                                                 "rskcptytypep",
                                                 "rskcptydatasetp",
                                                 "rskcptydatasetsp",
                                                 "rskcsts",
                                                 "rskcsat",
                                                 "rskcsek",
                                                 "rskcsem",
                                                 "rskcsdt",
                                                 "rskcsmd",
                                                 "rskcsoc",
                                                 "rskcspd",
                                                 "rskcspt",
                                                 "rskcsrg",
                                                 "rskcsst",
                                                 "rskcssu",
                                                 "rskcstu",
                                                 "rskcsva",
                                                 "rskcsac",
                                                 "rskcsvk",
                                                 "rskclbf",
                                                 "rskclbp",
                                                 "rskclbi",
                                                 "rskcls",
                                                 "rskclsd",
                                                 "rskclsf",
                                                 "rskclsi",
                                                 "rskclsp",
                                                 "rskclsr",
                                                 "rskclsv",
                                                 "rskclsw",
                                                 "rskcur",
                                                 "rskcur0",
                                                 "rskcurm",
                                                 "rskcurp",
                                                 "rskdat",
                                                 "rskdata",
                                                 "rskdatc",
                                                 "rskdatd",
                                                 "rskdatf",
                                                 "rskdatp",
                                                 "rskdatr",
                                                 "rskdflt",
                                                 "rskfx",
                                                 "rskfxp",
                                                 "rskfxp1",
                                                 "rskgrp0",
                                                 "rskgrp1",
                                                 "rskgrp2",
                                                 "rskgrp3",
                                                 "rskgrp4",
                                                 "rskgrp5",
                                                 "rskgrp6",
                                                 "rskgrpd",
                                                 "rskgrpf",
                                                 "rskgrpi",
                                                 "rskgrps",
                                                 "rskgrpx",
                                                 "rskgrpy",
                                                 "rskgrpz",
                                                 "rskgtya",
                                                 "rskgtyc",
                                                 "rskgtyg",
                                                 "rskgtyi",
                                                 "rskgtys",
                                                 "rskhier",
                                                 "rskids",
                                                 "rskidsa",
                                                 "rskidsd",
                                                 "rskidsf",
                                                 "rskidsp",
                                                 "rsklsta",
                                                 "rsklstf",
                                                 "rskmdsc",
                                                 "rskmdso",
                                                 "rskmem0",
                                                 "rskmem1",
                                                 "rskmemf",
                                                 "rskmittypep",
                                                 "rskmitdatasetp",
                                                 "rskmitdatasetsp",
                                                 "rskmod",
                                                 "rskmodd",
                                                 "rskmodp",
                                                 "rskmsp",
                                                 "rskmtm",
                                                 "rskname",
                                                 "rsknamx",
                                                 "rskoptg",
                                                 "rskoptp",
                                                 "rskopts",
                                                 "rskout",
                                                 "rskoutd",
                                                 "rskoutf",
                                                 "rskoutp",
                                                 "rskoutv",
                                                 "rskoutx",
                                                 "rskpnam",
                                                 "rskpid",
                                                 "rskpida",
                                                 "rskpidm",
                                                 "rskpmx",
                                                 "rskpmxc",
                                                 "rskpmxd",
                                                 "rskpmxf",
                                                 "rskpmxp",
                                                 "rskpmx0",
                                                 "rskpdsd",
                                                 "rskpdsp",
                                                 "rskpdsr",
                                                 "rskpos",
                                                 "rskposc",
                                                 "rskposd",
                                                 "rskposf",
                                                 "rskposp",
                                                 "rskprj",
                                                 "rskprja",
                                                 "rskprjc",
                                                 "rskprjd",
                                                 "rskprjf",
                                                 "rskprjp",
                                                 "rskprjr",
                                                 "rskprs",
                                                 "rskprsa",
                                                 "rskprsc",
                                                 "rskprsd",
                                                 "rskprsf",
                                                 "rskprsp",
                                                 "rskpsfc",
                                                 "rskpsfe",
                                                 "rskpsfo",
                                                 "rskpsfv",
                                                 "rskpth",
                                                 "rskpthd",
                                                 "rskpthf",
                                                 "rskpthg",
                                                 "rskpthp",
                                                 "rskpthr",
                                                 "rskpths",
                                                 "rskpthw",
                                                 "rskpthy",
                                                 "rskpthz",
                                                 "rskptlr",
                                                 "rskrate",
                                                 "rskread",
                                                 "rskread1",
                                                 "rskrefr",
                                                 "rskrefw",
                                                 "rskrep",
                                                 "rskrepd",
                                                 "rskrepf",
                                                 "rskrepp",
                                                 "rskrepr",
                                                 "rskrole",
                                                 "rskrun",
                                                 "rsksfde",
                                                 "rsksize",
                                                 "rsksym",
                                                 "rsksymd",
                                                 "rsksymf",
                                                 "rsksyml",
                                                 "rsksymp",
                                                 "rskstr",
                                                 "rsktbla",
                                                 "rsktblc",
                                                 "rsktdf",
                                                 "rsktdfp",
                                                 "rsktdfd",
                                                 "rsktdff",
                                                 "rsktgd",
                                                 "rsktgda",
                                                 "rsktgdc",
                                                 "rsktgdd",
                                                 "rsktgde",
                                                 "rsktgdf",
                                                 "rsktgdp",
                                                 "rsktmr1",
                                                 "rsktmr2",
                                                 "rsktmri",
                                                 "rsktmrs",
                                                 "rsktmre",
                                                 "rsktmro",
                                                 "rsktrad",
                                                 "rsktrai",
                                                 "rsktraf",
                                                 "rsktraw",
                                                 "rsktrap",
                                                 "rsktra0",
                                                 "rsktrao",
                                                 "rsktrac",
                                                 "rsktras",
                                                 "rsktra1",
                                                 "rsktriw",
                                                 "rsktrn",
                                                 "rsktrnl",
                                                 "rsktrnp",
                                                 "rsktrni",
                                                 "rsktrnc",
                                                 "rsktrnd",
                                                 "rsktrnf",
                                                 "rsktrns",
                                                 "rsktrn0",
                                                 "rskitrn",
                                                 "rskptrn",
                                                 "rskctrn",
                                                 "rsktsg",
                                                 "rsktsga",
                                                 "rsktsgc",
                                                 "rsktsgd",
                                                 "rsktsgf",
                                                 "rsktsgp",
                                                 "rskvalc",
                                                 "rskvaln",
                                                 "rskvalp",
                                                 "rskvar",
                                                 "rskvar0",
                                                 "rskvar1",
                                                 "rskvara",
                                                 "rskvarb",
                                                 "rskvarc",
                                                 "rskvard",
                                                 "rskvarf",
                                                 "rskvari",
                                                 "rskvarm",
                                                 "rskvarn",
                                                 "rskvarp",
                                                 "rskvarr",
                                                 "rskvarw",
                                                 "rskvc",
                                                 "rskvf",
                                                 "rskweb",
                                                 "rskwebd",
                                                 "rskwebf",
                                                 "rskwebp",
                                                 "rskwebr",
                                                 "rskwhr",
                                                 "rskwhra",
                                                 "rskwhrc",
                                                 "rskwhrd",
                                                 "rskwhrf",
                                                 "rskwhrp",
                                                 "rskwhru",
                                                 "rskwhrv",
                                                 "rsktbla",
                                                 "rsktblf",
                                                 "rsadela",
                                                 "rsamtma",
                                                 "rsascna",
                                                 "rsaplca",
                                                 "rsaplsa",
                                                 "rsacexa",
                                                 "rsafaca",
                                                 "rsafacg",
                                                 "rsafacp",
                                                 "rsafacs",
                                                 "rsadvra",
                                                 "rsapeqa",
                                                 "rsahsma",
                                                 "rsacsma",
                                                 "rsamsma",
                                                 "rsaporta",
                                                 "rsasimb",
                                                 "rsassma",
                                                 "rsacfla",
                                                 "rskicmp",
                                                 "rskecmp",
                                                 "rskcmp0",
                                                 "rskocmp",
                                                 "rskcndt",
                                                 "close_dataset",
                                                 "close_cpty_ds",
                                                 "create_hash_item",
                                                 "delete_cpty",
                                                 "delete_cpty_con",
                                                 "delete_cpty_type",
                                                 "delete_cpty_var",
                                                 "delete_dataset",
                                                 "del_hash_table",
                                                 "del_hash_item",
                                                 "enumerate_table",
                                                 "hash_query",
                                                 "hash_insert",
                                                 "hash_remove",
                                                 "get_num_items",
                                                 "mit_add_super",
                                                 "new_cpty",
                                                 "new_cpty_con",
                                                 "new_cpty_ds",
                                                 "new_cpty_model",
                                                 "new_cpty_type",
                                                 "new_cpty_var",
                                                 "new_dataset",
                                                 "new_dataset_var",
                                                 "new_dataset_obs",
                                                 "new_hash_table",
                                                 "new_hash_item",
                                                 "new_mit_con",
                                                 "new_mit_ds",
                                                 "new_mit_type",
                                                 "new_mit_var",
                                                 "open_dataset",
                                                 "open_cpty_input",
                                                 "open_cpty_output",
                                                 "read_obs",
                                                 "remove_obs",
                                                 "set_mode",
                                                 "write_obs",
                                                 "zsubmit",
                                                 "unittest_stmt",
                                                 "rskrsvcpty",
                                                 "utility_read",
                                                 "utility_write",
                                                 "new_utilfile",
                                                 "delete_utilfile",
                                                 "open_utilfile",
                                                 "close_utilfile",
                                                 "cpty_add_super",
                                                 "rskcptyxmlinit",
                                                 "rskcptyxmlfree",
                                                 "rskcptyxmlparse",
                                                 "rskcptybuildxml",
                                                 "new_cpty_catdesc",
                                                 "rskmitxmlinit",
                                                 "rskmitxmlfree",
                                                 "rskmitxmlparse",
                                                 "rskmitbuildxml",
                                                 "new_mit_catdesc",
                                                 "fill_currency_table",
                                                 "is_simulation",
                                                 "is_sensitivity",
                                                 "is_scenario",
                                                 "is_mtm",
                                                 "number_of_outvars",
                                                 "is_exposure_type_variable"};

static_assert(sizeof(RSKATBL) == (4 + kEngineSlots) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskatrm) == (3 + 1) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskinit) == (3 + 2) * sizeof(void*));
static_assert(offsetof(RSKATBL, rsk0) == (3 + 3) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskterm) == (3 + 4) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskactd) == (3 + 5) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskadti) == (3 + 6) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskadtp) == (3 + 7) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskalgn) == (3 + 8) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskaltb) == (3 + 9) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskanl) == (3 + 10) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskanlc) == (3 + 11) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskanld) == (3 + 12) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskanlf) == (3 + 13) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskanlp) == (3 + 14) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskarya) == (3 + 15) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskaryb) == (3 + 16) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskaryc) == (3 + 17) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskaryp) == (3 + 18) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskaryr) == (3 + 19) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskaryw) == (3 + 20) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskcaad) == (3 + 21) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskcaam) == (3 + 22) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskcabd) == (3 + 23) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskcal) == (3 + 24) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskcalc) == (3 + 25) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskcald) == (3 + 26) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskcalf) == (3 + 27) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskcalp) == (3 + 28) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskcanb) == (3 + 29) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskcapb) == (3 + 30) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskcat) == (3 + 31) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskcata) == (3 + 32) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskcatc) == (3 + 33) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskcatd) == (3 + 34) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskcatf) == (3 + 35) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskcatp) == (3 + 36) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskcatr) == (3 + 37) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskcatw) == (3 + 38) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskccs) == (3 + 39) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskccsa) == (3 + 40) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskccsc) == (3 + 41) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskccsd) == (3 + 42) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskccsf) == (3 + 43) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskccsp) == (3 + 44) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskcdac) == (3 + 45) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskcdad) == (3 + 46) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskcdts) == (3 + 47) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskcdds) == (3 + 48) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskcddt) == (3 + 49) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskcddd) == (3 + 50) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskcdat) == (3 + 51) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskcdek) == (3 + 52) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskcded) == (3 + 53) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskcdem) == (3 + 54) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskcdmd) == (3 + 55) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskcdoc) == (3 + 56) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskcdpd) == (3 + 57) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskcdpr) == (3 + 58) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskcdpt) == (3 + 59) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskcdrg) == (3 + 60) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskcdst) == (3 + 61) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskcdsu) == (3 + 62) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskcdtu) == (3 + 63) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskcdva) == (3 + 64) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskcdda) == (3 + 65) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskcdvk) == (3 + 66) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskcddk) == (3 + 67) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskcdtp) == (3 + 68) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskckrt) == (3 + 69) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskckt) == (3 + 70) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskckr) == (3 + 71) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskcmpg) == (3 + 72) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskcnac) == (3 + 73) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskcsac) == (3 + 74) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskcnts) == (3 + 75) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskcnva) == (3 + 76) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskcptytypep) == (3 + 77) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskcptydatasetp) == (3 + 78) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskcptydatasetsp) == (3 + 79) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskcsts) == (3 + 80) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskcsat) == (3 + 81) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskcsek) == (3 + 82) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskcsem) == (3 + 83) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskcsdt) == (3 + 84) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskcsmd) == (3 + 85) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskcsoc) == (3 + 86) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskcspd) == (3 + 87) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskcspt) == (3 + 88) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskcsrg) == (3 + 89) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskcsst) == (3 + 90) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskcssu) == (3 + 91) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskcstu) == (3 + 92) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskcsva) == (3 + 93) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskcsac_94) == (3 + 94) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskcsvk) == (3 + 95) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskclbf) == (3 + 96) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskclbp) == (3 + 97) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskclbi) == (3 + 98) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskcls) == (3 + 99) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskclsd) == (3 + 100) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskclsf) == (3 + 101) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskclsi) == (3 + 102) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskclsp) == (3 + 103) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskclsr) == (3 + 104) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskclsv) == (3 + 105) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskclsw) == (3 + 106) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskcur) == (3 + 107) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskcur0) == (3 + 108) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskcurm) == (3 + 109) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskcurp) == (3 + 110) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskdat) == (3 + 111) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskdata) == (3 + 112) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskdatc) == (3 + 113) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskdatd) == (3 + 114) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskdatf) == (3 + 115) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskdatp) == (3 + 116) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskdatr) == (3 + 117) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskdflt) == (3 + 118) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskfx) == (3 + 119) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskfxp) == (3 + 120) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskfxp1) == (3 + 121) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskgrp0) == (3 + 122) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskgrp1) == (3 + 123) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskgrp2) == (3 + 124) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskgrp3) == (3 + 125) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskgrp4) == (3 + 126) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskgrp5) == (3 + 127) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskgrp6) == (3 + 128) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskgrpd) == (3 + 129) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskgrpf) == (3 + 130) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskgrpi) == (3 + 131) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskgrps) == (3 + 132) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskgrpx) == (3 + 133) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskgrpy) == (3 + 134) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskgrpz) == (3 + 135) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskgtya) == (3 + 136) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskgtyc) == (3 + 137) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskgtyg) == (3 + 138) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskgtyi) == (3 + 139) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskgtys) == (3 + 140) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskhier) == (3 + 141) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskids) == (3 + 142) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskidsa) == (3 + 143) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskidsd) == (3 + 144) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskidsf) == (3 + 145) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskidsp) == (3 + 146) * sizeof(void*));
static_assert(offsetof(RSKATBL, rsklsta) == (3 + 147) * sizeof(void*));
static_assert(offsetof(RSKATBL, rsklstf) == (3 + 148) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskmdsc) == (3 + 149) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskmdso) == (3 + 150) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskmem0) == (3 + 151) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskmem1) == (3 + 152) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskmemf) == (3 + 153) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskmittypep) == (3 + 154) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskmitdatasetp) == (3 + 155) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskmitdatasetsp) == (3 + 156) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskmod) == (3 + 157) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskmodd) == (3 + 158) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskmodp) == (3 + 159) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskmsp) == (3 + 160) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskmtm) == (3 + 161) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskname) == (3 + 162) * sizeof(void*));
static_assert(offsetof(RSKATBL, rsknamx) == (3 + 163) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskoptg) == (3 + 164) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskoptp) == (3 + 165) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskopts) == (3 + 166) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskout) == (3 + 167) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskoutd) == (3 + 168) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskoutf) == (3 + 169) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskoutp) == (3 + 170) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskoutv) == (3 + 171) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskoutx) == (3 + 172) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskpnam) == (3 + 173) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskpid) == (3 + 174) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskpida) == (3 + 175) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskpidm) == (3 + 176) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskpmx) == (3 + 177) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskpmxc) == (3 + 178) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskpmxd) == (3 + 179) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskpmxf) == (3 + 180) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskpmxp) == (3 + 181) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskpmx0) == (3 + 182) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskpdsd) == (3 + 183) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskpdsp) == (3 + 184) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskpdsr) == (3 + 185) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskpos) == (3 + 186) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskposc) == (3 + 187) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskposd) == (3 + 188) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskposf) == (3 + 189) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskposp) == (3 + 190) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskprj) == (3 + 191) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskprja) == (3 + 192) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskprjc) == (3 + 193) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskprjd) == (3 + 194) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskprjf) == (3 + 195) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskprjp) == (3 + 196) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskprjr) == (3 + 197) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskprs) == (3 + 198) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskprsa) == (3 + 199) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskprsc) == (3 + 200) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskprsd) == (3 + 201) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskprsf) == (3 + 202) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskprsp) == (3 + 203) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskpsfc) == (3 + 204) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskpsfe) == (3 + 205) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskpsfo) == (3 + 206) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskpsfv) == (3 + 207) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskpth) == (3 + 208) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskpthd) == (3 + 209) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskpthf) == (3 + 210) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskpthg) == (3 + 211) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskpthp) == (3 + 212) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskpthr) == (3 + 213) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskpths) == (3 + 214) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskpthw) == (3 + 215) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskpthy) == (3 + 216) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskpthz) == (3 + 217) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskptlr) == (3 + 218) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskrate) == (3 + 219) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskread) == (3 + 220) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskread1) == (3 + 221) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskrefr) == (3 + 222) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskrefw) == (3 + 223) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskrep) == (3 + 224) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskrepd) == (3 + 225) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskrepf) == (3 + 226) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskrepp) == (3 + 227) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskrepr) == (3 + 228) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskrole) == (3 + 229) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskrun) == (3 + 230) * sizeof(void*));
static_assert(offsetof(RSKATBL, rsksfde) == (3 + 231) * sizeof(void*));
static_assert(offsetof(RSKATBL, rsksize) == (3 + 232) * sizeof(void*));
static_assert(offsetof(RSKATBL, rsksym) == (3 + 233) * sizeof(void*));
static_assert(offsetof(RSKATBL, rsksymd) == (3 + 234) * sizeof(void*));
static_assert(offsetof(RSKATBL, rsksymf) == (3 + 235) * sizeof(void*));
static_assert(offsetof(RSKATBL, rsksyml) == (3 + 236) * sizeof(void*));
static_assert(offsetof(RSKATBL, rsksymp) == (3 + 237) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskstr) == (3 + 238) * sizeof(void*));
static_assert(offsetof(RSKATBL, rsktbla) == (3 + 239) * sizeof(void*));
static_assert(offsetof(RSKATBL, rsktblc) == (3 + 240) * sizeof(void*));
static_assert(offsetof(RSKATBL, rsktdf) == (3 + 241) * sizeof(void*));
static_assert(offsetof(RSKATBL, rsktdfp) == (3 + 242) * sizeof(void*));
static_assert(offsetof(RSKATBL, rsktdfd) == (3 + 243) * sizeof(void*));
static_assert(offsetof(RSKATBL, rsktdff) == (3 + 244) * sizeof(void*));
static_assert(offsetof(RSKATBL, rsktgd) == (3 + 245) * sizeof(void*));
static_assert(offsetof(RSKATBL, rsktgda) == (3 + 246) * sizeof(void*));
static_assert(offsetof(RSKATBL, rsktgdc) == (3 + 247) * sizeof(void*));
static_assert(offsetof(RSKATBL, rsktgdd) == (3 + 248) * sizeof(void*));
static_assert(offsetof(RSKATBL, rsktgde) == (3 + 249) * sizeof(void*));
static_assert(offsetof(RSKATBL, rsktgdf) == (3 + 250) * sizeof(void*));
static_assert(offsetof(RSKATBL, rsktgdp) == (3 + 251) * sizeof(void*));
static_assert(offsetof(RSKATBL, rsktmr1) == (3 + 252) * sizeof(void*));
static_assert(offsetof(RSKATBL, rsktmr2) == (3 + 253) * sizeof(void*));
static_assert(offsetof(RSKATBL, rsktmri) == (3 + 254) * sizeof(void*));
static_assert(offsetof(RSKATBL, rsktmrs) == (3 + 255) * sizeof(void*));
static_assert(offsetof(RSKATBL, rsktmre) == (3 + 256) * sizeof(void*));
static_assert(offsetof(RSKATBL, rsktmro) == (3 + 257) * sizeof(void*));
static_assert(offsetof(RSKATBL, rsktrad) == (3 + 258) * sizeof(void*));
static_assert(offsetof(RSKATBL, rsktrai) == (3 + 259) * sizeof(void*));
static_assert(offsetof(RSKATBL, rsktraf) == (3 + 260) * sizeof(void*));
static_assert(offsetof(RSKATBL, rsktraw) == (3 + 261) * sizeof(void*));
static_assert(offsetof(RSKATBL, rsktrap) == (3 + 262) * sizeof(void*));
static_assert(offsetof(RSKATBL, rsktra0) == (3 + 263) * sizeof(void*));
static_assert(offsetof(RSKATBL, rsktrao) == (3 + 264) * sizeof(void*));
static_assert(offsetof(RSKATBL, rsktrac) == (3 + 265) * sizeof(void*));
static_assert(offsetof(RSKATBL, rsktras) == (3 + 266) * sizeof(void*));
static_assert(offsetof(RSKATBL, rsktra1) == (3 + 267) * sizeof(void*));
static_assert(offsetof(RSKATBL, rsktriw) == (3 + 268) * sizeof(void*));
static_assert(offsetof(RSKATBL, rsktrn) == (3 + 269) * sizeof(void*));
static_assert(offsetof(RSKATBL, rsktrnl) == (3 + 270) * sizeof(void*));
static_assert(offsetof(RSKATBL, rsktrnp) == (3 + 271) * sizeof(void*));
static_assert(offsetof(RSKATBL, rsktrni) == (3 + 272) * sizeof(void*));
static_assert(offsetof(RSKATBL, rsktrnc) == (3 + 273) * sizeof(void*));
static_assert(offsetof(RSKATBL, rsktrnd) == (3 + 274) * sizeof(void*));
static_assert(offsetof(RSKATBL, rsktrnf) == (3 + 275) * sizeof(void*));
static_assert(offsetof(RSKATBL, rsktrns) == (3 + 276) * sizeof(void*));
static_assert(offsetof(RSKATBL, rsktrn0) == (3 + 277) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskitrn) == (3 + 278) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskptrn) == (3 + 279) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskctrn) == (3 + 280) * sizeof(void*));
static_assert(offsetof(RSKATBL, rsktsg) == (3 + 281) * sizeof(void*));
static_assert(offsetof(RSKATBL, rsktsga) == (3 + 282) * sizeof(void*));
static_assert(offsetof(RSKATBL, rsktsgc) == (3 + 283) * sizeof(void*));
static_assert(offsetof(RSKATBL, rsktsgd) == (3 + 284) * sizeof(void*));
static_assert(offsetof(RSKATBL, rsktsgf) == (3 + 285) * sizeof(void*));
static_assert(offsetof(RSKATBL, rsktsgp) == (3 + 286) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskvalc) == (3 + 287) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskvaln) == (3 + 288) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskvalp) == (3 + 289) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskvar) == (3 + 290) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskvar0) == (3 + 291) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskvar1) == (3 + 292) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskvara) == (3 + 293) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskvarb) == (3 + 294) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskvarc) == (3 + 295) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskvard) == (3 + 296) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskvarf) == (3 + 297) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskvari) == (3 + 298) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskvarm) == (3 + 299) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskvarn) == (3 + 300) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskvarp) == (3 + 301) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskvarr) == (3 + 302) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskvarw) == (3 + 303) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskvc) == (3 + 304) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskvf) == (3 + 305) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskweb) == (3 + 306) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskwebd) == (3 + 307) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskwebf) == (3 + 308) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskwebp) == (3 + 309) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskwebr) == (3 + 310) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskwhr) == (3 + 311) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskwhra) == (3 + 312) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskwhrc) == (3 + 313) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskwhrd) == (3 + 314) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskwhrf) == (3 + 315) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskwhrp) == (3 + 316) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskwhru) == (3 + 317) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskwhrv) == (3 + 318) * sizeof(void*));
static_assert(offsetof(RSKATBL, rsktbla_319) == (3 + 319) * sizeof(void*));
static_assert(offsetof(RSKATBL, rsktblf) == (3 + 320) * sizeof(void*));
static_assert(offsetof(RSKATBL, rsadela) == (3 + 321) * sizeof(void*));
static_assert(offsetof(RSKATBL, rsamtma) == (3 + 322) * sizeof(void*));
static_assert(offsetof(RSKATBL, rsascna) == (3 + 323) * sizeof(void*));
static_assert(offsetof(RSKATBL, rsaplca) == (3 + 324) * sizeof(void*));
static_assert(offsetof(RSKATBL, rsaplsa) == (3 + 325) * sizeof(void*));
static_assert(offsetof(RSKATBL, rsacexa) == (3 + 326) * sizeof(void*));
static_assert(offsetof(RSKATBL, rsafaca) == (3 + 327) * sizeof(void*));
static_assert(offsetof(RSKATBL, rsafacg) == (3 + 328) * sizeof(void*));
static_assert(offsetof(RSKATBL, rsafacp) == (3 + 329) * sizeof(void*));
static_assert(offsetof(RSKATBL, rsafacs) == (3 + 330) * sizeof(void*));
static_assert(offsetof(RSKATBL, rsadvra) == (3 + 331) * sizeof(void*));
static_assert(offsetof(RSKATBL, rsapeqa) == (3 + 332) * sizeof(void*));
static_assert(offsetof(RSKATBL, rsahsma) == (3 + 333) * sizeof(void*));
static_assert(offsetof(RSKATBL, rsacsma) == (3 + 334) * sizeof(void*));
static_assert(offsetof(RSKATBL, rsamsma) == (3 + 335) * sizeof(void*));
static_assert(offsetof(RSKATBL, rsaporta) == (3 + 336) * sizeof(void*));
static_assert(offsetof(RSKATBL, rsasimb) == (3 + 337) * sizeof(void*));
static_assert(offsetof(RSKATBL, rsassma) == (3 + 338) * sizeof(void*));
static_assert(offsetof(RSKATBL, rsacfla) == (3 + 339) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskicmp) == (3 + 340) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskecmp) == (3 + 341) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskcmp0) == (3 + 342) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskocmp) == (3 + 343) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskcndt) == (3 + 344) * sizeof(void*));
static_assert(offsetof(RSKATBL, close_dataset) == (3 + 345) * sizeof(void*));
static_assert(offsetof(RSKATBL, close_cpty_ds) == (3 + 346) * sizeof(void*));
static_assert(offsetof(RSKATBL, create_hash_item) == (3 + 347) * sizeof(void*));
static_assert(offsetof(RSKATBL, delete_cpty) == (3 + 348) * sizeof(void*));
static_assert(offsetof(RSKATBL, delete_cpty_con) == (3 + 349) * sizeof(void*));
static_assert(offsetof(RSKATBL, delete_cpty_type) == (3 + 350) * sizeof(void*));
static_assert(offsetof(RSKATBL, delete_cpty_var) == (3 + 351) * sizeof(void*));
static_assert(offsetof(RSKATBL, delete_dataset) == (3 + 352) * sizeof(void*));
static_assert(offsetof(RSKATBL, del_hash_table) == (3 + 353) * sizeof(void*));
static_assert(offsetof(RSKATBL, del_hash_item) == (3 + 354) * sizeof(void*));
static_assert(offsetof(RSKATBL, enumerate_table) == (3 + 355) * sizeof(void*));
static_assert(offsetof(RSKATBL, hash_query) == (3 + 356) * sizeof(void*));
static_assert(offsetof(RSKATBL, hash_insert) == (3 + 357) * sizeof(void*));
static_assert(offsetof(RSKATBL, hash_remove) == (3 + 358) * sizeof(void*));
static_assert(offsetof(RSKATBL, get_num_items) == (3 + 359) * sizeof(void*));
static_assert(offsetof(RSKATBL, mit_add_super) == (3 + 360) * sizeof(void*));
static_assert(offsetof(RSKATBL, new_cpty) == (3 + 361) * sizeof(void*));
static_assert(offsetof(RSKATBL, new_cpty_con) == (3 + 362) * sizeof(void*));
static_assert(offsetof(RSKATBL, new_cpty_ds) == (3 + 363) * sizeof(void*));
static_assert(offsetof(RSKATBL, new_cpty_model) == (3 + 364) * sizeof(void*));
static_assert(offsetof(RSKATBL, new_cpty_type) == (3 + 365) * sizeof(void*));
static_assert(offsetof(RSKATBL, new_cpty_var) == (3 + 366) * sizeof(void*));
static_assert(offsetof(RSKATBL, new_dataset) == (3 + 367) * sizeof(void*));
static_assert(offsetof(RSKATBL, new_dataset_var) == (3 + 368) * sizeof(void*));
static_assert(offsetof(RSKATBL, new_dataset_obs) == (3 + 369) * sizeof(void*));
static_assert(offsetof(RSKATBL, new_hash_table) == (3 + 370) * sizeof(void*));
static_assert(offsetof(RSKATBL, new_hash_item) == (3 + 371) * sizeof(void*));
static_assert(offsetof(RSKATBL, new_mit_con) == (3 + 372) * sizeof(void*));
static_assert(offsetof(RSKATBL, new_mit_ds) == (3 + 373) * sizeof(void*));
static_assert(offsetof(RSKATBL, new_mit_type) == (3 + 374) * sizeof(void*));
static_assert(offsetof(RSKATBL, new_mit_var) == (3 + 375) * sizeof(void*));
static_assert(offsetof(RSKATBL, open_dataset) == (3 + 376) * sizeof(void*));
static_assert(offsetof(RSKATBL, open_cpty_input) == (3 + 377) * sizeof(void*));
static_assert(offsetof(RSKATBL, open_cpty_output) == (3 + 378) * sizeof(void*));
static_assert(offsetof(RSKATBL, read_obs) == (3 + 379) * sizeof(void*));
static_assert(offsetof(RSKATBL, remove_obs) == (3 + 380) * sizeof(void*));
static_assert(offsetof(RSKATBL, set_mode) == (3 + 381) * sizeof(void*));
static_assert(offsetof(RSKATBL, write_obs) == (3 + 382) * sizeof(void*));
static_assert(offsetof(RSKATBL, zsubmit) == (3 + 383) * sizeof(void*));
static_assert(offsetof(RSKATBL, unittest_stmt) == (3 + 384) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskrsvcpty) == (3 + 385) * sizeof(void*));
static_assert(offsetof(RSKATBL, utility_read) == (3 + 386) * sizeof(void*));
static_assert(offsetof(RSKATBL, utility_write) == (3 + 387) * sizeof(void*));
static_assert(offsetof(RSKATBL, new_utilfile) == (3 + 388) * sizeof(void*));
static_assert(offsetof(RSKATBL, delete_utilfile) == (3 + 389) * sizeof(void*));
static_assert(offsetof(RSKATBL, open_utilfile) == (3 + 390) * sizeof(void*));
static_assert(offsetof(RSKATBL, close_utilfile) == (3 + 391) * sizeof(void*));
static_assert(offsetof(RSKATBL, cpty_add_super) == (3 + 392) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskcptyxmlinit) == (3 + 393) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskcptyxmlfree) == (3 + 394) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskcptyxmlparse) == (3 + 395) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskcptybuildxml) == (3 + 396) * sizeof(void*));
static_assert(offsetof(RSKATBL, new_cpty_catdesc) == (3 + 397) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskmitxmlinit) == (3 + 398) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskmitxmlfree) == (3 + 399) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskmitxmlparse) == (3 + 400) * sizeof(void*));
static_assert(offsetof(RSKATBL, rskmitbuildxml) == (3 + 401) * sizeof(void*));
static_assert(offsetof(RSKATBL, new_mit_catdesc) == (3 + 402) * sizeof(void*));
static_assert(offsetof(RSKATBL, fill_currency_table) == (3 + 403) * sizeof(void*));
static_assert(offsetof(RSKATBL, is_simulation) == (3 + 404) * sizeof(void*));
static_assert(offsetof(RSKATBL, is_sensitivity) == (3 + 405) * sizeof(void*));
static_assert(offsetof(RSKATBL, is_scenario) == (3 + 406) * sizeof(void*));
static_assert(offsetof(RSKATBL, is_mtm) == (3 + 407) * sizeof(void*));
static_assert(offsetof(RSKATBL, number_of_outvars) == (3 + 408) * sizeof(void*));
static_assert(offsetof(RSKATBL, is_exposure_type_variable) == (3 + 409) * sizeof(void*));

}  // namespace qor
