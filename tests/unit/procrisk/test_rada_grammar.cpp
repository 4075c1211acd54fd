// Procedure RADA's grammar: statement texts of every family into dumped nodes (name, flags,
// slots), syntax and value errors with their messages and positions, the name-list action
// with its ranges, and the table of engine codes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/procparse.h"
#include "platform/kernel/log_sink.h"
#include "platform/procparse/option_records.h"
#include "procrisk/rada_grammar.h"

namespace {

using qor::platform::clear_message_events;
using qor::platform::message_events;
using qor::platform::procparse::dump_statement;

// What one parse leaves behind once its control block is gone: the return code and the nodes
// already turned into text, so a test can inspect them with nothing left to free.
struct Parsed {
  int rc = 0;
  // One string per statement node, in the order of the node list; a statement that makes no node,
  // such as DUMMY, adds nothing here.
  std::vector<std::string> dumps;
};

// Runs one text through the RADA grammar and copies out everything the tests look at. Messages are
// not part of the result: they go to the shared event log, which the caller clears before the call
// and reads after it.
Parsed parse(const std::string& text, bool custom = true) {
  qor::PSCB cb{};
  // The control block is what carries this hook into xsparse, so it has to be set before the call.
  if (custom) cb.custom = qor::rskcust;
  Parsed p;
  p.rc = qor::xsparse(qor::riskg(), text.c_str(), &cb);
  // The dumps are made before xsfree, because the nodes hang off cb and must not be touched after
  // it. The list is walked whatever rc is, which lets the error test see that a refused text
  // leaves no nodes.
  for (const qor::RSKSTMT* s = cb.statements; s; s = s->next) p.dumps.push_back(dump_statement(s));
  qor::xsfree(&cb);
  return p;
}

struct Case {
  const char* text;
  // The exact text expected from dump_statement. It starts with the statement word as the text
  // spelled it (ENV and ENVIRONMENT stay different), then the set flags, then the filled slots in
  // rising order. "+[...]" is a list, "#[...]" a list of counts or end positions, ":=" a coded
  // choice and "=" a single value; "n8" text is padded with blanks to eight characters. A slot
  // that nothing filled is left out, while an empty list still shows: TRACE METHODS=() gives
  // s1+[].
  const char* dump;
};

// Checks texts that must parse without any message and give exactly one node each. A new case
// therefore holds a single statement; texts with several statements have to call parse directly.
void expect_dumps(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    // The log keeps events from one parse to the next, so without this a message from an earlier
    // text would be blamed on this one.
    clear_message_events();
    Parsed p = parse(c.text);
    EXPECT_EQ(p.rc, 0) << c.text;
    EXPECT_TRUE(message_events().empty()) << c.text;
    // This has to be an ASSERT, since dumps[0] is read next. When it fails it leaves the function,
    // and the remaining cases of the table are not run.
    ASSERT_EQ(p.dumps.size(), 1u) << c.text;
    // The whole string is compared, so a slot or flag that is set by mistake fails just as a
    // missing one does.
    EXPECT_EQ(p.dumps[0], c.dump) << c.text;
  }
}

