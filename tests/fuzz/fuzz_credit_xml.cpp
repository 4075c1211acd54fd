// Fuzz driver for the counterparty and mitigation document readers: for a bounded time, cuts
// and mutates sound documents of both forms and reads them into fresh and into filled
// contexts; every input must give 0, or 1 with a status text, never a crash.
// Usage: fuzz_credit_xml [seconds] [seed]
#include <cstring>
#include <string>
#include <vector>

#include "credit/xml_documents.h"
#include "engine/symbol_table.h"
#include "engine/rskcon.h"
#include "host/pool.h"
#include "tests/fuzz/credit_documents.h"
#include "tests/fuzz/fuzz_util.h"

using namespace qor;

namespace {

// Two sound documents, the first for the counterparty reader and the second for the mitigation
// reader. They hold awkward but legal XML on purpose: the RATING label splits its CDATA so that it
// can contain the end mark itself and reads as "Rating <A> ]]>", while the SCORE label is an empty
// CDATA section.
const char* const kSeeds[] = {
    "<cptycon><cptyvars><numcptyvars>2</numcptyvars><variable><name>RATING</name><label>"
    "<![CDATA[Rating <A> ]]]]><![CDATA[>]]></label><type>5</type><role>1</role><offset>-1"
    "</offset></variable><variable><name>SCORE</name><label><![CDATA[]]></label><type>5</type>"
    "<role>0</role><offset>0</offset></variable></cptyvars><cptytypes><cptytype name=\"BASE\" "
    "method=\"SCOREIT\" label=\"a &amp; b\" numcptyvars=\"1\"><variables><name>RATING</name>"
    "</variables></cptytype><cptytype name=\"RETAIL\" model=\"m\" function=\"f\" super=\"BASE\" "
    "numcptyvars=\"2\"><variables><name>RATING</name><name>SCORE</name></variables></cptytype>"
    "</cptytypes><cptysysvars><name>SCORE</name></cptysysvars><datasets><dataset name=\"BOOK\" "
    "libname=\"work.c\" memname=\"\" numcptyvars=\"1\" mapping_used=\"1\"><variables><name "
    "alias=\"R\">RATING</name></variables><cptytype><name>BASE</name></cptytype></dataset>"
    "</datasets><sources><source><name>S</name><datasets><name>BOOK</name></datasets></source>"
    "</sources><inputsources><inputsource><name>PF</name><sourcename>S</sourcename>"
    "</inputsource></inputsources><statelength>8</statelength></cptycon>",
    "<mitcon><mitvars><nummitvars>1</nummitvars><variable><name>HAIRCUT</name><label>"
    "<![CDATA[Haircut]]></label><type>5</type><role>1</role><offset>0</offset></variable>"
    "</mitvars><mittypes><mittype name=\"COLLATERAL\" method=\"M\" nummitvars=\"1\"><variables>"
    "<name>HAIRCUT</name></variables></mittype></mittypes><mitsysvars></mitsysvars><datasets>"
    "<dataset name=\"P\" libname=\"work.p\" memname=\"\" nummitvars=\"0\" mapping_used=\"0\">"
    "<variables/><mittype><name>COLLATERAL</name></mittype></dataset></datasets><sources>"
    "<source><name>S</name><datasets><name>P</name></datasets></source></sources>"
    "<inputsources><inputsource><name>PF</name><sourcename>S</sourcename></inputsource>"
    "</inputsources></mitcon>",
};

}  // namespace

int main(int argc, char** argv) {
  fuzz::Budget budget = fuzz::start("fuzz_credit_xml", argc, argv);
  std::mt19937 rng(budget.seed);
  std::vector<std::string> corpus(std::begin(kSeeds), std::end(kSeeds));
  RSKCON con{};
  con.catalogue = static_cast<RSKCAT*>(xmtaska(sizeof(RSKCAT), kPoolCleared));
  con.current_catalogue = con.catalogue;
  long runs = 0, read = 0;
  while (budget.left()) {
    // Both rounds of a pass share this pool, so it is deleted only after the inner loop. The three
    // fields below are cleared with it, because a pointer left from the pass before could lead
    // into a pool that is gone.
    con.env_pool = xmpoolc(16384, 16384, 2);
    con.counterparty = nullptr;
    con.counterparty_marker = 0;
    con.mitigation = nullptr;
    // Half the inputs are read into a context that already holds a sound configuration.
    int fills = static_cast<int>(rng() % 2);
    // With fills 0 the single round reads a changed text. With fills 1, round 0 reads an unchanged
    // seed and round 1 reads a changed text into the same context.
    for (int round = 0; round <= fills; ++round) {
      std::string text = corpus[rng() % corpus.size()];
      if (round == fills) {
        // The + 1 lets the cut keep the whole text or nothing, and avoids a remainder by zero. Cut
        // and mutation are drawn separately, so 3/4 * 1/8 = 3/32 of the final texts skip both.
        if (rng() % 4 == 0) text.resize(rng() % (text.size() + 1));
        if (rng() % 8) text = fuzz::mutate(text, rng, corpus);
      }
      // Drawn without looking at the text, so a reader also meets documents of the other form.
      bool mitigation = rng() % 2 == 1;
      xmlconv* b = nullptr;
      int rc = 0;
      // A nonzero fault becomes the exit code of the process.
      if (int fault = fuzz::read_credit_document(&con, mitigation, text, &b, &rc)) return fault;
      if (rc == 0 && round == fills) ++read;
      // What was read writes out again.
      if (mitigation) rskmitbuildxml(b); else rskcptybuildxml(b);
      // The free routine must match the form that was read, and it runs whatever rc was, before
      // the pool is deleted.
      mitigation ? rskmitxmlfree(b) : rskcptyxmlfree(b);
    }
    ++runs;
    xmpoold(con.env_pool);
  }
  std::printf("fuzz_credit_xml: %ld documents, %ld read\n", runs, read);
  xmtaskf(con.catalogue, sizeof(RSKCAT));
  return 0;
}
