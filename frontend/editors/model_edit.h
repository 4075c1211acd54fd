// The model editor's window-free part: a model is up to five catalog members under one entry
// (MODEL the compiled program, SOURCE its text, MODSPEC or MODPARMS the specification list,
// MODOUT the fit output). The entry runs the check (mode C) and the fit (mode F); the catalog
// operations act on the members together; the parse routines feed the host compiler and the
// model services; the scanner copies source text with names replaced; the work area holds one
// model while it is checked or fitted; the mapping writes a model under new variable names.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "envstore/model_routines.h"
#include "frontend/edit_parm.h"
#include "host/compiler.h"

namespace qor {

struct FMCOM;
struct RSKCON;
struct SLIST;
struct SLPOOL;
struct XLHANDLE;
struct XLMEMBER;
struct XNEBUF;

constexpr int kMdleSet = 421;
constexpr const char* kModelType = "MODEL   ";
constexpr const char* kModparmsType = "MODPARMS";
constexpr const char* kModspecType = "MODSPEC ";
constexpr const char* kModoutType = "MODOUT  ";
constexpr const char* kModSourceType = "SOURCE  ";
constexpr int kMdleFullName = 84;
constexpr int kMdleText = 1024;
constexpr int kMdleDescription = 256;
constexpr int kMdlePacket = 200;
constexpr int kMdleModelBlock = 144;  // bytes of the caller's model block

// Results of the entry and the catalog operations.
constexpr int kMdleBadName = -998, kMdleNoMemory = -999, kMdleUnreadable = -991,
              kMdleNoWrite = -988, kMdleNoModel = -987, kMdleNoSpec = -985,
              kMdleBadData = -984, kMdleServices = -995, kMdleCompile = -996,
              kMdleEmpty = -982, kMdleNoSource = -993, kMdleNotStored = -990;

// Validity bits of mdlevld: which members of a model entry exist.
constexpr int kMdleHasModel = 1, kMdleHasSource = 2, kMdleHasSpec = 4;

// The lists of the model editor come from this pool (the context's list pool).
SLPOOL* mdle_pool(FMCOM* fm);

// A member of the model: type, full name (NUL-ended) and whether it exists.
struct MdleMember {
  char type[8];
  char fullname[kMdleFullName + 1];
  bool exists;
};

// A data file record: library, member and member type as the data file services take them.
struct MdleDataRec {
  char library[8];
  EditName member;
  char type[8];
};

// The model work area: one model while it is checked, fitted or edited.
struct MODWORK {
  std::int32_t taskid;
  SLIST* speclist;
  SLIST* modspec;
  SLIST* outvars;
  SLIST* estimates;
  SLIST* dataopts;
  SLIST* varmap;
  SLIST* interval;
  SLIST* outlist;
  SLIST* varlist;
  std::int32_t nvars;
  MdleDataRec datarec, sdatarec, outrec, outsrec;
  CMPTEXT dataname, sdataname, outname, outsname;
  char dataname_c[84], sdataname_c[84], outname_c[84], outsname_c[84];
  CMPTEXT datapath, sdatapath, outpath, outspath;
  char datapath_c[kMdleText], sdatapath_c[kMdleText], outpath_c[kMdleText],
      outspath_c[kMdleText];
  CMPTEXT residname;
  char residname_c[84];
  CMPTEXT intervaltext;
  char intervaltext_c[20];
  char modlib[8];
  EditName modcat, modent;
  XLHANDLE* cathandle;
  MdleMember srcmem, modelmem, specmem, outmem;
  std::int16_t desclen;
  char description[kMdleDescription + 1];
  SLIST* packets;
  int packet_count;
  char* packet_chars;
  CMPTEXT* packet_records;
  CMPTEXT** packet_array;
  SLIST* infolist;
  char runmode;
  bool textdirty;
  bool datainvalid;
  std::int8_t outstate;
  bool noresid;
  bool unsaved;
  bool specstale;
  bool outfresh;           // the output list holds a fit made in this window, not yet saved
  std::uint64_t progsig;   // the program (comments and spacing aside) the fit was made for
  std::uint64_t modspec_hash;  // the MODSPEC list as read or last saved
  CMPTEXT msgtext;
  char msg_chars[kMdleText];
  CMPTEXT errtext;
  char err_chars[kMdleText];
  std::int32_t errpos;
};

// The model block of one compile run: the compile session the model services work on.
struct MDLEBLOCK {
  FMCOM* fm;
  CMPSESS session;
  bool started;
};

// ---- Entry and catalog operations ----
[[nodiscard]] int mdledp(EDITPARM* block, FMCOM* fm, SLIST* packets, SLIST* environment,
                         RSKCON* con);
// Opens the model's catalog after checking the names: 0 and the handle, -998, -1 or -2.
[[nodiscard]] int mdle_open(const char* library, const EditName* catalog, const EditName* entry,
                            int mode, XLHANDLE** handle);
[[nodiscard]] int mdlexst(const char* library, const EditName* catalog, const EditName* entry);
[[nodiscard]] int mdlevld(const char* library, const EditName* catalog, const EditName* entry,
                          const char* member_type);
// mdledup and mdledel: envstore/model_routines.h.
[[nodiscard]] int mdlernm(const char* library, const EditName* catalog, const EditName* old_entry,
                          const EditName* new_entry);
[[nodiscard]] int read_spec(FMCOM* fm, XLHANDLE* catalog, const EditName* entry,
                            const char* member_type, SLIST** out, char* description);
[[nodiscard]] int write_spec(FMCOM* fm, XLHANDLE* catalog, const EditName* entry,
                             const char* member_type, const SLIST* list, const char* description);
[[nodiscard]] int mdlerds(FMCOM* fm, const char* library, const EditName* catalog,
                          const EditName* entry, const char* member_type, SLIST* target,
                          char* description);
[[nodiscard]] int mdledrs(FMCOM* fm, const char* library, const EditName* catalog,
                          const EditName* entry, int unused);
[[nodiscard]] int mdleddc(FMCOM* fm, const char* library, const EditName* catalog,
                          const EditName* entry, const char* command, int* task);
[[nodiscard]] int mdlests(FMCOM* fm, char kind, const char* label, int label_len,
                          const SLIST* lines, int parse_option, SLIST* target,
                          std::int32_t* position, CMPTEXT* msgtext, CMPTEXT* errtext);
[[nodiscard]] int mdlesmk(FMCOM* fm, SLIST* model, int item, SLIST** modspec, SLIST** estimates,
                          SLIST** dataopts, SLIST** outvars, SLIST** interval);
[[nodiscard]] int data_info(FMCOM* fm, const SLIST* datasets, SLIST* model);

// ---- Parsing and reconciliation ----
[[nodiscard]] int mdlepi(FMCOM* fm, int install, int kind, MDLEBLOCK* block, CMPTEXT* msgtext);
[[nodiscard]] int mdlept(MDLEBLOCK* block, CMPTEXT* msgtext);
[[nodiscard]] int mdleper(FMCOM* fm, MDLEBLOCK* block, XNEBUF* editor, int parse_option, int report,
                          std::int32_t* position, CMPTEXT* msgtext, CMPTEXT* errtext);
[[nodiscard]] int mdlepeb(FMCOM* fm, XNEBUF* editor, MODWORK* area, int parse_option, int report);
[[nodiscard]] int mdlepcl(FMCOM* fm, XLHANDLE* catalog, MODWORK* area, int parse_option, int report,
                          int store);
[[nodiscard]] int mdlepcb(FMCOM* fm, MODWORK* area, int parse_option, int report, int store);
[[nodiscard]] int mdlepsl(const unsigned char* const* lines, int count, int parse_option,
                          std::int32_t* position, CMPTEXT* msgtext, CMPTEXT* errtext);
[[nodiscard]] int mdlepso(FMCOM* fm, char kind, const char* label, int label_len,
                          const SLIST* lines, int parse_option, SLIST* target,
                          std::int32_t* position, CMPTEXT* msgtext, CMPTEXT* errtext);
void mdleplp(int result, MODWORK* area, char* message);
[[nodiscard]] int mdlepce(XLHANDLE* catalog, const EditName* entry, int first, int last);
[[nodiscard]] int mdlepse(const unsigned char* const* lines, int unused, int first, int last);
[[nodiscard]] int mdlepee(XNEBUF* editor, int first, int last);
// znamcre for a model's names (null names empty): a value, as znamcre's, so not nodiscard.
int mdlecre(const char* library, const char* catalog, int catalog_len, const char* entry,
            int entry_len, const char* type, int capacity, char* target);
[[nodiscard]] int znamrev(const char* name, int length, int number, EditName* out);
[[nodiscard]] int mdlepvp(FMCOM* fm, MDLEBLOCK* block, SLIST* target);
SLIST* cmpl2sv2(SLPOOL* pool, const CMPSYM* symbols);
[[nodiscard]] int name2item(const SLIST* source, SLIST* target);
[[nodiscard]] int mdlepvr(FMCOM* fm, const SLIST* variables, SLIST* modspec, CMPTEXT* msgtext);
[[nodiscard]] int mdlepvm(FMCOM* fm, const SLIST* map, const SLIST* modspec);

// ---- Scanner and data set names ----
// A counted text of the scanner's name pairs.
struct MdleName {
  int length;
  const char* text;
};
// The scanner: mdlebst writes a line with the old names replaced by the new into out and
// answers its length; canignore is 1 when the character at position may stand beside a name.
// Values, so they are not nodiscard.
int mdlebst(int* comment, const char* line, int length, char* out, int room,
            const MdleName* old_names, const MdleName* new_names, int pairs);
int canignore(const char* position);
[[nodiscard]] int mdlebsl(XLHANDLE* source, const EditName* source_entry, XLHANDLE* target,
                          const EditName* target_entry, char* description,
                          const MdleName* old_names, const MdleName* new_names, int pairs);
[[nodiscard]] int mdlebse(XLMEMBER* source, char* line, int line_size, XLMEMBER* target, char* out,
                          int out_size, const MdleName* old_names, const MdleName* new_names,
                          int pairs);
[[nodiscard]] int mdledat(RSKCON* con, int input, CMPTEXT* name, const CMPTEXT* path,
                          MdleDataRec* record);

// ---- Work area ----
// Frees the area's lists and clears it; 0, so it is not nodiscard.
int mdlerst(FMCOM* fm, MODWORK* area);
[[nodiscard]] int mdleint(RSKCON* con, FMCOM* fm, EDITPARM* block, SLIST* packets, MODWORK* area);
[[nodiscard]] int catswitch(FMCOM* fm, MODWORK* area, EDITPARM* block);
void outres_name(const EditName* catalog, const EditName* entry, EditName* out);
[[nodiscard]] int mdlewrs(FMCOM* fm, MODWORK* area);
// A character item of a list cut to kMdleText characters and trimmed of trailing blanks; empty
// when absent.
std::string mdle_text_item(const SLIST* list, const char* name);
// A fingerprint of a list's items (names, types and values, sublists within; an empty sublist
// counts as none), so that a save tells a MODSPEC list the window changed from the one it read.
std::uint64_t mdle_list_hash(const SLIST* list);
// A fingerprint of a model program's text with its comments and spacing left out: a change to a
// comment leaves the fitted parameters matching the model.
std::uint64_t mdle_program_sig(const std::vector<std::string>& lines);
// The fingerprint of the program in an editor's text (read to its end).
std::uint64_t mdle_text_sig(XNEBUF* editor);

// ---- Mapping ----
[[nodiscard]] int mdlemap(FMCOM* fm, EDITPARM* source, const char* to_library,
                          const EditName* to_catalog, const EditName* to_entry, const char* to_type,
                          const char* description, const SLIST* map, const SLIST* datasets);
[[nodiscard]] int mdlemam(FMCOM* fm, EDITPARM* source, XLHANDLE* target, const EditName* to_entry,
                          const char* description, const MdleName* old_names,
                          const MdleName* new_names, int pairs);
[[nodiscard]] int mdlem2l(EDITPARM* block, FMCOM* fm, SLIST* list);
[[nodiscard]] int mdlesyn(EDITPARM* block, FMCOM* fm, int store);

// ---- Window, commands, dialogs, saving and closing ----
struct XUWINDOW;

// The editor window on a model (modes B, N and E).
[[nodiscard]] int mdleedp(EDITPARM* block, FMCOM* fm, SLIST* packets, SLIST* environment,
                          RSKCON* con);
// The model command word (trailing blanks ignored, at most 20 characters, any case, exact):
// its code, and its 8-character frame entry into frame when given; -1 for any other word.
int mdlecmd(const char* word, int length, char* frame);
// Writes each character item of list (trailing blanks trimmed) as one line into the editor,
// after seeking to its end when seek is set. The lines written, 0 for an empty list, -1.
[[nodiscard]] int list2ed(const SLIST* list, XNEBUF* editor, int seek);

// Putting the model's text into the window, opening another model, the syntax check, saving
// and closing. The area and model block are the window's. mdlerde answers the lines the editor
// holds (a copy that fails is reported on the message line), a value.
int mdlerde(FMCOM* fm, MODWORK* area, MDLEBLOCK* block, XNEBUF* editor);
[[nodiscard]] int read(RSKCON* con, FMCOM* fm, EDITPARM* block, SLIST* packets, MDLEBLOCK* model,
                       MODWORK* area, XNEBUF* editor);
[[nodiscard]] int syntax(FMCOM* fm, XUWINDOW* window, XNEBUF* editor, int kind, MODWORK* area,
                         MDLEBLOCK* model, int report);
[[nodiscard]] int write(FMCOM* fm, XUWINDOW* window, EDITPARM* block, MDLEBLOCK* model,
                        MODWORK* area, int dialog, XNEBUF* editor);
[[nodiscard]] int close(FMCOM* fm, XUWINDOW* window, EDITPARM* block, MDLEBLOCK* model,
                        MODWORK* area, XNEBUF* editor);
[[nodiscard]] int copyout(const char* from_library, const EditName* from_member,
                          const char* to_library, const EditName* to_member);
[[nodiscard]] int copyout2(const char* full_name, const char* to_library,
                           const EditName* to_member);
namespace mdle {
// Makes the model editor's window (menu QORHELP.MODEL.BLDMOD) with the editor buffer attached
// as its editor field. 0 or -1.
[[nodiscard]] int getwind(EDITPARM* block, XNEBUF* editor, XUWINDOW** window, FMCOM* fm);
// The window title of the model editor: message 421/3029 (entry, type).
void set_wname(XUWINDOW* window, const EditName* entry, const char* type);
}  // namespace mdle

// Dialogs (modal frames of catalog QORHELP.MODEL). Texts read back are cut to the targets.
// VARSEDIT and FITSPEC on RC 1, and VARMAP on any answer, replace the items of MODSPEC by the
// frame's: pointers into its sublists no longer hold afterwards. Like the message boxes below,
// they answer the button pressed (or the code of a dialog that could not be shown), an answer
// every caller branches on, so they are not nodiscard.
int mdledle(FMCOM* fm, XUWINDOW* window, SLIST* modspec, SLIST* eqnlist, CMPTEXT* msgtext);
int mdledlv(FMCOM* fm, XUWINDOW* window, SLIST* variables, char mode, SLIST* modspec,
            CMPTEXT* msgtext);
int mdledlm(FMCOM* fm, XUWINDOW* window, SLIST* modspec, const CMPTEXT* dsname, char mode,
            SLIST* varmap, CMPTEXT* msgtext);
int mdledlf(FMCOM* fm, XUWINDOW* window, char mode, SLIST* modspec, CMPTEXT* msgtext);
int mdledla(FMCOM* fm, XUWINDOW* window, int how, CMPTEXT* path, CMPTEXT* dsn);
int mdledlb(FMCOM* fm, XUWINDOW* window, int how, CMPTEXT* path, CMPTEXT* dsn);
int mdledld(FMCOM* fm, XUWINDOW* window, CMPTEXT* name);
int mdledlw(FMCOM* fm, XUWINDOW* window, std::int32_t taskid, char* library, EditName* catalog,
            EditName* entry, const char* type, std::int16_t* desclen, char* description,
            CMPTEXT* interval);
int mdledlr(FMCOM* fm, XUWINDOW* window, std::int32_t taskid, char* library, EditName* catalog,
            EditName* entry, const char* type);
int mdledls(FMCOM* fm, XUWINDOW* window, char* library, EditName* catalog, EditName* entry,
            const char* type, std::int16_t* desclen, char* description, CMPTEXT* interval);
int mdledlo(FMCOM* fm, XUWINDOW* window, char* library, EditName* catalog, EditName* entry,
            const char* type);
// Message boxes. buttons: a message number of set 421 whose text lists the labels (the
// numbers of the reserved range of set 598 are read from that set).
int mdledlq(FMCOM* fm, XUWINDOW* window, SLIST* messages, char type, int buttons,
            const char* title);
int mdledl1(FMCOM* fm, XUWINDOW* window, SLIST* messages, char type, int buttons, int title);
int mdledl2(FMCOM* fm, XUWINDOW* window, const CMPTEXT* text, char type, int buttons,
            int title);
int mdledl3(FMCOM* fm, XUWINDOW* window, int number, char type, int buttons, int title);
int mdledlh(FMCOM* fm, XUWINDOW* window);
// Viewers, started as frame tasks; 0, or -999 when their list cannot be made. Their lists stay
// until the task ends.
[[nodiscard]] int mdledlg(FMCOM* fm, XUWINDOW* window, const std::string& dsname,
                          const std::string& varname, const std::string& idname);
[[nodiscard]] int mdledlt(FMCOM* fm, XUWINDOW* window, const std::string& dsname);
[[nodiscard]] int mdledlp(FMCOM* fm, XUWINDOW* window, const SLIST* results, int table);
// The results viewer on the results list itself, a list of the editor's pool that passes to
// the viewer (freed once its task has ended, or at once when none starts); the task number into
// *task when given.
[[nodiscard]] int mdledlc(FMCOM* fm, XUWINDOW* window, SLIST* results, const char* frame,
                          int* task);
// Buttons "Yes, No" of the questions 421/3801 and 421/3802 (set 598).
constexpr int kMdleYesNo = 8600;
// The titles of the model editor's boxes (set 421): a check, a text with errors, any other.
constexpr int kMdleTitleCheck = 104, kMdleTitleErrors = 105, kMdleTitle = 106;

// The qor command's request on a model (host/editors.h): the routine it names.
struct QOREDITREQ;
[[nodiscard]] int mdleqor(const QOREDITREQ* request, FMCOM* fm, SLIST* lines);

}  // namespace qor
