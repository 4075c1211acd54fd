// Deletion and copying of a model in catalogs: the entries of every member type that a model
// keeps under its name. The object catalog deletes models and the import copies them through
// these, as the model editor does.
#pragma once

namespace qor {

// Deletes the entries MODEL, MODPARMS, MODSPEC, MODOUT and SOURCE named model (length -1:
// terminated) from catalog libref.catalog. 0 when at least one existed and all that existed
// are gone; -3 when none existed (or the catalog does not); -1 when the catalog cannot be
// opened or a name is not valid; -2 when an existing entry cannot be deleted (the others still
// are).
int mdledel(const char* libref, const char* catalog, int catalog_len, const char* model,
            int model_len);

// Copies every member (MODEL, MODPARMS, MODSPEC, MODOUT, SOURCE) of model from_model of
// catalog from_libref.from_catalog to to_model of to_libref.to_catalog (lengths -1: terminated)
// in one transaction of the target catalog. With replace a model of that name in the target
// is replaced whole (its members that the source lacks go too); without it, an existing one
// stays and the result is -4. 0 when copied; -3 when the source has no member of the model
// (or its catalog does not exist); -1 when a catalog cannot be opened or a name is not valid;
// -2 when a member cannot be copied (the target is then as it was).
int mdledup(int replace, const char* from_libref, const char* from_catalog, int from_catalog_len,
            const char* from_model, int from_model_len, const char* to_libref,
            const char* to_catalog, int to_catalog_len, const char* to_model, int to_model_len);

}  // namespace qor
