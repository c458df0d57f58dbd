#pragma once
// Settings whose values are the deployment's, not the code's (server addresses, application
// identifiers, the connectivity probe address). Looked up in order: the environment variable
// KOSTKA_<NAME> (upper case, dots as underscores), the user's settings file
// ($XDG_CONFIG_HOME/kostka/settings.json), then the shipped content/settings.json.
#include <optional>
#include <string>
#include <string_view>

namespace kostka::settings {

std::optional<std::string> get(std::string_view name);
std::string get(std::string_view name, std::string_view fallback);
int getInt(std::string_view name, int fallback);
// Why a settings file could not be read (not JSON, not an object), if one could not: its
// settings are then missing, which a server should not start on.
std::optional<std::string> loadError();
// Forgets the files read so far (tests change them).
void reload();

}  // namespace kostka::settings
