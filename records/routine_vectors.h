// The keys under which the engine and the environment store export their routine vectors
// (381 and 383) and other modules install them, and the vectors' slot counts. The tables
// themselves are assembled where the modules are wired together (modules/vectors/).
#pragma once

namespace qor {

// The key under which the engine exports and other modules install vector 381.
constexpr unsigned kEngineKey = 0xE017D;
constexpr int kEngineSlots = 409;

// The key under which the store exports and other modules install vector 383.
constexpr unsigned kEnvironmentKey = 0xE017F;
constexpr int kEnvironmentSlots = 129;

}  // namespace qor