// SETOPTIONS spreads each option over parallel lists: its name in s20, a value kind in s21, and
// the value in s22 for kinds 1 and 2 or in s23 for kind 4; kind 3 has no value. With
// KERNEL=TRIANGULAR CUBE_PATH='/c' FMTVALUE=comma12.2 MAXTHREADS=8 simstats the kinds are
// 2,4,4,2,3. KERNEL takes the 2 and MAXTHREADS the 8 from s22, the two texts come from s23, and
// simstats takes nothing. A reader must walk s21 in order to know which list to advance. PROJECT
// and RUNPROJECT use the same layout for OPTIONS=.
TEST(RadaGrammar, EnvironmentAndUtilityStatements) {
  // Repeating an option that fills a list adds to it, so OUTPATH=a OUTPATH=b gives ['a','b'].
  // SETPATH keeps one mark per path in s2: "a <" gives 0, plain b gives 1 and "c -" gives 2. PRINT
  // FX= splits each pair over s15 and s16 at the same index, with or without blanks round the
  // colon, so gbp : chf is entry 1 of both.
  expect_dumps({
      {"PROC RADA DEBUGS NOSEQCHECK REGHCUB;", "RADA flags{1,4,5}"},
      {"ENVIRONMENT NEW=x ID_LENGTH=255 DESC='env' AUTOSAVE SAMPLE;",
       "ENVIRONMENT flags{1,3} s1+['x'] s2=n'env' s9=255"},
      {"ENV NEW=x ID_LENGTH=64;", "ENV s1+['x'] s9=64"},
      {"ENV NEW=x CPTYID_LENGTH=64;", "ENV s1+['x'] s9=64"},
      {"ENVIRONMENT OPEN=x INHERIT=();", "ENVIRONMENT s3+[] s4+['x']"},
      {"ENV OPEN=lib.envs INHERIT=(a 'b c') INCLUDE=z OUTPATH='/tmp/o' NOAUTOSAVE NOSAMPLE;",
       "ENV flags{2,4} s3+['a','b c'] s4+['lib.envs'] s5+['z'] s8+['/tmp/o']"},
      {"ENV SAVEAS=lib.copy OUTPATH=a OUTPATH=b;", "ENV s6+['lib.copy'] s8+['a','b']"},
      {"ENV SAVE;", "ENV s7:=1"},
      {"SETPATH a <, b, c - SAVE;", "SETPATH flags{1} s1+['a','b','c'] s2+[0,1,2]"},
      {"PATH lib.x;", "PATH s1+['lib.x'] s2+[1]"},
      {"SETOPTIONS NOAUTOSAVE ALPHA=0.05;",
       "SETOPTIONS s20+['NOAUTOSAVE','ALPHA'] s21+[3,1] s22+[0.05]"},
      {"SETOPTIONS KERNEL=TRIANGULAR CUBE_PATH='/c' FMTVALUE=comma12.2 MAXTHREADS=8 simstats "
       "NOCHOLESKY CUBE=NONE;",
       "SETOPTIONS s20+['KERNEL','CUBE_PATH','FMTVALUE','MAXTHREADS','SIMSTATS','NOCHOLESKY',"
       "'CUBE'] s21+[2,4,4,2,3,3,2] s22+[2,8,0] s23+['/c','comma12.2']"},
      {"IMPORT FROM=lib.other PORTFOLIOS=ALL VARIABLES=(a b) METHODS=ALL;",
       "IMPORT s1:=1 s3+['a','b'] s15:=1 s31+['lib.other']"},
      {"CONVERT FROM=a.b TOENV=c.d;", "CONVERT s1+['a.b'] s2+['c.d']"},
      {"READVARS DATA=work.vars;", "READVARS s1+['work.vars']"},
      {"WRITETYPES OUT=work.types;", "WRITETYPES s1+['work.types']"},
      {"CURRENCY KEEP=(usd eur) DROP=gbp ALL;", "CURRENCY flags{1} s1+['usd','eur'] s2+['gbp']"},
      {"RFCATEGORY rates fx 'equity';", "RFCATEGORY s1+['rates','fx','equity'] s2+[1,1,1]"},
      {"FINDFILE 'a/b.txt' TYPE=dataset;", "FINDFILE s1='a/b.txt' s2=n8'DATASET '"},
      {"SUBMIT 'data x; run;' 'proc print; run;';",
       "SUBMIT s1+['data x; run;','proc print; run;']"},
      {"RUNQORFILE 'x.qor';", "RUNQORFILE s1+['x.qor']"},
      {"RUNQORFILE job1;", "RUNQORFILE s2=n'job1'"},
      {"UNITTEST;", "UNITTEST"},
      {"DEBUG ON GROUPS NOGRPOUPS ALL;", "DEBUG flags{1,7,8,60}"},
      {"TRACE METHODS=();", "TRACE s1+[]"},
      {"TRACE FLOW=();", "TRACE s2+[]"},
      {"TRACE METHODS=ALL FLOW=(FACTORS PRICE) VARS=(a b) LEVEL=DETAILED STATES=(10, 20) "
       "THREAD=3 SUBMITS MCSIM=(LIST PRINT);",
       "TRACE flags{1,6,8,9,11} s2+['FACTORS','PRICE'] s3+['a','b'] s4+[10,20] s5+[3]"},
      {"PRINT ALL;", "PRINT flags{31}"},
      {"PRINT INSTRUMENTS PROJECT=(p1 p2) FX=(usd:eur gbp : chf) MITDATA=m;",
       "PRINT flags{1} s3+['p1','p2'] s15+['usd','gbp'] s16+['eur','chf'] s24+['m']"},
      {"PRINT FX=usd:eur;", "PRINT s15+['usd'] s16+['eur']"},
      {"DELETE PORTFOLIO=(a b) ENVIRONMENT='an environment name longer than thirty-two chars';",
       "DELETE s1+['a','b'] s20+['an environment name longer than thirty-two chars']"},
  });
}

