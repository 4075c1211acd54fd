// Texts of the data set status codes: each code maps to a message of set 203. xprrlog of the
// kernel consults dataset_status_message so that every host status has its own text.
#pragma once

namespace qor::platform::data {

// The message number (set 203) of a data set status code; 0 when the code is not one of them.
int dataset_status_message(int status);

}  // namespace qor::platform::data
