// The host toolkit's module loader and C code generator, as the engine's external-function
// packages use them: shared modules loaded by name from the platform's module directories,
// symbols looked up by name, and C text compiled into a module with the system C compiler.
#pragma once

namespace qor {

struct QXMODULE;  // a loaded toolkit module
struct QXCGEN;    // a C code generator: text written, then compiled into a module

// Load modes: 1 loads the file of exactly that name, 0 the platform's form lib<name>.so; both
// search the module directories (QOR_MODULE_PATH, else the lib directory beside the program).
// A name with a directory part, "." or "..", or characters other than letters, digits, '_',
// '-', '.' and '+' is refused (kQxBadName): modules never come from an arbitrary path.
constexpr int kQxLoadExact = 1;
constexpr int kQxLoadPlatform = 0;
constexpr int kQxBadName = 1;
constexpr int kQxNotFound = 2;
constexpr int kQxNoCompiler = 3;
constexpr int kQxCompileFailed = 4;

// 0 and the module in *module, or a kQx... code (the journal, qxjournal, says why).
int qxmload(const char* name, int mode, QXMODULE** module);
// The address of a symbol of the module, null when it has none.
void* qxmsym(QXMODULE* module, const char* symbol);
// Releases the module; a null module does nothing.
void qxmfree(QXMODULE* module);
// The text of the last failure of this thread's loader or generator.
const char* qxjournal();

// A new generator; null when no system C compiler is installed (kQxNoCompiler in qxjournal).
QXCGEN* qxcgnew();
// Appends text to the generator's source.
void qxcgput(QXCGEN* generator, const char* text);
// The source written so far (for logs and tests).
const char* qxcgtext(const QXCGEN* generator);
// Compiles the source into a module: 0 and *module, or kQxCompileFailed (compiler messages in
// qxjournal). The source is emptied either way.
int qxcgcomp(QXCGEN* generator, QXMODULE** module);
void qxcgfree(QXCGEN* generator);

}  // namespace qor
