// The counterparty and mitigation XML documents: containers made by the statements are
// written, read into a context without container and written again to the same text; a read
// into a context that holds a container merges; names and labels with the characters XML
// gives a meaning survive; damaged documents fail with the parser's status and keep what was
// read before the damage; numbers the document cannot back are refused with their messages.
#include <gtest/gtest.h>
#include <malloc.h>

#include <string>
#include <vector>

#include "credit/counterparty_config.h"
#include "credit/mitigation_config.h"
#include "credit/xml_documents.h"
#include "engine/methods.h"
#include "engine/rskcon.h"
#include "engine/rskvar.h"
#include "statements/credit_config.h"
#include "statements/source_statements.h"
#include "support/hash_table.h"
#include "support/runtime.h"
#include "tests/unit/statements/statement_test.h"

namespace qor {
namespace {

using Keys = std::vector<std::string>;

// Follows the chain of items through next and copies each key, so comparing two results compares
// the order of the entries as well as their names.
Keys keys(const hash_table* table) {
  Keys out;
  for (hash_item* it = enumerate_table(table); it; it = it->next) out.emplace_back(it->key);
  return out;
}

// A null table and an absent key both give nullptr, so one null check by the caller covers both.
// The cast is unchecked: T has to be the type the table's entries really hold, such as cptytype
// for the counterparty's types table.
template <class T>
T* value(const hash_table* table, const char* key) {
  hash_item* item = table ? hash_query(table, key) : nullptr;
  return item ? static_cast<T*>(item->value) : nullptr;
}

// The fixture shared by the document tests. configure makes both containers through statements,
// build turns one into text, parse reads text back into con, and forget_containers detaches both
// so that the next parse has to make a new one. The bool mitigation chooses between the two
// parallel sets of functions throughout.
class XmlDocumentTest : public StatementTest {
 protected:
  // Both configurations as the statements make them: variables of the three roles with
  // labels, a base type with a method, a derived type with a scoring model, two data sources
  // (one mapped), a source and (through READ) an input source.
  void configure() {
    // The labels carry <, &, a double quote and ]]> so that each round trip built on this
    // configuration also exercises escaping.
    ASSERT_EQ(run("declare cptyvars=(rating num var label='Rating <A> & \"B\"',"
                  " grade char 8 var label='Grade ]]> end', score num computed label='Score')"
                  " mitvars=(haircut num var label='Haircut', cover num var);"),
              0);
    // A variable read by name (role 2), which DECLARE does not offer.
    hash_item* grade = hash_query(con->counterparty->variables, "GRADE");
    ASSERT_NE(grade, nullptr);
    static_cast<cptyvar*>(grade->value)->role = kCptyRoleName;
    // RETAIL names no method, which lets a test see that it takes SCOREIT from BASE. BOOK renames
    // a column (id = cptyid) and so counts as mapped, while OTHER has no variable list. The
    // sources statement comes last because it refers to data sets of both kinds by name.
    ASSERT_EQ(run("counterparty base variables=(rating grade) method=scoreit desc='Base & co';"
                  "counterparty retail basetype=base variables=(score) model=merton function=pd"
                  " desc='Retail';"
                  "cptydata book file=work.clients variables=(id = cptyid rating);"
                  "cptydata other file=work.others;"
                  "mitigation collateral variables=(haircut) method=mitit desc='Pledged';"
                  "mitigation cash basetype=collateral variables=(cover);"
                  "mitdata pledges file=work.pledges type=collateral;"
                  "sources credit book other pledges;"),
              0);
    // What READ SOURCES=CREDIT OUT=PF records in both configurations.
    for (hash_table** inputs :
         {&con->counterparty->input_sources, &con->mitigation->input_sources}) {
      // The loop holds addresses of the input source tables because record_input_source takes a
      // pointer to the table pointer. Comparing that address tells which configuration is being
      // handled, and so which sources table to look CREDIT up in.
      hash_table* sources = inputs == &con->counterparty->input_sources ? con->counterparty->sources
                                                                        : con->mitigation->sources;
      hash_item* source = hash_query(sources, "CREDIT");
      ASSERT_NE(source, nullptr);
      // The value stored under CREDIT is itself a hash table of data sets, and it is handed over
      // as that table. The round trip test later expects the input source to point to the very
      // table held in sources.
      ASSERT_EQ(record_input_source(con->env_pool, inputs, "pf", "credit",
                                    static_cast<hash_table*>(source->value)),
                0);
    }
  }
  // Writes the chosen container to text with a converter made for this one call. A null result
  // becomes an empty string, which callers can test with empty().
  std::string build(bool mitigation) {
    xmlconv* b = mitigation ? rskmitxmlinit(con) : rskcptyxmlinit(con);
    EXPECT_NE(b, nullptr);
    const char* text = mitigation ? rskmitbuildxml(b) : rskcptybuildxml(b);
    // The text is copied before the converter is freed, so the returned string does not depend on
    // the converter's memory.
    std::string out = text ? text : "";
    mitigation ? rskmitxmlfree(b) : rskcptyxmlfree(b);
    return out;
  }
  // Parses text into the context: the result and the status text.
  std::pair<int, std::string> parse(bool mitigation, const std::string& text) {
    xmlconv* b = mitigation ? rskmitxmlinit(con) : rskcptyxmlinit(con);
    EXPECT_NE(b, nullptr);
    int length = static_cast<int>(text.size());
    // The length is passed separately, so a document cut at any byte, or an empty one, can be
    // given as it is.
    int rc = mitigation ? rskmitxmlparse(b, text.data(), length)
                        : rskcptyxmlparse(b, text.data(), length);
    // The status is copied into a string while the converter still exists; it is returned after
    // the converter has been freed.
    std::string status = xmlconv_status(b);
    mitigation ? rskmitxmlfree(b) : rskcptyxmlfree(b);
    return {rc, status};
  }
  // Drops the pointers without releasing the containers. The marker is reset together with the
  // counterparty pointer, so that con looks as it does before any container was made.
  void forget_containers() {
    con->counterparty = nullptr;
    con->counterparty_marker = 0;
    con->mitigation = nullptr;
  }
};

TEST_F(XmlDocumentTest, WritingReadingAndWritingAgainGivesTheSameText) {
  configure();
  // Kept for the field by field comparison further down, after con has been given a rebuilt
  // container.
  cptycon* before = con->counterparty;
  ASSERT_NE(before, nullptr);
  ASSERT_NE(con->mitigation, nullptr);
  for (bool mitigation : {false, true}) {
    std::string first = build(mitigation);
    ASSERT_FALSE(first.empty());
    void* old = mitigation ? static_cast<void*>(con->mitigation) : con->counterparty;
    // Detaches just the container under test, so that the counterparty container rebuilt in the
    // first pass is still there for the checks after the loop. The comma expression ends in
    // nullptr to give both arms of the conditional a pointer type.
    mitigation ? (con->mitigation = nullptr)
               : (con->counterparty = nullptr, con->counterparty_marker = 0, nullptr);
    auto [rc, status] = parse(mitigation, first);
    EXPECT_EQ(rc, 0) << status;
    void* now = mitigation ? static_cast<void*>(con->mitigation) : con->counterparty;
    ASSERT_NE(now, nullptr);
    // The old container was detached and not released by the test, so a different address shows
    // that the reader made a new one.
    EXPECT_NE(now, old);
    EXPECT_EQ(build(mitigation), first) << mitigation;
  }

  // What the reader rebuilt, field by field.
  cptycon* c = con->counterparty;
  // The loop set the marker to 0 before parsing, so the value found here was put there by the
  // reader.
  EXPECT_EQ(con->counterparty_marker, 55);
  EXPECT_EQ(keys(c->variables), keys(before->variables));
  EXPECT_EQ(keys(c->system_variables), keys(before->system_variables));
  EXPECT_EQ(c->state_length, before->state_length);
  EXPECT_EQ(c->next_offset, before->next_offset);
  for (const std::string& name : keys(before->variables)) {
    auto* was = value<cptyvar>(before->variables, name.c_str());
    auto* is = value<cptyvar>(c->variables, name.c_str());
    ASSERT_NE(is, nullptr) << name;
    // A missing label and an empty one count as equal here; the pointer is replaced by an empty
    // string on both sides.
    EXPECT_EQ(std::string(is->label ? is->label : ""), was->label ? was->label : "") << name;
    EXPECT_EQ(is->type_code, was->type_code) << name;
    EXPECT_EQ(is->role, was->role) << name;
    EXPECT_EQ(is->offset, was->offset) << name;
    EXPECT_EQ(is->var, was->var) << name;  // bound to the environment's variable again
  }
  auto* retail = value<cptytype>(c->types, "RETAIL");
  ASSERT_NE(retail, nullptr);
  // Compares addresses: the super type has to be the BASE entry of the rebuilt table, not a copy
  // and not the entry of the old container.
  EXPECT_EQ(retail->super, value<cptytype>(c->types, "BASE"));
  ASSERT_NE(retail->model, nullptr);
  EXPECT_EQ(std::string(retail->model->model.text), "merton");
  ASSERT_NE(retail->method, nullptr);  // inherited from BASE
  // The string is built from text and length together, so the check does not rely on a terminating
  // zero.
  EXPECT_EQ(std::string(retail->method->name.text, retail->method->name.length), "SCOREIT");
  EXPECT_EQ(keys(retail->variables), keys(value<cptytype>(before->types, "RETAIL")->variables));
  auto* book = value<cptydataset>(c->datasets, "BOOK");
  ASSERT_NE(book, nullptr);
  EXPECT_EQ(book->mapping_used, 1);
  auto* id = value<cptyvar>(book->variables, "CPTYID");
  ASSERT_NE(id, nullptr);
  EXPECT_EQ(std::string(id->alias.text, id->alias.length), "ID");
  EXPECT_EQ(std::string(book->input->libref), "work.clients");
  EXPECT_EQ(keys(static_cast<hash_table*>(value<hash_table>(c->sources, "CREDIT"))),
            (Keys{"BOOK", "OTHER"}));
  auto* in = value<inputsource>(c->input_sources, "PF");
  ASSERT_NE(in, nullptr);
  EXPECT_STREQ(in->source, "CREDIT");
  // The input source has to share the table stored under CREDIT rather than hold a second one with
  // the same entries.
  EXPECT_EQ(in->datasets, value<hash_table>(c->sources, "CREDIT"));

  mitcon* m = con->mitigation;
  auto* pledges = value<mitdataset>(m->datasets, "PLEDGES");
  ASSERT_NE(pledges, nullptr);
  EXPECT_EQ(pledges->type, value<mittype>(m->types, "COLLATERAL"));
  EXPECT_EQ(keys(value<hash_table>(m->sources, "CREDIT")), (Keys{"PLEDGES"}));
}

TEST_F(XmlDocumentTest, AMitigationDocumentHasNoStateLengthModelOrFunction) {
  configure();
  std::string doc = build(true);
  // With a start position of 0, rfind can match only at the beginning of the text, so 0 means that
  // the document opens with this tag and npos that it does not.
  EXPECT_EQ(doc.rfind("<mitcon>", 0), 0u);
  for (const char* word : {"statelength", "model=", "function=", "cpty"})
    EXPECT_EQ(doc.find(word), std::string::npos) << word;
  // A state length in a mitigation document is read over.
  auto [rc, status] = parse(true, "<mitcon><statelength>8</statelength></mitcon>");
  EXPECT_EQ(rc, 0) << status;
  std::string cpty = build(false);
  EXPECT_NE(cpty.find("model=\"merton\" function=\"pd\""), std::string::npos) << cpty;
  EXPECT_NE(cpty.find("<statelength>"), std::string::npos);
}

TEST_F(XmlDocumentTest, ReadingIntoAContainerReplacesEntriesOfTheSameNamesAndKeepsTheOthers) {
  configure();
  // The document is taken before the next statements run. It therefore knows RETAIL with the label
  // Retail and has no EXTRA, while the container it is read into has RETAIL labelled Changed and
  // an additional EXTRA.
  std::string doc = build(false);
  ASSERT_EQ(run("counterparty extra variables=(rating) desc='Kept';"
                "counterparty retail variables=(rating) desc='Changed';"),
            0);
  cptycon* c = con->counterparty;
  auto* extra = value<cptytype>(c->types, "EXTRA");
  ASSERT_NE(extra, nullptr);
  auto [rc, status] = parse(false, doc);
  EXPECT_EQ(rc, 0) << status;
  EXPECT_EQ(con->counterparty, c);  // merged, not remade
  // The same address as before the read shows that an entry the document does not mention was left
  // in place.
  EXPECT_EQ(value<cptytype>(c->types, "EXTRA"), extra);
  EXPECT_STREQ(value<cptytype>(c->types, "RETAIL")->label, "Retail");
  EXPECT_EQ(value<cptytype>(c->types, "RETAIL")->super, value<cptytype>(c->types, "BASE"));
}

TEST_F(XmlDocumentTest, NamesAndLabelsWithMarkupCharactersSurvive) {
  ASSERT_EQ(initialize_cpty_con(con, 1), 0);
  ASSERT_EQ(initialize_mit_con(con, 1), 0);
  con->counterparty->types = new_hash_table(con->env_pool, 10);
  con->mitigation->types = new_hash_table(con->env_pool, 10);
  // Names are written as attributes, where a raw quote would end the value, and an XML parser
  // turns a raw line feed or tab into a space. The last name survives only if both are written as
  // character references.
  const std::vector<std::string> names = {"A\"B", "C<D>", "E&F", "G]]>H", "I\nJ\tK"};
  // The sequence ]]> ends a CDATA section. The label holds it once plainly and once after two more
  // brackets, where a writer that splits the text at the wrong bracket would lose or add
  // characters.
  const std::string label = "x ]]> y ]]]]> <z> & \"q\"";
  for (const std::string& n : names) {
    // string::copy writes no terminating zero. The name and the label end properly because of the
    // one extra byte, which has to be zero from the kPoolCleared allocation.
    char* name = static_cast<char*>(vmalcp_handler(con->env_pool, n.size() + 1, kPoolCleared));
    char* lab = static_cast<char*>(vmalcp_handler(con->env_pool, label.size() + 1, kPoolCleared));
    n.copy(name, n.size());
    label.copy(lab, label.size());
    ASSERT_EQ(con_add_cpty_type(con, new_cpty_type(con->env_pool, name, nullptr, nullptr, lab, 1)),
              0);
    ASSERT_EQ(con_add_mit_type(con, new_mit_type(con->env_pool, name, nullptr, lab, 1)), 0);
  }
  // Both documents are built before the loop, because forget_containers drops both containers in
  // each pass and there would be nothing left to write the second from.
  const std::string docs[2] = {build(false), build(true)};
  for (bool mitigation : {false, true}) {
    const std::string& doc = docs[mitigation ? 1 : 0];
    forget_containers();
    auto [rc, status] = parse(mitigation, doc);
    ASSERT_EQ(rc, 0) << status << "\n" << doc;
    hash_table* types = mitigation ? con->mitigation->types : con->counterparty->types;
    EXPECT_EQ(keys(types).size(), names.size());
    for (const std::string& n : names) {
      // The same entry is fetched under both types, and just one of the two pointers matches what
      // the table holds. The other may be compared with nullptr but not dereferenced, which is why
      // the label is read through the conditional below.
      auto* ct = value<cptytype>(types, n.c_str());
      auto* mt = value<mittype>(types, n.c_str());
      ASSERT_NE(ct, nullptr) << n;
      const char* l = mitigation ? mt->label : ct->label;
      EXPECT_EQ(std::string(l ? l : ""), label) << n;
    }
    EXPECT_EQ(build(mitigation), doc);
  }
}

TEST_F(XmlDocumentTest, ADamagedDocumentFailsWithTheParsersStatusAndKeepsWhatWasRead) {
  configure();
  const std::string doc = build(false);
  // The start of the types section splits the document: text before it already contains the
  // complete variables section, so damage placed from here on leaves RATING readable.
  std::size_t types_at = doc.find("<cptytypes>");
  ASSERT_NE(types_at, std::string::npos);
  struct Case {
    const char* what;
    std::string text;
    bool variables_read;  // the damage comes after the variables section
  };
  // The wrong root case swaps the outer tags: <cptycon> has 9 characters and </cptycon> has 10, so
  // the content starts at 9 and is 19 shorter than the document. Cutting 3 characters from the end
  // leaves the closing root tag incomplete.
  const Case cases[] = {
      {"cut inside the types", doc.substr(0, types_at + 30), true},
      {"cut at the end", doc.substr(0, doc.size() - 3), true},
      {"wrong root", "<mitcon>" + doc.substr(9, doc.size() - 19) + "</mitcon>", false},
      {"bad nesting", doc.substr(0, types_at) + "<cptytypes></cptyvars></cptycon>", true},
      {"entity declaration",
       "<!DOCTYPE cptycon [<!ENTITY x \"y\">]><cptycon><statelength>&x;</statelength></cptycon>",
       false},
      {"external entity",
       "<!DOCTYPE cptycon [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><cptycon>&x;</cptycon>",
       false},
      {"empty", "", false},
  };
  for (const Case& c : cases) {
    // Starting without a container means that a RATING found afterwards came from this damaged
    // text and not from an earlier case.
    forget_containers();
    auto [rc, status] = parse(false, c.text);
    EXPECT_EQ(rc, 1) << c.what;
    EXPECT_FALSE(status.empty()) << c.what;
    if (c.variables_read) {
      ASSERT_NE(con->counterparty, nullptr) << c.what;
      EXPECT_NE(value<cptyvar>(con->counterparty->variables, "RATING"), nullptr) << c.what;
    }
  }
  forget_containers();
  // A document of the other kind is refused with a status that names the root element expected.
  EXPECT_NE(parse(false, "<mitcon/>").second.find("cptycon"), std::string::npos);
}

TEST_F(XmlDocumentTest, NamesThatReferToNothingAreIgnored) {
  ASSERT_EQ(initialize_cpty_con(con, 1), 0);
  const std::string doc =
      "<cptycon><cptytypes><cptytype name=\"T\" super=\"LATER\" numcptyvars=\"1\">"
      "<variables><name>NOSUCH</name></variables></cptytype>"
      "<cptytype name=\"LATER\" numcptyvars=\"0\"><variables/></cptytype></cptytypes>"
      "<datasets><dataset name=\"D\" libname=\"l\" memname=\"\" numcptyvars=\"0\" "
      "mapping_used=\"0\"><variables><name alias=\"C\">NOSUCH</name></variables>"
      "<cptytype><name>NOSUCH</name></cptytype></dataset></datasets>"
      "<inputsources><inputsource><name>PF</name><sourcename>NOSUCH</sourcename>"
      "</inputsource></inputsources><unknown><name>X</name></unknown></cptycon>";
  // The document below has no statelength element, so the length set up with the container has to
  // come through the read unchanged.
  const int state_length = con->counterparty->state_length;
  auto [rc, status] = parse(false, doc);
  EXPECT_EQ(rc, 0) << status;
  cptycon* c = con->counterparty;
  auto* t = value<cptytype>(c->types, "T");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->super, nullptr);  // a super type defined later is not found
  // The type announces one variable and holds one name, so the count is acceptable; the name is
  // unknown and is left out, which leaves an empty table and not an error.
  EXPECT_EQ(get_num_items(t->variables), 0);
  auto* d = value<cptydataset>(c->datasets, "D");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(get_num_items(d->variables), 0);
  EXPECT_EQ(d->type, nullptr);
  // An input source whose source name is unknown makes no entry at all, unlike a data set with an
  // unknown type, which is kept with a null type.
  EXPECT_EQ(get_num_items(c->input_sources), 0);
  EXPECT_EQ(c->state_length, state_length);
}

// The text of doc with the content of the first element tag that follows after replaced by
// value ("" for after: the first tag of the document).
std::string with(std::string doc, const std::string& after, const std::string& tag,
                 const std::string& value) {
  // The search for the tag starts at after, so <name>SCORE</name> with tag offset reaches the
  // first offset that follows that name and not one belonging to an earlier variable.
  std::size_t from = after.empty() ? 0 : doc.find(after);
  EXPECT_NE(from, std::string::npos) << after;
  std::size_t open = doc.find("<" + tag + ">", from);
  EXPECT_NE(open, std::string::npos) << tag;
  // Steps over the opening tag: its name plus the two angle brackets, for example 8 characters for
  // <offset>. The closing tag is searched from there, and what lies between is replaced.
  open += tag.size() + 2;
  std::size_t close = doc.find("</" + tag + ">", open);
  return doc.replace(open, close - open, value);
}

// Bytes the process holds from the allocator, mapped blocks included.
std::size_t held_bytes() {
  // glibc counts blocks it maps separately, as it usually does for large requests, in hblkhd and
  // not in uordblks. Without the sum, a huge table could go unnoticed.
  struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

// Every number a document gives is checked before it is used: a count or a length that the
// document cannot back, an unknown code, a variable outside the score record or two variables
// that share bytes of it refuse the document with a numbered message, and no table or record
// is made for a number refused.
TEST_F(XmlDocumentTest, NumbersTheDocumentCannotBackAreRefusedWithTheirMessage) {
  configure();
  const std::string cpty = build(false), mit = build(true);
  cptycon* made = con->counterparty;
  ASSERT_EQ(made->state_length, 24);  // _LGD_, _PD_ and SCORE, 8 bytes each
  // Used as an offset for SCORE: at 24 its 8 bytes would end at 32, outside the record of 24. At 8
  // they would lie inside the record but on the bytes of another variable, which gives a different
  // message.
  std::string length = std::to_string(made->state_length);
  struct Case {
    const char* what;
    bool mitigation;
    std::string text;
    int message;
  };
  // A value bad in itself, such as -5, 24x, an unknown code or a count of 2000000000, gives 3196.
  // A count of 40 is plausible but more than the document holds, giving 3197. 2147483647 still
  // fits an int, so that length is refused as too large with 3208, whereas 99999999999 does not
  // fit and gives 3196.
  const Case cases[] = {
      {"huge statelength", false, with(cpty, "", "statelength", "2147483647"), 3208},
      {"statelength past int", false, with(cpty, "", "statelength", "99999999999"), 3196},
      {"negative statelength", false, with(cpty, "", "statelength", "-5"), 3196},
      {"statelength not a number", false, with(cpty, "", "statelength", "24x"), 3196},
      {"huge variable count", false, with(cpty, "", "numcptyvars", "2000000000"), 3196},
      {"negative variable count", false, with(cpty, "", "numcptyvars", "-1"), 3196},
      {"more variables counted than held", false, with(cpty, "", "numcptyvars", "40"), 3197},
      {"overlapping offsets", false, with(cpty, "<name>SCORE</name>", "offset", "8"), 3199},
      {"offset past the record", false, with(cpty, "<name>SCORE</name>", "offset", length), 3198},
      {"offset below -1", false, with(cpty, "<name>SCORE</name>", "offset", "-2"), 3196},
      {"unknown type code", false, with(cpty, "<name>SCORE</name>", "type", "9"), 3196},
      {"unknown role", false, with(cpty, "<name>RATING</name>", "role", "7"), 3196},
      {"huge type count", false,
       "<cptycon><cptytypes><cptytype name=\"T\" numcptyvars=\"-3\"><variables/></cptytype>"
       "</cptytypes></cptycon>",
       3196},
      {"huge data source count", false,
       "<cptycon><datasets><dataset name=\"D\" libname=\"l\" memname=\"\" "
       "numcptyvars=\"2000000000\" mapping_used=\"0\"><variables/></dataset></datasets>"
       "</cptycon>",
       3196},
      {"huge mitigation count", true, with(mit, "", "nummitvars", "2000000000"), 3196},
      {"unknown mitigation type code", true, with(mit, "<name>HAIRCUT</name>", "type", "42"), 3196},
  };
  for (const Case& c : cases) {
    forget_containers();
    platform::clear_message_events();
    // Measured after the previous containers were detached and just before the parse, so the
    // difference covers what this one document made the reader keep.
    std::size_t before = held_bytes();
    auto [rc, status] = parse(c.mitigation, c.text);
    // The sizes are unsigned: if the parse leaves less memory in use than before, the plain
    // difference would wrap round to a huge number, so it is taken as 0.
    std::size_t grown = held_bytes() > before ? held_bytes() - before : 0;
    EXPECT_EQ(rc, 1) << c.what;
    EXPECT_FALSE(status.empty()) << c.what;
    EXPECT_TRUE(has_message(598, c.message)) << c.what << ": " << status;
    // The limit is 4 * 1048576 = 4194304 bytes, far below what a table sized for 2000000000
    // entries would take.
    EXPECT_LT(grown, std::size_t{4} << 20) << c.what;
    // A score record refused for its length is not left for a run to allocate.
    if (!c.mitigation && con->counterparty) {
      // A refused document may still leave a container behind, holding what was read before the
      // refusal, so its length is checked too.
      EXPECT_LE(con->counterparty->state_length, 1024) << c.what;
    }
  }
  // The sound documents still read.
  for (bool mitigation : {false, true}) {
    // Reading the unaltered documents last shows that the refusals come from the changed numbers
    // and that earlier failures leave nothing in con that blocks a later read.
    forget_containers();
    auto [rc, status] = parse(mitigation, mitigation ? mit : cpty);
    EXPECT_EQ(rc, 0) << status;
  }
}

}  // namespace
}  // namespace qor