// Each variable group stores its attributes flat: a list of attribute codes, a "#" list with the
// running end of each variable's codes, and value lists consumed in code order. In the INSTVARS
// case with p, q and r, p has eight codes, q two and r one, so s2 is [8,10,11] and q owns codes 8
// and 9 counted from 0. Those are 1 and 21: q's size 3 is the last entry of s6 and its COMPTYPE
// the 4 in s60.
TEST(RadaGrammar, DeclarationStatements) {
  // A variable without attributes still needs its entry in the end list, which is why PROJVARS
  // gives s42#[0]. MATURITY=3 M puts 3 in s16 and the unit code 3 in s18; MATURITY=1 has no unit
  // and puts 0 in s18, which keeps the units in step with the maturities. CATEGORY and REFMAP
  // share s19, with ends in s20: two categories, then two REFMAP pairs, give [2,6].
  expect_dumps({
      {"DECLARE INSTVARS=(a NUM VAR LABEL='x', b CHAR 8 VAR);",
       "DECLARE s1+[3,1] s2#[1,2] s3+['a','b'] s4+['NUM','CHAR'] s5+['VAR','VAR'] s6+[8] "
       "s7+['x']"},
      // Codes 2 FORMAT, 11 GROUP, 12 DROP, 16 FX, 17 HOLDING, 19 POST*, 20 ROLLUP (value to
      // s10), 21 COMPTYPE (value to s60), 1 an array's size.
      {"DECLARE INSTVARS=(p NUM VAR FORMAT=comma12.2 GROUP=g DROP NOFX HOLDING POSTPRICE "
       "ROLLUP=VALWGT COMPTYPE=PL(BOUNDEDBELOW), q ARRAY 3 CLASS COMPTYPE=VALUE, "
       "r DATE NAME COMPTYPE=EXPOSURE);",
       "DECLARE s1+[2,11,12,16,17,19,20,21,1,21,21] s2#[8,10,11] s3+['p','q','r'] "
       "s4+['NUM','ARRAY','DATE'] s5+['VAR','CLASS','NAME'] s6+[1,1,0,2,3] "
       "s7+['comma12.2','g'] s10+[1] s60+[1,4,3]"},
      {"DECLARE RISKFACTORS=(r1 NUM IR CURRENCY=usd MATURITY=3 M CATEGORY=(rates us) "
       "LABEL='a label of risk factors may be longer than forty characters' MLEVEL=LEVEL "
       "REFMAP=(x='a' y='b'), r2 NUM FX_SPOT FROM=eur MATURITY=1);",
       "DECLARE s11+[4,6,7,3,14,15,5,6] s12#[6,8] s13+['r1','r2'] s14+['NUM','NUM'] "
       "s15+['IR','FX_SPOT'] s16+[3,2,1] s17+['usd','a label of risk factors may be longer "
       "than forty characters','eur'] s18+[3,0] s19+['rates','us','x','a','y','b'] s20#[2,6]"},
      {"DECLARE REFVARS=(c ARRAY IR_REF RFNAME=curve FROMCUR=usd) OUTVARS=(o NUM COMPUTED "
       "LABEL='out' ROLLUP=REG COMPTYPE=VALUE(UNBOUNDED)) PROJVARS=(pv DATE VAR) "
       "STATEVARS=(sv PTR VAR FORMAT=8.) CPTYVARS=(cv CHAR 20 COMPUTED) "
       "MITVARS=(mv NUM VAR DESC='m');",
       "DECLARE s21+[8,9] s22#[2] s23+['c'] s24+['ARRAY'] s25+['IR_REF'] s27+['curve','usd'] "
       "s31+[3,20,21] s32#[3] s33+['o'] s34+['NUM'] s35+['COMPUTED'] s37+['out'] s40+[0] "
       "s42#[0] s43+['pv'] s44+['DATE'] s45+['VAR'] s51+[2] s52#[1] s53+['sv'] s54+['PTR'] "
       "s55+['VAR'] s57+['8.'] s61+[1] s62#[1] s63+['cv'] s64+['CHAR'] s65+['COMPUTED'] "
       "s66+[20] s71+[3] s72#[1] s73+['mv'] s74+['NUM'] s75+['VAR'] s77+['m'] s90+[4]"},
      {"ARRAY curve IR DESC='yield' CATEGORY=(rates) ELEMENTS=r1 r2 r3 TIMEGRID=g, "
       "fx FX ELEMENTS=(e1 e2) CURRENCY=usd FROM=eur GROUP=g REFMAP=(e1='x');",
       "ARRAY s1+[3,6,7,8,7,4,5,9,10] s2#[4,9] s3+['curve','fx'] s4+['IR','FX'] "
       "s5+['rates','e1','x'] s6#[1,3] s7+['yield','usd','eur','g'] s8#[3,5] "
       "s9+['r1','r2','r3','e1','e2'] s11+['g']"},
  });
}

