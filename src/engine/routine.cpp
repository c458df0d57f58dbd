/*
 * Puts what a suspending routine waits for into its promise, for Routines::resumeDue() to test in
 * later passes. The clock read here is set by Routines::start() before the first step.
 */
#include "engine/routine.h"

#include "engine/clock.h"

namespace kostka {

void NextFrameWait::await_suspend(Routine::Handle h) const noexcept {
  auto& p = h.promise();
  p.wait = WaitKind::NextFrame;
  p.suspendedFrame = p.clock->frameCount;
}

void SecondsWait::await_suspend(Routine::Handle h) const noexcept {
  auto& p = h.promise();
  p.wait = WaitKind::Seconds;
  p.wakeTime = p.clock->time + double(seconds);
}

void UntilWait::await_suspend(Routine::Handle h) {
  auto& p = h.promise();
  p.wait = WaitKind::Until;
  p.condition = std::move(condition);
}

}  // namespace kostka
