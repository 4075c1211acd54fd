// Deletion of a model from a catalog: the entries of every member type that a model keeps
// under its name. The object catalog deletes models through it, as the model editor does.
#pragma once

namespace qor {

// Deletes the entries MODEL, MODPARMS, MODSPEC, MODOUT and SOURCE named model (length -1:
// terminated) from catalog libref.catalog. 0 when at least one existed and all that existed
// are gone; -3 when none existed (or the catalog does not); -1 when the catalog cannot be
// opened or a name is not valid; -2 when an existing entry cannot be deleted (the others still
// are).
int mdledel(const char* libref, const char* catalog, int catalog_len, const char* model,
            int model_len);

}  // namespace qor