// INSTRUMENT's DEFAULT= splits its values by type. For (a 1 b 'x', c .) the names go to s8 and the
// types 1,2,1 to s5; the numbers 1 and missing go to s6 and the text 'x' to s7. A lone "." counts
// as a number, so it takes a place in s6. In CROSSCLASS, s4 holds the running end of each bracket
// and s6 is 1 for a name joined by "*" to the one before it: (a b) (d * e) gives ends 2,4 and
// marks 0,0,0,1.
TEST(RadaGrammar, ModelObjectAndDataStatements) {
  // A single-valued option given twice keeps the last value, as DESC='one' DESC='two' shows. Name
  // ranges are expanded while parsing and keep the width of the number: A08-A10 becomes A08, A09,
  // A10. STATISTICS marks in s6 which items have "= name", because s5 holds only the names given:
  // marks 0,1,0 tie avg to the second item. Time units are coded 0 for none, 1 DAY, 3 M, 4 Y and 5
  // H.
  expect_dumps({
      {"COUNTERPARTY c BASETYPE=base METHOD=m SCOREMODEL=(sm) FUNCTION=f DESC='cpty' "
       "VARIABLES=(a, b);",
       "COUNTERPARTY s1=n'c' s2=n'cpty' s3=n'base' s4+['a','b'] s9+['f'] s10+['sm'] s11+['m']"},
      // One count per mapping item: the place of its variable, or -1 without "= variable".
      {"CPTYDATA d FILE=work.cp VARIABLES=(x = y z);",
       "CPTYDATA s1='d' s4='work.cp' s6+['x','z'] s7+['y'] s8#[1,-1]"},
      {"CPTYDATA d FILE=work.cp VARIABLES=(x z = y);",
       "CPTYDATA s1='d' s4='work.cp' s6+['x','z'] s7+['y'] s8#[-1,1]"},
      {"CROSSCLASS c (a b) (d * e);",
       "CROSSCLASS s1=n'c' s4#[2,4] s5+['a','b','d','e'] s6+[0,0,0,1]"},
      {"CROSSCLASS c DESC='x' (a), (b * c * d);",
       "CROSSCLASS s1=n'c' s2=n'x' s4#[1,4] s5+['a','b','c','d'] s6+[0,0,1,1]"},
      {"FILTER f WHERE 'x > 1' 'y < 2';", "FILTER s1=n'f' s3+['x > 1','y < 2']"},
      {"INSTDATA d FILE=work.pos FORMAT=CASH_FLOW TYPE=bond VARIABLES=(x = y z) DESC='one' "
       "DESC='two';",
       "INSTDATA s1='d' s2=n'two' s3:=3 s4='work.pos' s5='bond' s6+['x','z'] s7+['y'] "
       "s8#[1,-1]"},
      {"INSTRUMENTDATA d FILE='a b';", "INSTRUMENTDATA s1='d' s4='a b'"},
      {"INSTRUMENT bond VARIABLES=(a b) BASETYPE=base DEFAULT=(a 1 b 'x', c .) "
       "METHODS=(INPUT m1, PRICE m2) VALRECORD=QUADRATIC;",
       "INSTRUMENT s1=n'bond' s3=n'base' s4+['a','b'] s5+[1,2,1] s6+[1,.] s7+['x'] "
       "s8+['a','b','c'] s10+['INPUT','PRICE'] s11+['m1','m2'] s12:=2"},
      {"LAG l LAGVAR=(x 1 DAY, y 2) TIMEGRID=g DATA=work.d INTERVAL=weekday RISKFACTOR=rf "
       "DESC='lag';",
       "LAG s1=n'l' s2=n'lag' s3=n'rf' s4+['x','y'] s5+[1,2] s6+[1,0] s7=n'g' s8=n'work.d' "
       "s9='weekday'"},
      // Market data columns map like INSTDATA's; the weight words map nothing.
      {"MARKETDATA m FILE=work.m TYPE=COVARIANCE INTERVAL=5 VARIABLES=(DF a = b c WEIGHT) "
       "ROWNAME=_name_ TOLERANCE=0.01 PSD=VERIFIED;",
       "MARKETDATA s1='m' s3='5' s4+['work.m'] s5:=5 s6+['a','c'] s7+['b'] s8#[1,-1] "
       "s10=n8'_name_  ' s11:=1 s12=0.01"},
      {"MARKETDATA m VARIABLES=(N WGT WDF);", "MARKETDATA s1='m' s6+[] s7+[] s8+[]"},
      {"MITIGATION mt BASETYPE=b METHOD=(m) VARIABLES=(a);",
       "MITIGATION s1=n'mt' s3=n'b' s4+['a'] s11+['m']"},
      {"MITDATA md FILE=work.m TYPE=t VARIABLES=(a);",
       "MITDATA s1='md' s4='work.m' s5='t' s6+['a'] s7+[] s8#[-1]"},
      {"PARAMETER p COLUMNS=(A08-A10 b) ROW=r1-r3 DATA=work.p LINTRANS;",
       "PARAMETER flags{1} s1=n'p' s3=n'work.p' s4+['A08','A09','A10','b'] s6+['r1','r2','r3']"},
      {"RFTRANS t DESC='t' a b c;", "RFTRANS s1=n't' s2=n't' s3+['a','b','c']"},
      {"SOURCES s (a b) c, work.d;", "SOURCES s1=n's' s3+['a','b','c','work.d']"},
      {"STATISTICS s N x, MEAN y = avg, STD z;",
       "STATISTICS s1=n's' s3+['N','MEAN','STD'] s4+['x','y','z'] s5+['avg'] s6+[0,1,0]"},
      {"TIMEGRID g (1 M, 3 M, 1 Y);", "TIMEGRID s1=n'g' s3+[1,3,1] s4+[3,3,4]"},
      {"TIMEGRID g DESC='grid' (1, 2 DAYS, 3 H);",
       "TIMEGRID s1=n'g' s2=n'grid' s3+[1,2,3] s4+[0,1,5]"},
  });
}

