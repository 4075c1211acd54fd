// The object kinds of an environment as numbers: how many there are and the kinds that the
// store and its callers name (the kinds' descriptions are the store's, envstore/object_kinds.h).
#pragma once

namespace qor {

constexpr int kObjectKinds = 41;

// Kinds named by the store and its callers.
constexpr int kObjModelParameters = 4;
constexpr int kObjModelSpec = 6;
constexpr int kObjEnvironmentInfo = 11;  // entries INHERIT, OPTIONS, CURRENCY and SAMPLE
constexpr int kObjVariableList = 12;
constexpr int kObjTimeGrid = 18;
constexpr int kObjParameters = 21;  // parameter matrices
constexpr int kObjStatisticsSet = 23;
constexpr int kObjMethodProgram = 24;
constexpr int kObjCounterparty = 26;
constexpr int kObjMitigation = 27;
constexpr int kObjRisk32Package = 33;

}  // namespace qor
