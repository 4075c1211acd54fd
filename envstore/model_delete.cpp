// Model deletion over the host's catalog services.
#include "envstore/model_delete.h"

#include <cstring>

#include "host/library.h"

namespace qor {

int mdledel(const char* libref, const char* catalog, int catalog_len, const char* model,
            int model_len) {
  static constexpr const char* kMemberTypes[] = {"MODEL   ", "MODPARMS", "MODSPEC ", "MODOUT  ",
                                                 "SOURCE  "};
  if (!libref || !catalog || !model) return -1;
  if (catalog_len < 0) catalog_len = static_cast<int>(std::strlen(catalog));
  if (model_len < 0) model_len = static_cast<int>(std::strlen(model));
  int exists = xdfxst2(libref, catalog, catalog_len, "CATALOG ");
  if (exists == kHostNotFound) return -3;
  if (exists != 0) return -1;
  XLHANDLE* handle = nullptr;
  if (xlopen(libref, catalog, catalog_len, kXlUpdate, &handle) != 0) return -1;
  int deleted = 0;
  int result = 0;
  for (const char* type : kMemberTypes) {
    int rc = xlmdel(handle, model, model_len, type);
    if (rc == 0) {
      ++deleted;
    } else if (rc == kHostBadName) {
      result = -1;
      break;
    } else if (rc != kHostNotFound) {
      result = -2;
    }
  }
  xlclose(handle);
  if (result) return result;
  return deleted ? 0 : -3;
}

}  // namespace qor
