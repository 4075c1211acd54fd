// The running DATA step: the implicit observation loop over a compiled program, its input
// data sets (SET, MERGE with BY groups, WHERE, OBS=, FIRSTOBS=, POINT=), its outputs (OUTPUT,
// KEEP/DROP/RENAME), external files (INFILE/INPUT, FILE/PUT) and the notes the step writes.
// The outputs are data sets written through the store (replaced only when the step
// succeeds) or, for a DATA step view, rows kept in memory.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/dataset.h"
#include "platform/data/dataset_file.h"
#include "platform/datastep/data_statements.h"
#include "platform/language/runtime.h"

namespace qor::platform::language {

// Rows of an output kept in memory (the rows of a DATA step view).
struct MemoryRows {
  std::vector<data::Column> columns;
  int row_length = 0;
  std::vector<unsigned char> rows;
  std::int64_t count = 0;
};

struct InputSource;
struct InputGroup;
struct OutputTarget;
struct InFile;
struct OutFile;

class DataStepRun : public DataStepIo {
 public:
  // outputs: the DATA statement's data sets (empty for _NULL_); datalines and the program
  // line of the first of them; memory: when not null, the single output's rows go there.
  DataStepRun(std::shared_ptr<const Program> program, std::vector<DataSetRef> outputs,
              const std::vector<std::string>* datalines, int datalines_line,
              MemoryRows* memory);
  ~DataStepRun() override;

  // Runs the step: 0 success, else the step's exit code (outputs then stay as they were).
  [[nodiscard]] int run();

  [[nodiscard]] RunStatus execute(Frame& f, int index, int line, int column) override;

 private:
  [[nodiscard]] int open_inputs();
  [[nodiscard]] int open_outputs();
  [[nodiscard]] int write_output(OutputTarget& out);
  void finish(bool ok);
  void end_of_iteration(bool had_error);
  [[nodiscard]] RunStatus run_set(InputGroup& g);
  [[nodiscard]] RunStatus run_merge(InputGroup& g);
  [[nodiscard]] RunStatus run_point(InputGroup& g);
  [[nodiscard]] RunStatus run_input(const DataStmt& st, int line, int column);
  [[nodiscard]] RunStatus run_infile(const DataStmt& st);
  [[nodiscard]] RunStatus run_file(const DataStmt& st);
  InFile* infile_for(const DataStmt* st);
  void put_line(const std::string& line, int dest);
  void end_of_input_iteration();
  void close_files();
  [[nodiscard]] bool next_record(InFile& in);
  [[nodiscard]] bool read_field(InFile& in, const InputItem& item, std::string* field, int* from,
                                int* to);

  std::shared_ptr<const Program> program_;
  std::unique_ptr<Frame> frame_;
  std::vector<DataSetRef> output_refs_;
  const std::vector<std::string>* datalines_;
  int datalines_line_;
  MemoryRows* memory_;
  std::vector<std::unique_ptr<InputGroup>> groups_;   // per SET/MERGE, by statement index
  std::vector<int> group_of_;                          // statement index -> groups_ index
  std::vector<std::unique_ptr<OutputTarget>> outputs_;
  std::vector<std::unique_ptr<InFile>> infiles_;
  std::vector<std::unique_ptr<OutFile>> outfiles_;
  InFile* current_in_ = nullptr;
  std::vector<const DataStmt*> where_statements_;               // WHERE statements
  std::vector<std::pair<std::string, std::string>> renames_;    // RENAME statement
  std::vector<std::string> rename_spelling_;
  bool has_output_statement_ = false;
  bool has_reads_ = false;
  bool read_this_iteration_ = false;
  bool failed_ = false;
  long iteration_ = 0;
  int error_dumps_ = 0;
  // Records with invalid data in this iteration: (line number, text), shown with the PDV.
  std::vector<std::pair<std::int64_t, std::string>> bad_records_;
  bool flowover_noted_ = false;
};

}  // namespace qor::platform::language