// Dates are stored as days and datetimes as seconds, both counted from 1 January 1960:
// '01jan2020'd is 21915, and noon that day is 21915 * 86400 + 43200 = 1893499200. EVALDATE also
// fills a kind slot: 0 for a literal, 1 for BASEDATE and 2 for BASEDATE with an offset, the offset
// going to a slot of its own with its sign. The value slot alone is not enough, since plain
// BASEDATE leaves it unset.
TEST(RadaGrammar, AnalysisStatements) {
  // A number list may hold a range, so RETURN=(1 TO 3) is stored as 1,2,3 and, with two more
  // numbers for STD, the ends in s7 are [3,5]. PLCURVE keeps codes in s5 and values in s6 side by
  // side: r1 MIN=-1 MAX=1 N=21 gives codes 1,2,3, and r2 ABS N=11 gives 4,3, where the word ABS is
  // stored as the value 2. NLOPTIONS options may take a second number, so MAXITER=200 1000 fills
  // both s31 and s77.
  expect_dumps({
      {"CASHFLOW c ANALYSIS=TRAD DURATION=MAC BUCKETTYPE=CUM EVALDATE='01jan2020'd;",
       "CASHFLOW s1=n'c' s3:=0 s6:=1 s7:=2 s8:=0 s9=21915"},
      {"CASHFLOW c ANALYSIS=PARTIALDUR (r1 r2) BTYPE=ALL EVALDATE=BASEDATE;",
       "CASHFLOW s1=n'c' s3:=1 s5+['r1','r2'] s7:=3 s8:=1"},
      {"CASHFLOW c ANALYSIS=PARTIALDUR DURATION=NONE;", "CASHFLOW s1=n'c' s3:=1 s6:=0"},
      {"CASHFLOW c ANALYSIS=base;", "CASHFLOW s1=n'c' s3:=3 s4=n'base'"},
      {"CUREXPOSURE ce;", "CUREXPOSURE s1=n'ce'"},
      {"DELTANORMAL d DATA=md INTERVAL=weekday EVALDATE=(BASEDATE + 3) CONDITIONAL=(a b) "
       "MARGINAL=c;",
       "DELTANORMAL s1=n'd' s3=n'md' s4='weekday' s14+['a','b'] s15+['c'] s23:=2 s26=3"},
      {"DELTANORMAL d EVALDATE='01jan2020:12:00:00'dt;",
       "DELTANORMAL s1=n'd' s23:=0 s25=1893499200"},
      {"DELTANORMAL d EVALDATE=(BASEDATE -5);", "DELTANORMAL s1=n'd' s23:=2 s26=-5"},
      {"NLOPTIONS TECH=QUANEW UPDATE=BFGS MAXITER=200 1000 ABSGCONV=1e-8 3 DAMPSTEP=2 "
       "INHESSIAN MAXSTEP=1 PALL SOCKET=s1 LINESEARCH=2;",
       "NLOPTIONS flags{1,6,9} s3=1e-08 s10=2 s31=200 s32=1 s40=2 s41:=10 s42:=6 "
       "s48=n8's1      ' s71=3 s77=1000"},
      {"NLOPTIONS MAXITER=. DAMPSTEP NOPRINT;", "NLOPTIONS flags{1,8} s31=."},
      {"OPTIMIZATION o SIMULATION=s OBJ=ES SUBJECTTO=(RETURN=(1 TO 3), STD=(0.5 0.7)) "
       "HORIZON=(1 5) LINCON=lc BOUNDS=work.b VARKIND=RETURN;",
       "OPTIMIZATION s1=n'o' s3=n's' s4:=3 s5:=2 s6+[1,2,3,0.5,0.7] s7#[3,5] s8+[1,5] "
       "s9+['lc'] s10+['work.b'] s11:=2"},
      {"PLCURVE p CURVES=(r1 MIN=-1 MAX=1 N=21, r2 ABS N=11);",
       "PLCURVE s1=n'p' s3+['r1','r2'] s4#[3,5] s5+[1,2,3,4,3] s6+[-1,1,21,2,11]"},
      {"PLCURVES p KIND=(a b) EVALDATE=BASEDATE CURVES=(r1 MIN=0) CURVES=(r2 VOLS);",
       "PLCURVES s1=n'p' s3+['r1','r2'] s4#[1,2] s5+[1,4] s6+[0,4] s15+['a','b'] s16:=1"},
      {"PLSURFACE s r1 (MIN=-1 MAX=1 N=5) * (r2 (N=3 REL), r3 (STD));",
       "PLSURFACE s1=n's' s3#[1] s4#[2] s5#[3] s6+['r1'] s7+[1,2,3] s8+[-1,1,5] s9#[2,3] "
       "s10+['r2','r3'] s11+[3,4,4] s12+[3,3,4]"},
      {"POSEQ p BENCHNAME=r BENCHTIM=2;", "POSEQ s1=n'p' s3=n'r' s4=2"},
      // POTEXP always has EXPOSURE (flag 2) and the model method (s3 := 1).
      {"POTEXP p KIND=PL;", "POTEXP flags{1,2} s1=n'p' s3:=1"},
      {"POTEXP p KIND=(EXPOSURE other) HORIZON=(1 2) START='01jan2020'd GEN=SOBOL "
       "ERRMOD=EMPIRICAL (5) SHOCKS=(WISHART=10 PARAMETERS) EVALDATE=BASEDATE;",
       "POTEXP flags{2} s1=n'p' s3:=1 s6+[1,2] s7=21915 s11:=2 s16:=2 s17=5 s18=10 s19:=0 "
       "s21+['other'] s28:=1"},
      {"SIMULATION s GEN=TWISTER;", "SIMULATION s1=n's' s11:=0"},
      {"SIMULATION s GEN=BEST;", "SIMULATION s1=n's' s11:=0"},
      {"SIMULATION s METHOD=HIS END='01jan2021:00:00:00'dt OVERLAP ADJUSTMIS=NONE PIVOT "
       "ERRORMODEL=EMPIRICAL SHOCKS=WISHART LAMBDA=0.5 MATCH=DATE COVDATA=work.cov NDRAW=1000 "
       "SEED=7 STRESS=50;",
       "SIMULATION s1=n's' s3:=3 s9=1000 s10=7 s12=50 s13:=1 s16:=2 s17:=2 s18:=0 s20=0.5 "
       "s22:=1 s23+['work.cov'] s24:=1 s26=1925078400 s27:=1"},
      {"SCENARIO sc TYPE=REL CHANGES=(r1 0.01 ABS, r2 5) KIND=k EVALDATE='02jan2020'd;",
       "SCENARIO s1=n'sc' s3:=3 s4+['r1','r2'] s5+[0.01,5] s6+[2,0] s15+['k'] s16:=0 "
       "s17=21916"},
      {"SENSITIVITY se VARIABLES=(a b) HESSIAN NUMERICDER INSTTYPE=bond INSTID=id1 "
       "EVALDATE=BASEDATE;",
       "SENSITIVITY flags{1,15} s1=n'se' s4+['a','b'] s6='bond' s7='id1' s13:=1"},
  });
}

