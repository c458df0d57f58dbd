#pragma once
// A scenario script drawn by `kostka sim --render` on the shipped content, with no display, and
// the pictures its screenshot steps wrote, for tests of what the game shows.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <map>
#include <string>

#include "render/picture.h"

namespace kostka::testing {

struct RenderedScript {
  bool unavailable = false;                 // this machine cannot draw offscreen: the caller skips
  std::string failure;                      // why the run did not succeed, else empty
  std::map<std::string, Picture> pictures;  // by the screenshot's file name
};

// Runs `script` in a folder of its own (named after `name`) and loads `shots` from it.
inline RenderedScript renderScript(const std::string& name, const std::string& script,
                                   std::initializer_list<const char*> shots) {
  namespace fs = std::filesystem;
  const fs::path dir =
      fs::temp_directory_path() / ("kostka_" + name + "_" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / (name + ".json")) << script;
  const std::string cmd = "env -u DISPLAY -u WAYLAND_DISPLAY timeout 120 '" +
                          std::string(KOSTKA_BINARY) + "' sim '" +
                          (dir / (name + ".json")).string() + "' --render '" + dir.string() +
                          "' >'" + (dir / "log").string() + "' 2>&1";
  const int raw = std::system(cmd.c_str());
  const int status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  RenderedScript r;
  if (status != 0) {
    std::ifstream log(dir / "log");
    const std::string text((std::istreambuf_iterator<char>(log)), {});
    if (status == 2 && text.find("rendering is unavailable") != std::string::npos)
      r.unavailable = true;
    else
      r.failure = "exit status " + std::to_string(status) + ":\n" + text;
  } else {
    for (const char* shot : shots) r.pictures[shot] = Picture::load((dir / shot).string());
  }
  fs::remove_all(dir);
  return r;
}

}  // namespace kostka::testing
