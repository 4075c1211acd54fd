// The host's model services (routine vector 247) that the engine calls. Implemented for now by
// a stand-in (platform/models/model_print_pending.cpp) that the platform's model services
// replace: they print a model from its catalog entry.
#pragma once

namespace qor {

// Prints the model stored in the catalog entry named entry ("catalog.model.type", length
// bytes) to the output. The stand-in prints the entry's name; 0.
int moddprn(const char* entry, int length, void* output);

}  // namespace qor
