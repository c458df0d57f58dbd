#pragma once
// The match clock of a room: the master client fixes a common start time "st" on the room
// service's synchronized clock, and every client counts the remaining seconds of the period
// from it. The local character enables it at its start-up and reads `reamingTime`.
#include "engine/component.h"

namespace kostka::game {

class InRoomRoundTimer : public Component {
 public:
  int SecondsPerTurn = 5;
  double StartTime = 0;
  bool startRoundWhenTimeIsSynced = false;
  double reamingTime = 0;

  void started() override;
  void frame(float dt) override;
  void overlay(Gui& gui) override;

  Routine czekaj();

  // The room's start time has reached this client: the characters follow the clock only then,
  // not the count from a start of 0.
  bool startZnany = false;

 private:
  void StartRoundNow();
  void odswiez();
  void policz();
  void przeczytajStart();
};

}  // namespace kostka::game
