#pragma once
// Shared pieces of the scenario runner (`kostka sim`).
#include <optional>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

namespace kostka {
class Value;
}

namespace kostka::sim {

// Scripts keep their key order, so that dumps list values in the order they were asked for.
using Json = nlohmann::ordered_json;
// A query's result; empty when the key, object or component is missing.
using Result = std::optional<Json>;

// A fault of the script (malformed, unknown step, query or target): exit status 2.
struct ScriptError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The screen the runner simulates, in pixels.
constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 720;
constexpr float kFrameTime = 1.0f / 60.0f;

// A float as the shortest decimal that reads back as the same float, so output shows 0.1
// rather than the double nearest to 0.1f.
Json floatJson(float f);
// Game time as scripts see it: whole frames of 1/60 s (the engine adds float frame lengths,
// which drift a hair from exact sixtieths), to the microsecond.
double frameTime(double seconds);
// Engine values as JSON: objects and components as their paths, vectors as arrays.
Json valueJson(const Value& v);
// A result for messages: its JSON, or "absent".
std::string describe(const Result& r);

}  // namespace kostka::sim
