// The frame of the list-method class without a run context: the method-table routine, the
// name check, the error send, the instance-block lookup, argument reading and the descriptor
// table that drives the class.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "frontend/listmethods/list_methods.h"
#include "host/lists.h"
#include "host/message_format.h"
#include "host/module.h"
#include "host/slist_documents.h"
#include "platform/kernel/log_sink.h"

namespace qor {
namespace {

using platform::clear_message_events;
using platform::message_events;

// The numbered messages issued since the last clear, as "set/number".
std::vector<std::string> issued() {
  // The order of issue is kept, so issued()[0] is the first message since the clear.
  std::vector<std::string> out;
  for (const auto& e : message_events())
    out.push_back(std::to_string(e.set) + "/" + std::to_string(e.number));
  return out;
}

// These two are never called here; the table test only compares their addresses to see that the
// order of entries is kept.
int one(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*) { return 1; }
int two(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*) { return 2; }
// The nonzero answer must reach the caller as the request's status, so it differs from the
// routine's own result of 1.
int refuse(RsoEntry*, int) { return 77; }
int accept(RsoEntry*, int) { return 0; }

TEST(ListMethodFrame, MethodTableRoutine) {
  const RsoEntry entries[] = {&one, &two, &one};
  // Only a null or non-null address matters to the cases; the value 1 is not checked.
  const int handle = 1;
  struct Case {
    const char* what;
    const void* handle;
    bool request;
    RsoConvert convert;
    int result, status, count;
  };
  const Case cases[] = {
      {"zero handle registers nothing", nullptr, true, &accept, 0, -5, 0},
      {"no request record", &handle, false, &accept, 0, -5, 0},
      {"converted table", &handle, true, &accept, 0, 0, 3},
      {"refused conversion", &handle, true, &refuse, 1, 77, 0},
  };
  for (const Case& c : cases) {
    RSOTABLE table;
    // A value none of the calls is expected to store: the first two cases must leave it at -5, a
    // good conversion sets 0 and a refused one 77.
    int status = -5;
    RSOREQUEST request{&table, &status};
    EXPECT_EQ(rsofptr(c.handle, c.request ? &request : nullptr, 3, entries, c.convert), c.result)
        << c.what;
    EXPECT_EQ(status, c.status) << c.what;
    EXPECT_EQ(table.count, c.count) << c.what;
    if (c.count == 3) {
      ASSERT_NE(table.entries, nullptr);
      EXPECT_EQ(table.entries[0], &one);
      EXPECT_EQ(table.entries[1], &two);
      EXPECT_EQ(table.entries[2], &one);
      delete[] table.entries;  // the caller owns the table it was handed
    } else {
      // When nothing is registered or the conversion is refused, no table is handed over and the
      // caller has nothing to delete.
      EXPECT_EQ(table.entries, nullptr) << c.what;
    }
  }
}

TEST(ListMethodFrame, NameCheckAndErrorSend) {
  struct Case {
    const char* name;
    int length;
    const char* expected;
    int result;
  };
  const Case cases[] = {
      {"rsoanlf", 0, "rsoanlg", 0},     // no length: nothing compared
      {"rsoanlg", 7, "rsoanlg", 0},
      {"rsoanlg   ", 10, "rsoanlg", 0},  // blank padded
      {"rsoanlf", 7, "rsoanlg", 1},
      {"rsoanl", 6, "rsoanlg", 1},
  };
  for (const Case& c : cases) {
    clear_message_events();
    EXPECT_EQ(rsomnam(c.name, c.length, c.expected), c.result) << c.name << " " << c.length;
    // The emptiness test comes first because indexing an empty vector is undefined. The message
    // must appear exactly when the names differ.
    EXPECT_EQ(!issued().empty() && issued()[0] == "598/101", c.result == 1) << c.name;
  }

  CLSCALL transport;
  RSOCALL call;
  call.call = &transport;
  // Both sends work without an object, and the second shows that set 0 and number 0 still send
  // _HANDLE_ERROR_.
  EXPECT_EQ(rsoherr(nullptr, &call, 598, 102, 4), 0);
  EXPECT_EQ(rsoherr(nullptr, &call, 0, 0, 0), 0);
  EXPECT_EQ(call.sends, (std::vector<std::string>{"_HANDLE_ERROR_", "_HANDLE_ERROR_"}));

  char text[16];
  // The result is the length of the full text, not of what fitted: more than 15, while the 16-byte
  // buffer holds 15 characters and the ending zero. Each text argument follows its length, 4 for
  // "list" and 7 for "rsoanlg".
  EXPECT_GT(xpmstr(text, sizeof text, 598, 117, 4, "list", 7, "rsoanlg"), 15);
  EXPECT_EQ(std::strlen(text), 15u);  // cut to the buffer
  // An unknown message number gives -1 and empties the buffer, so the text of the call before
  // cannot be read as its answer.
  EXPECT_EQ(xpmstr(text, sizeof text, 598, 99999), -1);
  EXPECT_EQ(text[0], 0);
}

TEST(ListMethodFrame, InstanceBlockLookup) {
  RSOINST block{nullptr, nullptr};
  RSOOBJECT with_block;
  with_block.instance = &block;
  RSOOBJECT without_block;
  // Any address will do as the second word; the lookup needs it to be non-null.
  int word = 5;
  RSOINST second_block{nullptr, &word};
  RSOOBJECT with_second;
  with_second.instance = &second_block;
  struct Case {
    const char* what;
    RSOOBJECT* object;
    bool ask_second;
    int result;
    const char* message;
  };
  const Case cases[] = {
      {"no object", nullptr, false, 1, "598/119"},
      {"no block", &without_block, false, 1, "598/99"},
      {"block", &with_block, false, 0, nullptr},
      {"no second word", &with_block, true, 1, "598/100"},
      {"second word", &with_second, true, 0, nullptr},
  };
  for (const Case& c : cases) {
    clear_message_events();
    // An address no block can have, so a successful lookup that forgot to store its result would
    // fail the comparison below.
    RSOINST* got = reinterpret_cast<RSOINST*>(0x1);
    void* second = nullptr;
    // A missing second word is an error only when the caller asks for it: the same block passes
    // with a null pointer here and gives 598/100 with a real one.
    EXPECT_EQ(rsoself(c.object, &got, c.ask_second ? &second : nullptr, "rsoanlg", 7), c.result)
        << c.what;
    if (c.message) {
      EXPECT_EQ(issued(), std::vector<std::string>{c.message}) << c.what;
    } else {
      EXPECT_EQ(got, c.object->instance) << c.what;
    }
  }
  EXPECT_EQ(second_block.second, &word);
}

TEST(ListMethodFrame, ArgumentsAreReadByKindAndLongTextsRefused) {
  CLSCALL transport;
  transport.method = "rsoanlg";
  CLSARG name;
  name.kind = kClsText;
  name.text = "Cov";
  CLSARG none;
  none.kind = kClsNone;
  transport.args = {name, none};
  RSOCALL call;
  call.call = &transport;
  // One list slot and one id for each of the two arguments, sized before posargs runs.
  call.lists.assign(2, nullptr);
  call.list_ids.assign(2, 0);
  RSOARG args[2];
  // "SL" has one kind letter per argument. The count of 4 is two more than that, the same relation
  // the descriptor table keeps between max and kinds.
  ASSERT_EQ(posargs(&call, nullptr, 4, 4, "SL", args), 0);
  EXPECT_TRUE(args[0].given);
  EXPECT_EQ(rso_text(args[0]), "Cov");
  // An argument of kind kClsNone is not an error; it is only marked as not given, so a method has
  // to test this flag before using the value.
  EXPECT_FALSE(args[1].given);

  // Both sides of the limit are tried: exactly kRsoTextMax characters are read whole, and one more
  // is refused with a message instead of being cut.
  transport.args[0].text.assign(kRsoTextMax, 'x');
  EXPECT_EQ(posargs(&call, nullptr, 4, 4, "SL", args), 0);
  EXPECT_EQ(args[0].length, kRsoTextMax);
  clear_message_events();
  transport.args[0].text.assign(kRsoTextMax + 1, 'x');
  EXPECT_EQ(posargs(&call, nullptr, 4, 4, "SL", args), 1);
  EXPECT_EQ(issued(), std::vector<std::string>{"598/3910"});
}

TEST(ListMethodFrame, DescriptorTable) {
  const auto& slots = rso_slots();
  ASSERT_EQ(slots.size(), static_cast<std::size_t>(kRsoSlots));
  std::set<std::string> names;
  for (std::size_t i = 0; i < slots.size(); ++i) {
    const RsoSlot& s = slots[i];
    // Slots are numbered from 1 and the vector from 0, so slots[21] below is slot 22.
    EXPECT_EQ(s.slot, static_cast<int>(i) + 1);
    EXPECT_NE(s.entry, nullptr) << s.slot;
    // A max of 4 needs two kind letters; a max of 2 or less needs none.
    EXPECT_EQ(std::strlen(s.kinds), s.max > 2 ? static_cast<std::size_t>(s.max - 2) : 0u)
        << s.slot;
    // Labels may be fewer than the arguments but never more, as a label without an argument would
    // describe nothing.
    EXPECT_LE(s.labels.size(), std::strlen(s.kinds)) << s.slot;
    if (s.family == kFamLater) {
      EXPECT_EQ(s.entry, &rsombir) << s.slot;
    }
    names.insert(s.name);
  }
  EXPECT_STREQ(slots[246].name, "rsombir");  // slot 247 has no method of its own
  EXPECT_STREQ(slots[189].name, "rsoopss");
  EXPECT_STREQ(slots[207].name, "rsoopss");
  EXPECT_EQ(slots[21].entry, &rsoanlg);
  EXPECT_EQ(slots[193].entry, &rsoenvv);
  EXPECT_EQ(slots[19].no_instance, 0);
  EXPECT_EQ(slots[3].no_instance, 1);
  EXPECT_EQ(slots[0].no_instance, -1);
  // The 250 slots less the two repeats leave 248 names. A new slot with a name of its own changes
  // this number and the size of the class's method table below.
  EXPECT_EQ(names.size(), 248u);  // 247 and 208 repeat a name
  // The lookup ignores case.
  const RsoSlot* by_name = rso_slot_named("RSOANLG");
  ASSERT_NE(by_name, nullptr);
  EXPECT_EQ(by_name->slot, 22);

  // The placeholder at index 0 makes the method index equal the slot number, so methods[22] is the
  // entry that slots[21] describes. The size is 1 + 250 + 2 = 253.
  CLSCLASS cls = list_method_class();
  // The layer's slot 0 has no method; rsoopts and rsoopsg, in no slot, follow slot 250.
  ASSERT_EQ(cls.methods.size(), 253u);
  EXPECT_EQ(cls.methods[251].name, "rsoopts");
  EXPECT_EQ(cls.methods[252].name, "rsoopsg");
  EXPECT_EQ(rso_slot_named("RSOOPTS"), &rso_unslotted()[0]);
  // Slots 190 and 208 share this name, and the lookup answers with the later one.
  EXPECT_EQ(rso_slot_named("rsoopss")->slot, 208);
  EXPECT_EQ(cls.methods[22].name, "rsoanlg");
  EXPECT_EQ(cls.methods[22].parms.size(), 2u);
  EXPECT_EQ(cls.methods[1].routine, nullptr);  // init and term run on New and Delete
  EXPECT_EQ(cls.methods[2].routine, nullptr);
}

// The host status method reads the process's status record in place: a standing condition's
// code is sent with status 1; blank, '-' or zero bytes are no condition (status 0, eight blanks).
TEST(ListMethodFrame, HostStatusReadsTheStatusRecord) {
  RSOINST block{nullptr, nullptr};
  RSOOBJECT object;
  object.instance = &block;
  QORHSTAT* record = histatus();
  // The record belongs to the whole process, so it is copied here and put back at the end. The
  // loop uses only EXPECT checks: a failing ASSERT would return before the restore and leave the
  // changed code to later tests.
  const QORHSTAT saved = *record;
  struct Case {
    const char* code;
    int status;
    const char* message;
  };
  const Case cases[] = {{"\0\0\0\0\0\0\0\0", 0, "        "},
                        {"        ", 0, "        "},
                        {"-NOCOND ", 0, "        "},
                        {"HXLOWMEM", 1, "HXLOWMEM"}};
  for (const Case& c : cases) {
    // The code is a fixed field of eight bytes without an ending zero. memcpy also copies the
    // all-zero case, where a string copy would stop at the first byte.
    std::memcpy(record->code, c.code, 8);
    CLSCALL transport;
    transport.method = "rsosbst";
    RSOCALL call;
    call.call = &transport;
    RSOMDESC m{"rsosbst", 7};
    // The routine returns 0 with or without a condition; the difference is carried by the call's
    // status and message.
    EXPECT_EQ(rsosbst(&call, &object, &m, nullptr), 0);
    EXPECT_EQ(call.status, c.status) << c.message;
    EXPECT_EQ(call.message, c.message);
  }
  *record = saved;
}

// The answer of a call always reads as a document. An information list or message with a
// byte XML cannot carry (a Latin-1 BY value of a data set) leaves the message and INFO out: the
// status the method sent (the information list's id), RETURN and SENT still go, with the
// writer's numbered message in the message's place.
TEST(ListMethodFrame, AnswersReadAsDocumentsWhateverTheirTexts) {
  SLPOOL* pool = slpool_new(8);
  SLIST* info = nullptr;
  int info_id = slnewl(pool, 0, &info);
  struct Case {
    const char* what;
    std::string value, message;
    bool carried;
  };
  // "]]>" may not stand unescaped in XML text, so the first case also proves the escaping. A lone
  // E9 byte is "é" in Latin-1 but not valid UTF-8, where the same letter is C3 A9.
  const Case cases[] = {
      {"UTF-8 value and message", "Caf\xC3\xA9 ]]>", "done ]]> 100%", true},
      {"Latin-1 value", "Caf\xE9", "", false},
      {"Latin-1 message", "Cafe", "no desk Caf\xE9", false},
  };
  for (const Case& c : cases) {
    // The list is emptied and reused rather than made anew, so info_id stays the id expected as
    // the status in every case.
    slclear(info, kSlWithSublists);
    EXPECT_EQ(slinsc(info, c.value.data(), static_cast<int>(c.value.size()), "DESK", -1, kSlAppend),
              0);
    RSOCALL call;
    call.status_sent = true;
    call.status = info_id;
    call.message = c.message;
    const std::string text = rso_answer(call, 0, info);
    SLIST* read = nullptr;
    int read_id = slnewl(pool, 0, &read);
    SLXMLERROR error;
    // Parsing must succeed in all cases, including those whose texts could not be carried; the
    // checks below read from the parsed list.
    ASSERT_EQ(xml2sl(pool, read, text.data(), static_cast<int>(text.size()), &error), 0)
        << c.what << ": " << slxml_error_text(error) << "\n" << text;
    double status = 0;
    EXPECT_EQ(slgnd(read, "status", -1, &status, 0), 0);
    EXPECT_EQ(status, info_id) << c.what;
    char buf[512];
    int length = 0;
    std::string message;
    if (slgnc(read, "message", -1, buf, sizeof buf, &length) == 0) message.assign(buf, length);
    int result = 0, copy = 0;
    // The result list is taken by position, as the third item, so the order in which the answer is
    // written matters here.
    ASSERT_EQ(slitml(read, 3, &result), 0) << c.what;
    const SLIST* items = slistp(nullptr, result);
    // The defaults differ from the expected 0 and 1, so a missing item cannot pass for a value.
    double returned = -1, sent = -1;
    EXPECT_EQ(slgnd(items, "RETURN", -1, &returned, -1), 0);
    EXPECT_EQ(slgnd(items, "SENT", -1, &sent, -1), 0);
    EXPECT_EQ(returned, 0) << c.what;
    EXPECT_EQ(sent, 1) << c.what;
    bool has_info = slgnl(items, "INFO", -1, &copy) == 0 && copy > 0;
    if (c.carried) {
      EXPECT_EQ(message, c.message) << c.what;
      // This has to stop the test, because the next line looks up the list by the id in copy.
      ASSERT_TRUE(has_info) << c.what;
      EXPECT_EQ(slgnc(slistp(nullptr, copy), "DESK", -1, buf, sizeof buf, &length), 0);
      EXPECT_EQ(std::string(buf, length), c.value) << c.what;
    } else {
      EXPECT_FALSE(has_info) << c.what;
      // Searching backwards from position 0 can match only at the start, so this tests for a
      // prefix.
      EXPECT_EQ(message.rfind("[690/4] The text ", 0), 0u) << c.what << ": " << message;
    }
    // Each case parses into a new list, released with its sublists before the next; the pool
    // itself goes after the loop.
    slfree(pool, read_id, kSlWithSublists);
  }
  slpool_free(pool);
}

}  // namespace
}  // namespace qor
