#pragma once
// Expected values of `expect` steps: a JSON literal (numbers within 1e-4, arrays and objects
// element by element), or a test: {"approx": V, "tol": T}, {"ge": V}, {"le": V},
// {"in": [A, B]}, {"contains": X}, {"absent": true|false}. Tests combine: {"ge": 1, "le": 5}.
// {"not": E} holds when E does not; {"same": QUERY, "tol": T} when every client of the script
// reads QUERY as the value under test.
#include <functional>
#include <string>
#include <vector>

#include "app/sim/common.h"

namespace kostka::sim {

// Throws ScriptError when `expected` is a malformed test.
void checkExpected(const Json& expected);
// Every client's value of a query, for {"same": QUERY}.
using SameValues = std::function<std::vector<Result>(const std::string& query)>;
// Whether the result meets the expectation.
bool meets(const Result& actual, const Json& expected, const SameValues& same);
// The queries of the {"same": QUERY} tests in an expectation.
void sameQueries(const Json& expected, std::vector<std::string>& out);

}  // namespace kostka::sim
