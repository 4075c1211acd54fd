// Where the tests find the source tree and the build tree. The configure step records both in
// one small generated file; every other test object names them through these functions, so it
// does not depend on where the tree lies and a compile cache serves every clone of it.
#pragma once

const char* qor_test_source_dir();
const char* qor_test_binary_dir();

#define QOR_SOURCE_DIR (qor_test_source_dir())
#define QOR_BINARY_DIR (qor_test_binary_dir())
