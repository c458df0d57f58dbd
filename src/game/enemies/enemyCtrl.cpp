#include "game/enemies/enemyCtrl.h"

#include "bridge/network.h"
#include "bridge/network_view.h"
#include "engine/media/animator.h"
#include "engine/media/audio.h"
#include "engine/nav/navigation.h"
#include "engine/physics/collider.h"
#include "engine/random.h"
#include "engine/reflection.h"
#include "engine/render/renderer.h"
#include "engine/world.h"
#include "game/core/trafienie.h"
#include "game/multiplayer/mainCharacterCtrlMulti.h"
#include "game/multiplayer/siec.h"

namespace kostka::game {

namespace {

constexpr int kObrazenia = 10;  // every hit, whatever the weapon
constexpr float kCzasUgryzienia = 0.5f;
constexpr int kLiczbaPostaci = 3;  // the looks are the first children

// What the creature needs of the player's networked character: whether its visible body is
// shown, and its health. A player without one is treated as shown and healthy.
struct PostacGracza {
  bool widoczna = true;
  int hp = 100;
};

PostacGracza postacGracza(GameObject& gracz) {
  PostacGracza p;
  if (const mainCharacterCtrlMulti* m = gracz.component<mainCharacterCtrlMulti>()) {
    const Renderer* r = m->ren.get();
    p.widoczna = r && r->gameObject().activeInHierarchy();
    p.hp = m->hpWartosc;
  }
  return p;
}

}  // namespace

GameObject* enemyCtrl::cialo() const {
  int i = int(mojaPostac);
  const Transform& t = transform();
  return i < t.childCount() ? &t.child(i)->gameObject() : nullptr;
}

void enemyCtrl::started() {
  GameObject& ja = gameObject();
  pv = ja.component<NetworkView>();
  sc_ = ja.componentInChildren<SphereCollider>();
  nma_ = ja.component<NavAgent>();
  if (GameObject* c = cialo()) {
    // Only the chosen look is shown.
    for (int i = 0; i < kLiczbaPostaci && i < transform().childCount(); ++i)
      transform().child(i)->gameObject().setActive(i == int(mojaPostac));
    Transform& t = c->transform();
    if (t.childCount() > 0 && t.child(0)->childCount() > 0)
      pasek = &t.child(0)->child(0)->gameObject();
    if (!anim.get()) anim = c->component<AnimationController>();
    aSource_ = c->component<AudioSource>();
  }
  player = world().findWithTag("Player");
  initPos = transform().position();
  if (mojeZachowanie == zachowanie::bardzoAgresywny) startRoutine("idzZaGraczem");
}

void enemyCtrl::przejmij() {
  NetworkView* v = pv.get();
  // A room's creature belongs to nobody in particular: the one who chases takes it.
  int32_t ja = Network::of(world()).client().localPlayerNumber();
  if (v && v->ownerNumber() != ja) v->transferOwnership(ja);
}

void enemyCtrl::biegnie(bool b) {
  if (AnimationController* a = anim.get()) a->setBool("biegnie", b);
}

void enemyCtrl::triggerEntered(Collider& other) {
  if (mojeZachowanie != zachowanie::agresywny || other.gameObject().tag != "Player") return;
  // Every client sees the player arrive; the one whose own character it is takes the
  // creature, so that two clients never pull it to and fro.
  if (NetworkView* gracz = Network::viewOf(other.gameObject()); gracz && gracz->isMine())
    przejmij();
  player = &other.gameObject();
  stopRoutine("reachPos");
  startRoutine("idzZaGraczem");
}

void enemyCtrl::triggerLeft(Collider& other) {
  if (mojeZachowanie != zachowanie::agresywny || other.gameObject().tag != "Player") return;
  stopRoutine("idzZaGraczem");
  if (NavAgent* n = nma_.get()) n->setDestination(initPos);
  startRoutine("reachPos");
}

Routine enemyCtrl::idzZaGraczem() {
  // A creature of a room that has no player yet waits for the first one.
  while (!player.get()) {
    player = world().findWithTag("Player");
    if (!player.get()) co_await seconds(0.5f);
  }
  NavAgent* n = nma_.get();
  if (!n) co_return;
  n->setDestination(player->transform().position());
  biegnie(true);
  co_await until([this] {
    NavAgent* a = nma_.get();
    return !a || !player.get() || (a->hasPath() && !a->pathPending());
  });
  for (;;) {
    GameObject* gracz = player.get();
    NavAgent* a = nma_.get();
    if (!gracz || !a) co_return;
    if (a->remainingDistance() <= a->stoppingDistance) break;
    if (!postacGracza(*gracz).widoczna) {
      // The player is gone from view (dead or hidden): give up and go home.
      a->setDestination(initPos);
      co_return;
    }
    a->setDestination(gracz->transform().position());
    co_await nextFrame();
  }

  // The bite.
  GameObject* gracz = player.get();
  Vec3 cel = gracz->transform().position();
  transform().lookAt({cel.x, transform().position().y, cel.z});
  Network& net = Network::of(world());
  // Every client runs the chase of its own copy; only the client that steers the creature
  // bites, or the player would lose health once per client. The bite goes through the hit
  // path: the player's character sends it to its owner.
  if (NetworkView* v = pv.get(); !v || v->isMine()) {
    Trafienie t;
    t.atakujacy = cialo();
    t.punkt = cel;
    t.obiekt = gracz;
    traf(*gracz, t);
    siec::stworzEfekt(net, "krew", cel + Vec3::up() * 1.5f + gracz->transform().forward());
  }
  co_await seconds(kCzasUgryzienia);

  gracz = player.get();
  if (gracz && postacGracza(*gracz).hp < 1) {
    if (NavAgent* a = nma_.get()) a->setDestination(initPos);
    startRoutine("reachPos");
    co_return;
  }
  startRoutine("idzZaGraczem");
}

Routine enemyCtrl::reachPos() {
  co_await seconds(0.5f);
  co_await until([this] {
    NavAgent* a = nma_.get();
    return !a || (a->hasPath() && !a->pathPending());
  });
  co_await until([this] {
    NavAgent* a = nma_.get();
    return !a || a->velocity() == Vec3{};
  });
  biegnie(false);
}

void enemyCtrl::atakowany() {
  if (AudioSource* a = aSource_.get()) a->playOnce();
  stopRoutine("idzZaGraczem");
  if (GameObject* p = pasek.get()) p->transform().setLocalScale({float(hp) / 100.0f, 1, 1});
  if (mojeZachowanie == zachowanie::tchorzliwy) {
    Vec3 tu = transform().position();
    Vec3 ucieczka{tu.x + random().range(-100.0f, 100.0f), tu.y,
                  tu.z + random().range(-20.0f, 20.0f)};
    celUcieczki = ucieczka;
    if (NavAgent* n = nma_.get()) n->setDestination(ucieczka);
    stopRoutine("reachPos");
    startRoutine("reachPos");
  }
  if (hp <= 0) {
    // Death: a fresh creature at home for the room, this one gone on every client.
    // Every client hears the last hit; the room's own creature is made by the master client
    // alone, and the creature is removed for all by the client that steers it.
    Network& net = Network::of(world());
    const room::RoomClient& klient = net.client();
    if (klient.masterClientNumber() == klient.localPlayerNumber()) siec::stworzBota(net, initPos);
    if (NetworkView* v = pv.get(); v && v->isMine()) siec::zniszcz(net, gameObject());
    if (GameObject* c = cialo()) c->tag = "Untagged";
    if (SphereCollider* s = sc_.get()) s->setEnabled(false);
    stopAllRoutines();
    cancelScheduled("wlaczAnimacjeIdle");
    return;
  }
  hp -= kObrazenia;
  switch (mojeZachowanie) {
    case zachowanie::pasywny:
      schedule("wlaczAnimacjeIdle", 1);
      break;
    case zachowanie::tchorzliwy:
      schedule("wlaczAnimacjeRun", 1);
      break;
    default:
      startRoutine("idzZaGraczem");
      break;
  }
}

KOSTKA_REGISTER(enemyCtrl) {
  t.field("zasieg", &enemyCtrl::zasieg);
  t.field("hp", &enemyCtrl::hp);
  t.field("anim", &enemyCtrl::anim);
  t.field("pv", &enemyCtrl::pv);
  t.field("mojaPostac", &enemyCtrl::mojaPostac);
  t.field("mojeZachowanie", &enemyCtrl::mojeZachowanie);
  t.field("player", &enemyCtrl::player);
  t.field("initPos", &enemyCtrl::initPos);
  t.field("pasek", &enemyCtrl::pasek);
  t.field("celUcieczki", &enemyCtrl::celUcieczki);
  t.method("atakowany", &enemyCtrl::atakowany);
  t.method("idzZaGraczem", &enemyCtrl::idzZaGraczem);
  t.method("reachPos", &enemyCtrl::reachPos);
  t.method("wlaczAnimacjeIdle", &enemyCtrl::wlaczAnimacjeIdle);
  t.method("wlaczAnimacjeRun", &enemyCtrl::wlaczAnimacjeRun);
}

}  // namespace kostka::game
