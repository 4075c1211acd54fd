// Stand-ins for the XML conversions of the counterparty and mitigation configurations, which
// the credit work replaces with the full document writers and readers. Until then a document
// carries the root element (and a counterparty's state length); reading one checks it through
// the host's XML parser, makes the run context's container when it has none and keeps the
// container's contents as they are. Also the counterparty and mitigation methods' set-up and
// action generation, which the credit subsystem's method code replaces: without a configuration
// there is nothing to prepare or generate.
#pragma once

namespace qor {

struct RSKCON;
struct xmlconv;  // one conversion's work block

// The work block of a conversion for con; null after a message when it cannot be made.
xmlconv* rskcptyxmlinit(RSKCON* con);
xmlconv* rskmitxmlinit(RSKCON* con);
// Releases a work block (null is allowed).
void rskcptyxmlfree(xmlconv* block);
void rskmitxmlfree(xmlconv* block);
// Parses text (length bytes) into the run context's container: 0, or 1 with the parser's
// status text in the block (xmlconv_status).
int rskcptyxmlparse(xmlconv* block, const char* text, int length);
int rskmitxmlparse(xmlconv* block, const char* text, int length);
// The document of the run context's container, valid until the block is freed; null when the
// context has no container.
const char* rskcptybuildxml(xmlconv* block);
const char* rskmitbuildxml(xmlconv* block);
// The status text of the block's last parse (empty after a success).
const char* xmlconv_status(const xmlconv* block);

// Prepares the counterparty (mitigation) methods of the run; 0 after a note that the
// processing is not available.
int rskrsvcpty(RSKCON* con);
int rskrsvmitigation(RSKCON* con);
// Marks the counterparty reference variables of a run: nothing to mark without the credit
// work. Closes the mitigation output data set of a run when one is open: none is ever opened.
void resolve_cpty_ref_vars(RSKCON* con);
void close_mit_out_dataset(RSKCON* con);
// Generates the counterparty (mitigation) methods' actions; 0.
int rskgencpty(RSKCON* con);
int rskgenmitigation(RSKCON* con);

// Counterparty scoring per market state, which the counterparty work replaces: the record of
// run state n (1 onward; its length in *length) that a loaded configuration holds, and the
// current record that a worker's program copy scores from. Until then no configuration holds
// per-state records: both are null and pricing copies nothing.
const void* scoring_state_record(RSKCON* con, long long run_state, int* length);
void* scoring_current_record(RSKCON* con, int worker);

// Counterparty partitions of the instruments of a portfolio file, which the partition data sets
// of the counterparty work replace: the partition number of the current instrument (-1 when it
// has none), the row written to partition data set 1 (simple positions) or 2 (stored
// instruments), and the partition number read back from one of them for the instrument read.
// Until then nothing is written and every instrument is without partition, unless a partition
// source is set (tests give the numbers through it).
int get_bucket(RSKCON* con);
void write_bucket_dataset(RSKCON* con, int dataset, int partition);
int read_bucket_dataset(RSKCON* con, int dataset);
using PartitionSource = int (*)(RSKCON* con, int dataset);
void set_partition_source(PartitionSource source);

// Mitigant partitioning of a READ, which the counterparty work replaces: partitions the
// mitigants of the portfolio file named (0, with *partitioned 1 when there are partitions to
// write; 1 on failure), creates partition data set 1 or 2 for writing (mode 2; 0 or 1) and
// releases the partition tables. Until then there is no partitioning, unless a test sets what
// partitioning and the creation of the data sets give.
int bucket_mitigants(RSKCON* con, const char* file, int length, int* partitioned);
int open_bucket_dataset1(RSKCON* con, int mode);
int open_bucket_dataset2(RSKCON* con, int mode);
void release_buckets(RSKCON* con);
void set_bucket_partitioning(int partitioned, int open_result);

// The counterparty scoring and mitigation passes of a pricing pass, which the credit work
// replaces. Until then a loaded configuration is noted as not available (598/7759, the
// portfolio's name) once per pass and the instruments are priced and rolled in without it: the
// scoring run scores nothing, no counterparty or reference variable is loaded, and no
// portfolio takes part in mitigation, so no position file is written.
int run_cpty_methods(RSKCON* con, int portfolio_length, const char* portfolio);
void cpty_zero_vars(RSKCON* con);
int read_class_cpty(RSKCON* con);
void load_cpty_ref_vars(RSKCON* con);
void cleanup_cpty_stuff(RSKCON* con);
// 1 when a mitigation configuration with types has an entry for the portfolio.
int mitigation_applies(RSKCON* con, int portfolio_length, const char* portfolio);
int initialize_mit_stuff(RSKCON* con);
int write_position_pdv(RSKCON* con, long sequence);
// The mitigations applied.
int run_mit_methods(RSKCON* con);
void cleanup_mit_stuff(RSKCON* con);

}  // namespace qor
