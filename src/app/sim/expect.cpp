#include "app/sim/expect.h"

#include <fmt/format.h>

#include <cmath>

#include "app/sim/query.h"

namespace kostka::sim {
namespace {

constexpr double kTolerance = 1e-4;

bool isTest(const Json& e) {
  if (!e.is_object() || e.empty()) return false;
  for (auto& [k, v] : e.items())
    if (k != "approx" && k != "tol" && k != "ge" && k != "le" && k != "in" && k != "contains" &&
        k != "absent" && k != "not" && k != "same")
      return false;
  return true;
}

bool equal(const Json& a, const Json& e, double tol) {
  if (a.is_number() && e.is_number()) return std::fabs(a.get<double>() - e.get<double>()) <= tol;
  if (a.is_array() && e.is_array()) {
    if (a.size() != e.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (!equal(a[i], e[i], tol)) return false;
    return true;
  }
  if (a.is_object() && e.is_object()) {
    // With equal sizes, finding each expected key in the actual object proves that it has no extra
    // ones.
    if (a.size() != e.size()) return false;
    for (auto& [k, v] : e.items())
      if (!a.contains(k) || !equal(a[k], v, tol)) return false;
    return true;
  }
  // Mixed kinds land here too, so the number 1 does not equal the string "1".
  return a == e;
}

// Compares numbers, or vectors element by element.
bool compare(const Json& a, const Json& bound, bool greater) {
  if (a.is_number() && bound.is_number()) {
    double x = a.get<double>(), b = bound.get<double>();
    // The tolerance loosens the bound: 4.99995 passes "ge" 5 because the limit is 4.9999.
    return greater ? x >= b - kTolerance : x <= b + kTolerance;
  }
  if (a.is_array() && bound.is_array() && a.size() == bound.size()) {
    for (size_t i = 0; i < a.size(); ++i)
      if (!compare(a[i], bound[i], greater)) return false;
    return true;
  }
  // A number against a vector, or vectors of different lengths, fails both "ge" and "le".
  return false;
}

bool numeric(const Json& j) {
  if (j.is_number()) return true;
  if (!j.is_array() || j.empty()) return false;
  for (auto& e : j)
    if (!e.is_number()) return false;
  return true;
}

}  // namespace

void checkExpected(const Json& e) {
  if (!isTest(e)) return;
  auto bad = [&](const char* what) {
    throw ScriptError(fmt::format("malformed expectation {}: {}", e.dump(), what));
  };
  if (e.contains("not")) {
    if (e.size() != 1) bad("\"not\" stands alone");
    return checkExpected(e["not"]);
  }
  if (e.contains("same")) {
    if (!e["same"].is_string()) bad("\"same\" takes a query");
    parseQuery(e["same"].get<std::string>());
    if (e.size() != (e.contains("tol") ? 2u : 1u)) bad("\"same\" takes only \"tol\" beside it");
  }
  if (e.contains("tol") && ((!e.contains("approx") && !e.contains("same")) ||
                            !e["tol"].is_number() || e["tol"].get<double>() < 0))
    bad("\"tol\" is a number of at least 0 beside \"approx\" or \"same\"");
  if (e.contains("approx") && !numeric(e["approx"])) bad("\"approx\" takes a number or a vector");
  for (const char* k : {"ge", "le"})
    if (e.contains(k) && !numeric(e[k])) bad("\"ge\" and \"le\" take a number or a vector");
  if (e.contains("in") && (!e["in"].is_array() || e["in"].size() != 2 || !e["in"][0].is_number() ||
                           !e["in"][1].is_number()))
    bad("\"in\" takes [low, high]");
  if (e.contains("absent") && (!e["absent"].is_boolean() || e.size() != 1))
    bad("\"absent\" takes true or false, alone");
}

bool meets(const Result& actual, const Json& e, const SameValues& same) {
  if (!isTest(e)) {
    // null stands for a missing value as well.
    if (!actual) return e.is_null();
    return equal(*actual, e, kTolerance);
  }
  if (e.contains("not")) return !meets(actual, e["not"], same);
  if (e.contains("same")) {
    const double tol = e.contains("tol") ? e["tol"].get<double>() : kTolerance;
    for (const Result& other : same(e["same"].get<std::string>()))
      if (actual.has_value() != other.has_value() || (actual && !equal(*actual, *other, tol)))
        return false;
    return true;
  }
  if (e.contains("absent")) return e["absent"].get<bool>() == !actual.has_value();
  if (!actual) return false;
  const Json& a = *actual;
  if (e.contains("approx") &&
      !equal(a, e["approx"], e.contains("tol") ? e["tol"].get<double>() : kTolerance))
    return false;
  if (e.contains("ge") && !compare(a, e["ge"], true)) return false;
  if (e.contains("le") && !compare(a, e["le"], false)) return false;
  if (e.contains("in")) {
    if (!a.is_number()) return false;
    double x = a.get<double>();
    if (x < e["in"][0].get<double>() - kTolerance || x > e["in"][1].get<double>() + kTolerance)
      return false;
  }
  if (e.contains("contains")) {
    const Json& want = e["contains"];
    if (a.is_string()) {
      if (!want.is_string() ||
          a.get<std::string>().find(want.get<std::string>()) == std::string::npos)
        return false;
    } else if (a.is_array()) {
      bool found = false;
      for (auto& x : a)
        if (equal(x, want, kTolerance)) found = true;
      if (!found) return false;
    } else {
      return false;
    }
  }
  return true;
}

void sameQueries(const Json& e, std::vector<std::string>& out) {
  if (!isTest(e)) return;
  if (e.contains("not")) return sameQueries(e["not"], out);
  if (e.contains("same")) out.push_back(e["same"].get<std::string>());
}

}  // namespace kostka::sim