// The RUNPROJECT lists have different lengths and must be read together. For (a (AGLIB=ag,
// N_PPARTS=2) c=(VALUELIB=w)), s10 has 2 for a and 1 for c; both name a library, so s11 and s12
// have two entries each. The 0 in s11 says that c has no part count, which leaves the single 2 in
// s13 to a. A portfolio without a library has 0 in s10 and takes nothing from the later lists.
TEST(RadaGrammar, ProjectRunAndReportStatements) {
  // Range ends may differ in case: a1-A3 gives a1, a2, a3 in the spelling of the first name, and
  // blanks round the dash are allowed. CFBUCKET= stores how it was qualified in s31, 1 for (REL)
  // and 2 for a date, and only the date form fills s30.
  expect_dumps({
      {"GETRATES RFTRANS=(t1 t2) OUT=rates OUTPATH='/o' OUTLIB=mylib DATA=md "
       "DATE='01jan2020'd PROJECTMETHOD=pm;",
       "GETRATES s1+['t1','t2'] s2=n'rates' s3='/o' s5+['md'] s7=21915 s8+['pm'] "
       "s9=n8'mylib   '"},
      {"PRICE PORTFOLIO=pf RFTRANS=t DATA=(a b) FILTER=f DATE='01jan2020'd CURRENCY=usd OUT=o "
       "OUTPATH=x OUTLIBNAME=l PROJECTMETHODS=(m);",
       "PRICE s1=n'pf' s2+['t'] s5+['a','b'] s7+['f'] s8=21915 s9=n'o' s10='x' s11=n'usd' "
       "s12+['m'] s13=n8'l       '"},
      {"PROJECT p ANALYSIS=(A1-A3 B);", "PROJECT s1=n'p' s7+['A1','A2','A3','B']"},
      {"PROJECT p PORTFOLIO=pf FILTER=(a1-A3) RUNDATE='01jan2020'd RFTRANS=(t08-t10) "
       "CROSSCLASS=cc NETSET (COMPLETE) CURRENCY=usd REPORT=r OUT=o OUTPATH='/p' OUTLIB=lib "
       "MODELS=(m1 - m2) DATA=md STATISTICS=st PROJECTMETHOD=pm POSTVARMETHODS=(v) "
       "POSTPRICEMETHOD=(pp1-pp2) DESC='proj' CFDIST=RATIO (0.25) ALTYPE "
       "CFBUCKET=b ('01jan2020'd) CFMAX=5 CFBUCKETBY=REPRICING;",
       "PROJECT flags{2,26} s1=n'p' s2=n'proj' s3=n'pf' s4+['a1','a2','a3'] s5=21915 "
       "s6+['t08','t09','t10'] s8=n'cc' s9=n'usd' s10+['r'] s11=n'o' s12='/p' "
       "s13+['m1','m2'] s14+['md'] s15=n'st' s16+['pm'] s17+['v'] s18+['pp1','pp2'] s24=5 "
       "s25=n8'lib     ' s27:=4 s28=0.25 s29=n'b' s30=21915 s31:=2 s33:=1 s34:=1"},
      {"PROJECT p OPTIONS=(ALPHA=0.1 SIMSTATS FMTDATE=date9.) NETSET CFBUCKET=b (REL) "
       "CFDIST=BACK;",
       "PROJECT flags{2} s1=n'p' s20+['ALPHA','SIMSTATS','FMTDATE'] s21+[1,3,4] s22+[0.1] "
       "s23+['date9.'] s27:=1 s29=n'b' s31:=1"},
      {"READ SOURCES=s OUT=pf MINIMIZE_PORTFOLIO_SIZE OUTPATH='/x' OUTLIB=l FILTER=(f1 f2);",
       "READ flags{1} s1=n's' s2=n'pf' s3+['/x'] s4+['f1','f2'] s6=n8'l       '"},
      {"REPORT r FILE='r.html' TYPE=html DESC='rep' SAMPOUT=s WEBHOST='h' CODEBASE='c' "
       "KIND=PLS ADDRESSEES=('a@b' c) BOOKMARK;",
       "REPORT flags{9} s1=n'r' s2=n'rep' s3+['r.html'] s4+['html'] s5+['s'] s6+['h'] "
       "s7+['a@b','c'] s8+[2] s10+['c']"},
      // Portfolios to s9, library kinds to s10 (one per portfolio), part kinds to s11 (one
      // per library), librefs to s12, part counts to s13.
      {"RUNPROJECT p PORTFOLIO=(a b=(VALLIB=v, N_APARTS=4));",
       "RUNPROJECT s1=n'p' s9+['a','b'] s10+[0,1] s11+[1] s12+['v'] s13+[4]"},
      {"RUNPROJECT p PORTFOLIO=(a (AGLIB=ag, N_PPARTS=2) c=(VALUELIB=w)) REPORT NOREPORT;",
       "RUNPROJECT s1=n'p' s7:=0 s9+['a','c'] s10+[2,1] s11+[2,0] s12+['ag','w'] s13+[2]"},
      {"RUNPROJECT p PORT=x;", "RUNPROJECT s1=n'p' s9+['x'] s10+[0]"},
      {"RUNPROJECT p ANALYSISPART=(2 OF 5) PORTPART=(1 OF 3) DATE='01jan2020'd ALL_OUTVARS "
       "OUT=o OUTPATH='/o' OUTLIB=l DATA=(d) CURRENCY=eur RUNNAME='run one' "
       "OPTIONS=(MAXTHREADS=4) STATELIB=sl (N_APARTS=3) PARTLIB=pl ENDPROJ=VALUES "
       "CPTY_DEPTH=10 MIT_DEPTH=20;",
       "RUNPROJECT flags{1} s1=n'p' s2=21915 s3=n'o' s4='/o' s5+['d'] s6=n'eur' "
       "s8=n'run one' s14=n'sl' s15:=2 s16=2 s17=5 s18=1 s19=3 s20+['MAXTHREADS'] "
       "s21+[2] s22+[4] s25=n8'l       ' s26=n8'pl      ' s27=3 s28=10 s29=20"},
      {"RUNPROJECT p DATETIME='01jan2020:00:00:01'dt;", "RUNPROJECT s1=n'p' s24=1893456001"},
      {"RUNWEBREPORT SAVEAS='x' OUTPATH='a' OUTPATH='b';", "RUNWEBREPORT s1+['a','b'] s2+['x']"},
  });
}

