// The READ layouts that spread one instrument over several rows: Sparse (one variable a
// row), Cash_Flow (one cash flow a row) and Quadratic (a value row, a delta row and gamma
// rows). Each groups consecutive rows with one identifier into an instrument and hands it to
// the READ statement's writer (run/read_statement.h).
#pragma once

namespace qor {

struct ReadRun;
struct ReadSource;

// Each reads the opened data source; the largest code it met (0 when all went well).
[[nodiscard]] int read_sparse_dataset(ReadRun* run, ReadSource* source);
[[nodiscard]] int read_cashflows_dataset(ReadRun* run, ReadSource* source);
[[nodiscard]] int read_quad_value_dataset(ReadRun* run, ReadSource* source);

// The flow capacity that a full cash-flow storage grows to: capacity + min(capacity, 1024),
// and at least one flow more.
int grown_flow_capacity(int capacity);

}  // namespace qor
