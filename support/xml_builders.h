// XML text built bottom-up as NUL-terminated strings in a memory pool. Each routine returns a
// new pool string of exactly the needed size (strlen + 1, cleared), or null when memory is
// short. Routines taking a pointer to a string take it over: on success they free it (its
// length plus one byte) and clear the caller's pointer; on failure they leave it with the
// caller. The _nofree variants and plain text arguments leave their inputs with the caller.
//
// Attribute values and text are escaped here; tags, attribute names and content passed to the
// element builders are markup already and go in as given.
#pragma once
#include "host/pool.h"

namespace qor {

char* buildbegintag(QORPOOL* pool, const char* tag);  // <tag>
char* buildendtag(QORPOOL* pool, const char* tag);    // </tag>
char* stringmerge(QORPOOL* pool, char** a, char** b);  // a then b; null when both are null
char* stringmerge_nofree(QORPOOL* pool, const char* a, const char* b);
char* buildelement(QORPOOL* pool, const char* tag, char** content);
char* buildelement_nofree(QORPOOL* pool, const char* tag, const char* content);
// <tag + attributes + > content </tag>; the attribute text brings its own leading blank.
char* buildelement_with_attributes(QORPOOL* pool, const char* tag, char** content,
                                   char** attributes);
// name="value" with &, <, >, " and line breaks and tabs of the value escaped.
char* buildattribute_nofree(QORPOOL* pool, const char* name, const char* value);
// <![CDATA[text]]>, each "]]>" inside the text split across two sections.
char* buildcdata(QORPOOL* pool, const char* text);
// Character data: the text with &, < and > escaped, ready to be element content.
char* buildtext_nofree(QORPOOL* pool, const char* text);

}  // namespace qor
