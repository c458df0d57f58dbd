#pragma once
// Expected values of `expect` steps: a JSON literal (numbers within 1e-4, arrays and objects
// element by element), or a test: {"approx": V, "tol": T}, {"ge": V}, {"le": V},
// {"in": [A, B]}, {"contains": X}, {"absent": true|false}. Tests combine: {"ge": 1, "le": 5}.
#include "app/sim/common.h"

namespace kostka::sim {

// Throws ScriptError when `expected` is a malformed test.
void checkExpected(const Json& expected);
// Whether the result meets the expectation.
bool meets(const Result& actual, const Json& expected);

}  // namespace kostka::sim
