#pragma once
// Synthetic SDL events for the window (`--events FILE.json`), so that a window session can be
// played by a script, as tests and demonstrations need: each entry is pushed into SDL's event
// queue before the game frame it names, and reaches the game the way a player's does.
//
//   [{"frame": 10, "key": "W", "state": "down"},           SDL key names
//    {"frame": 20, "mouse": "left", "state": "down", "at": [640, 360]},   window points
//    {"frame": 21, "mouse_motion": [650, 360], "rel": [10, 0]},
//    {"frame": 30, "finger": 1, "state": "down", "at": [0.5, 0.5]},      0..1 of the window
//    {"frame": 40, "text": "ala"},
//    {"frame": 90, "quit": true}]
#include <SDL.h>

#include <string>
#include <vector>

namespace kostka::app {

class SyntheticEvents {
 public:
  // False with `error` naming the file and the entry.
  bool load(const std::string& file, std::string& error);
  // Pushes the events due before game frame `frame` (counted from 0).
  void pushDue(int64_t frame, SDL_Window* window);

 private:
  struct Entry {
    int64_t frame;
    SDL_Event event;
  };
  std::vector<Entry> entries_;
  size_t next_ = 0;
};

}  // namespace kostka::app
