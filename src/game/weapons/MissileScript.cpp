#include "game/weapons/MissileScript.h"

#include <algorithm>

#include "bridge/network.h"
#include "bridge/network_view.h"
#include "engine/game_object.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/reflection.h"
#include "engine/world.h"
#include "game/core/trafienie.h"
#include "game/multiplayer/siec.h"
#include "game/vehicles/rodzajePojazdow.h"

namespace kostka::game {
void MissileScript::started() {
  layerMask = ~layerMask;
  if (auto hit =
          physics(world()).rayCast(transform().position(), transform().forward(), 1000, layerMask))
    TargetPos = hit->point;
}

// Copies made for this client by another one only fly: their launcher reports for them.
bool MissileScript::zglasza() const {
  // Without a view, or with view number 0, the missile counts as this client's own and reports.
  NetworkView* v = gameObject().component<NetworkView>();
  return !v || v->viewNumber == 0 || v->isMine();
}

void MissileScript::frame(float dt) {
  if (pierwszaKlatka_)
    pierwszaKlatka_ = false;
  else
    lot_ += dt;
  if (!naboj && !EndWandering && lot_ >= WanderTime) EndWandering = true;
  Transform& t = transform();
  if (!naboj && EndWandering) {
    const Vec3 doCelu = TargetPos - t.position();
    if (doCelu.sqrMagnitude() > 1e-8f)
      t.setRotation(
          Quat::slerp(t.rotation(), Quat::lookRotation(doCelu), clamp01(MissileSteering * dt)));
  } else if (!naboj) {
    t.rotate(Vec3::up(), WanderSteering * dt, Space::Self);
  }
  const Vec3 skad = t.position();
  const float droga = MissileSpeed * dt;
  t.setPosition(skad + t.forward() * droga);
  // A bullet covers a unit or two a frame, more than a player is wide: between two physics
  // steps it would pass through without touching. What lies on the way counts as flown into.
  if (!zglasza() || droga <= 0) return;
  for (const RayHit& h : physics(world()).rayCastAll(skad, t.forward(), droga,
                                                     LayerMask::defaults(), Triggers::Ignore)) {
    if (koniec_) break;
    if (h.collider) triggerEntered(*h.collider);
  }
}

void MissileScript::triggerEntered(Collider& other) {
  if (koniec_ || !zglasza()) return;
  // The way ahead and the overlap may both report the same collider: once is a hit.
  if (std::find(trafione_.begin(), trafione_.end(), &other) != trafione_.end()) return;
  trafione_.emplace_back(&other);
  Network& net = Network::of(world());
  GameObject& o = other.gameObject();
  Trafienie t;
  t.bron = naboj ? "naboj" : "rakieta";
  t.punkt = transform().position();
  t.obiekt = &o;
  if (o.compareTag("Player")) {
    // The character's owner takes the hit (the hit path sends it there).
    siec::stworzEfekt(net, "krew", o.transform().position());
    traf(o, t);
    koniec(other);
  } else if (kolizjaPojazdu(o)) {
    // A vehicle part leads the hit path to its vehicle; one without a vehicle above it takes
    // nothing and the projectile flies on.
    if (traf(o, t) == SkutekTrafienia::Brak) return;
    siec::stworzEfekt(net, "iskry", transform().position());
    koniec(other);
  } else if (o.compareTag("przeciwnik")) {
    // A creature: the launcher takes it over and every client hears of the hit.
    siec::stworzEfekt(net, "krew", o.transform().position());
    traf(o, t);
  }
}

void MissileScript::koniec(Collider& other) {
  koniec_ = true;
  if (gameObject().compareTag("rocket"))
    siec::stworzEfekt(Network::of(world()), "FxMissileExplosion", other.transform().position());
  // Only the launcher's copy gets here: it goes from the room too, or a player joining later
  // would receive a projectile that has already struck.
  siec::zniszcz(Network::of(world()), gameObject());
}

KOSTKA_REGISTER(MissileScript) {
  t.field("MissileSpeed", &MissileScript::MissileSpeed);
  t.field("MissileSteering", &MissileScript::MissileSteering);
  t.field("WanderSteering", &MissileScript::WanderSteering);
  t.field("WanderTime", &MissileScript::WanderTime);
  t.field("EndWandering", &MissileScript::EndWandering);
  t.field("TargetPos", &MissileScript::TargetPos);
  t.field("layerMask", &MissileScript::layerMask);
  t.field("naboj", &MissileScript::naboj);
}

}  // namespace kostka::game