// LAG, which the dispatcher refuses, and the spelling INSTRUMENTDATA parse. MTM and
// USE, which the dispatcher knows, are no statements of the grammar.
TEST(RadaGrammar, StatementListAndSlotCounts) {
  // A statement word, which may be any of its aliases, and the number of slots its node must have.
  // The number is the node's full size and not the highest slot seen in the dumps: DECLARE has
  // 100, though the texts above reach only s90.
  struct Count {
    const char* word;
    int slots;
  } counts[] = {
      {"RADA", 8},        {"ARRAYS", 11},      {"CASHFLOW", 9},       {"CONVERT", 2},
      {"CPTY", 12},       {"CPTYDATA", 9},     {"CROSSCLASS", 6},     {"CUREXPOSURE", 2},
      {"CURRENCIES", 2},  {"DEBUG", 1},        {"DECLARE", 100},      {"DELETE", 22},
      {"DELTANORMAL", 26}, {"ENV", 9},         {"FILTER", 3},         {"FINDFILE", 2},
      {"GETRATES", 9},    {"IMPORT", 31},      {"INSTRUMENTDATA", 9}, {"INSTRUMENT", 12},
      {"LAG", 9},         {"MARKETDATA", 12},  {"MIT", 12},           {"MITDATA", 9},
      {"NLOPTIONS", 80},  {"OPTIMIZATION", 11}, {"PARAMETER", 8},     {"PLCURVES", 17},
      {"PLSURFACES", 17}, {"POSEQ", 4},        {"POTEXP", 31},        {"PRICE", 13},
      {"PRINT", 24},      {"PROJECT", 34},     {"READ", 8},           {"READCATEGORIES", 1},
      {"REPORT", 11},     {"RFCATEGORIES", 2}, {"RFTRANS", 3},        {"RUNPROJECT", 29},
      {"RUNQORFILE", 2},  {"RUNWEBREPORTS", 2}, {"SCENARIO", 17},     {"SENSITIVITY", 15},
      {"SETOPTIONS", 23}, {"PATH", 2},         {"SIMULATION", 31},    {"SOURCES", 4},
      {"STATISTICS", 6},  {"SUBMIT", 1},       {"TIMEGRID", 4},       {"TRACE", 5},
      {"UNITTEST", 1},    {"WRITEARRAYS", 1},  {"DUMMY", 0},
  };
  const qor::PSGRAMMAR* g = qor::riskg();
  // The grammar is one shared table: a second call must return the same pointer.
  ASSERT_EQ(g, qor::riskg());
  EXPECT_STREQ(g->procedure, "RADA");
  for (const Count& c : counts) {
    const qor::PSSTATEMENT* found = nullptr;
    // The table ends at the entry whose words are null.
    for (const qor::PSSTATEMENT* s = g->statements; s->words; ++s) {
      // An entry keeps its aliases in one string separated by blanks. Padding both sides with a
      // blank makes the search match whole words only, so MIT does not hit the entry for MITDATA.
      std::string words = std::string(" ") + s->words + " ";
      if (words.find(std::string(" ") + c.word + " ") != std::string::npos) found = s;
    }
    // An ASSERT, because found is dereferenced on the next line.
    ASSERT_NE(found, nullptr) << c.word;
    EXPECT_EQ(found->slots, c.slots) << c.word;
  }
  // Three statements in one text: the nodes must come out in source order, and DUMMY must be
  // accepted without adding one.
  Parsed p = parse("LAG l; INSTRUMENTDATA d; DUMMY;");
  EXPECT_EQ(p.rc, 0);
  EXPECT_EQ(p.dumps, (std::vector<std::string>{"LAG s1=n'l'", "INSTRUMENTDATA s1='d'"}));
  // A plural is an alias only where the table lists it: ARRAYS and PLCURVES are, PARAMETERS and
  // SCENARIOS are not. A statement word that is not known gives message 2.
  for (const char* text : {"MTM m;", "USE x;", "PARAMETERS p;", "SCENARIOS s;"}) {
    clear_message_events();
    EXPECT_EQ(parse(text).rc, qor::kPsSyntaxError) << text;
    ASSERT_FALSE(message_events().empty());
    EXPECT_EQ(message_events()[0].number, 2) << text;
  }
}

// A message of set 166 and the parse error code; `args` are the message's arguments, which
// give the offending text and, for syntax errors, its line and column.
TEST(RadaGrammar, ErrorsGiveMessagesWithPositions) {
  // Each text breaks one rule, so that the first message logged is the one under test.
  struct Error {
    const char* text;
    // Here 1 is an unexpected token, 3 an option the statement does not allow at that point, and 9
    // a text that ends before its statement does; these are syntax errors. A value out of range
    // (4), too long (5), outside a word list (10) or below a minimum (18) is a value error.
    int number;
    int code;
    std::vector<std::string> args;
  } cases[] = {
      {"ENVIRONMENT NEW=x ID_LENGTH=300;", 4, qor::kPsValueError,
       {"300", "ID_LENGTH", "8", "255"}},
      {"ENV NEW=x ID_LENGTH=256;", 4, qor::kPsValueError, {"256", "ID_LENGTH", "8", "255"}},
      {"ENV NEW=x ID_LENGTH=7;", 4, qor::kPsValueError, {"7", "ID_LENGTH", "8", "255"}},
      {"ENV DESC='x';", 1, qor::kPsSyntaxError,
       {"1", "5", "NEW, OPEN, SAVEAS, SAVE", "the name DESC"}},
      {"ENV SAVEAS=lib.copy DESC='x';", 3, qor::kPsSyntaxError, {"DESC", "1", "21", "ENV"}},
      {"ENV NEW=a OPEN=b;", 3, qor::kPsSyntaxError, {"OPEN", "1", "11", "ENV"}},
      {"ENV SAVE NEW=a;", 3, qor::kPsSyntaxError, {"NEW", "1", "10", "ENV"}},
      {"SETOPTIONS;", 1, qor::kPsSyntaxError, {"1", "11", "an option", "';'"}},
      {"SETOPTIONS ALPHA=2;", 4, qor::kPsValueError, {"2", "ALPHA", "0.0001", "0.9999"}},
      {"SETOPTIONS\n  NDENSITY=4.5;", 1, qor::kPsSyntaxError,
       {"2", "12", "an integer", "4.5"}},
      {"IMPORT VARIABLES=ALL;", 1, qor::kPsSyntaxError,
       {"1", "8", "FROM", "the name VARIABLES"}},
      {"CONVERT;", 1, qor::kPsSyntaxError, {"1", "8", "an option", "';'"}},
      {"FINDFILE 'a' TYPE=FOLDER;", 10, qor::kPsValueError,
       {"FOLDER", "TYPE", "CATALOG, DATASET, UTILITY, INDEX, HCUB, DATAVIEW"}},
      {"TRACE STATES=(1 2);", 1, qor::kPsSyntaxError, {"1", "17", ",", "2"}},
      {"DECLARE INSTVARS=(a CHAR 2000 VAR);", 4, qor::kPsValueError,
       {"2000", "CHAR", "1", "1024"}},
      {"DECLARE INSTVARS=(a NUM VAR, b);", 1, qor::kPsSyntaxError,
       {"1", "31", "NUM, DATE, CHAR, CURCODE, INTERVAL, ARRAY", "')'"}},
      {"DECLARE MITVARS=(m NUM COMPUTED);", 1, qor::kPsSyntaxError,
       {"1", "24", "VAR, NAME", "the name COMPUTED"}},
      {"MARKETDATA m TOLERANCE=-1;", 18, qor::kPsValueError, {"-1", "TOLERANCE", "0"}},
      {"TIMEGRID g;", 1, qor::kPsSyntaxError, {"1", "11", "'('", "';'"}},
      {"DELTANORMAL d EVALDATE=(BASEDATE 101);", 4, qor::kPsValueError,
       {"101", "EVALDATE", "-100", "100"}},
      {"NLOPTIONS VERSION=4;", 4, qor::kPsValueError, {"4", "VERSION", "1", "3"}},
      {"PLCURVE p CURVES=(r1 N=1);", 4, qor::kPsValueError, {"1", "N", "2", "32000"}},
      {"SIMULATION s STRESS=101;", 4, qor::kPsValueError, {"101", "STRESS", "0", "100"}},
      {"PRICE CURRENCY=dollars;", 5, qor::kPsValueError, {"dollars", "CURRENCY", "3"}},
      {"PROJECT p OPTIONS=(SEARCH);", 3, qor::kPsSyntaxError, {"SEARCH", "1", "20", "PROJECT"}},
      {"RUNPROJECT p ANALYSISPART=(0 OF 5);", 18, qor::kPsValueError,
       {"0", "ANALYSISPART", "1"}},
      {"RUNPROJECT p PORTFOLIO=x=(AGLIB=ag, N_APARTS=2);", 1, qor::kPsSyntaxError,
       {"1", "37", "N_PORTFOLIOPARTS", "the name N_APARTS"}},
      {"RUNWEBREPORTS OUTPATH='a';", 1, qor::kPsSyntaxError,
       {"1", "15", "SAVEAS", "the name OUTPATH"}},
      {"PROJECT p\n  FILTER=(a1 b2\n;", 1, qor::kPsSyntaxError,
       {"3", "1", "a name", "';'"}},
      {"ENV NEW=x", 9, qor::kPsSyntaxError, {"ENV", "1"}},
  };
  for (const Error& c : cases) {
    clear_message_events();
    Parsed p = parse(c.text);
    EXPECT_EQ(p.rc, c.code) << c.text;
    // A value error drops the statement just as a syntax error does, so no half-filled node
    // reaches the caller.
    EXPECT_TRUE(p.dumps.empty()) << c.text;
    auto ev = message_events();
    // Guards ev[0] below. Only the first event is checked; later ones are allowed.
    ASSERT_FALSE(ev.empty()) << c.text;
    EXPECT_EQ(ev[0].set, 166) << c.text;
    EXPECT_EQ(ev[0].number, c.number) << c.text;
    EXPECT_EQ(ev[0].args, c.args) << c.text;
  }
}

}  // namespace
