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
#include "game/net/wywolania.h"

namespace kostka::game {

namespace {

constexpr int kObrazenia = 10;  // every hit, whatever the weapon
constexpr float kCzasUgryzienia = 0.5f;
constexpr int kLiczbaPostaci = 3;   // the looks are the first children
constexpr float kRuchKopii = 0.5f;  // units a second: a copy moving faster than this runs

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
    // Hidden inside a vehicle the body's renderer is switched off.
    p.widoczna = r && r->isActiveAndEnabled();
    p.hp = m->hpWartosc;
  }
  return p;
}

// The local player's own character, while it is alive and shown.
GameObject* mojGracz(World& w) {
  for (GameObject* g : w.findAllWithTag("Player"))
    if (NetworkView* v = g->component<NetworkView>(); v && v->isMine())
      return postacGracza(*g).widoczna && postacGracza(*g).hp > 0 ? g : nullptr;
  return nullptr;
}

// The player nearest to `tu` that can be chased.
GameObject* najblizszyGracz(World& w, Vec3 tu) {
  GameObject* cel = nullptr;
  float najblizej = 0;
  for (GameObject* g : w.findAllWithTag("Player")) {
    if (!postacGracza(*g).widoczna) continue;
    const float d = distance(g->transform().position(), tu);
    if (!cel || d < najblizej) cel = g, najblizej = d;
  }
  return cel;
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
  poprzednia_ = initPos;
  if (mojeZachowanie == zachowanie::bardzoAgresywny) startRoutine("idzZaGraczem");
}

bool enemyCtrl::steruje() const {
  // Outside a room (no number yet) the creature is nobody else's.
  const NetworkView* v = pv.get();
  return !v || v->viewNumber == 0 || v->isMine();
}

void enemyCtrl::frame(float) {
  // Only the copy that steers walks the agent; the others follow its stream and would only
  // pull against it.
  const bool ja = steruje();
  if (NavAgent* n = nma_.get(); n && n->enabled() != ja) n->setEnabled(ja);
  const Vec3 tu = transform().position();
  if (!ja) {
    // A copy runs while the stream moves it.
    const float dt = world().clock().frameDelta;
    biegnie(dt > 0 && distance(tu, poprzednia_) > kRuchKopii * dt);
  }
  poprzednia_ = tu;
}

GameObject* enemyCtrl::celPogoni() {
  // A creature a player has taken chases that player's own character; the room's own chases
  // the player it was after, or the nearest one.
  if (NetworkView* v = pv.get(); v && v->viewNumber != 0 && v->ownerNumber() != 0) {
    if (GameObject* moj = mojGracz(world())) player = moj;
    return player.get();
  }
  GameObject* p = player.get();
  if (!p || !p->compareTag("Player") || !postacGracza(*p).widoczna)
    player = najblizszyGracz(world(), transform().position());
  return player.get();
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
  // Every copy runs the chase, but only the one that steers the creature moves it; the others
  // wait here in case it comes to them.
  for (;;) {
    co_await until([this] { return steruje(); });
    // A creature of a room that has no player yet waits for the first one.
    GameObject* cel = celPogoni();
    if (!cel) {
      co_await seconds(0.5f);
      continue;
    }
    // The one whose player it chases steers it: every screen then shows the same chase.
    NetworkView* jego = Network::viewOf(*cel);
    NetworkView* v = pv.get();
    if (jego && v && v->viewNumber != 0) {
      const int32_t kto =
          jego->isMine() ? Network::of(world()).client().localPlayerNumber() : jego->ownerNumber();
      if (v->ownerNumber() != kto) {
        if (!v->transferOwnership(kto)) co_await seconds(0.5f);
        continue;
      }
    }
    break;
  }
  NavAgent* n = nma_.get();
  if (!n) co_return;
  // Just given the creature, the agent comes on at the end of this frame.
  co_await until([this] {
    NavAgent* a = nma_.get();
    return !a || a->enabled() || !steruje();
  });
  if (!steruje()) {
    startRoutine("idzZaGraczem");
    co_return;
  }
  n->setDestination(player->transform().position());
  biegnie(true);
  co_await until([this] {
    NavAgent* a = nma_.get();
    return !a || !player.get() || !steruje() || (a->hasPath() && !a->pathPending());
  });
  for (;;) {
    GameObject* gracz = player.get();
    NavAgent* a = nma_.get();
    if (!gracz || !a) co_return;
    if (!steruje()) {
      // Another client took it over: its copy chases from here.
      startRoutine("idzZaGraczem");
      co_return;
    }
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
  // A copy that does not steer walks nowhere by itself.
  co_await until([this] {
    NavAgent* a = nma_.get();
    return !a || !steruje() || (a->hasPath() && !a->pathPending());
  });
  co_await until([this] {
    NavAgent* a = nma_.get();
    return !a || !steruje() || a->velocity() == Vec3{};
  });
  if (steruje()) biegnie(false);
}

void enemyCtrl::atakowany() {
  if (AudioSource* a = aSource_.get()) a->playOnce();
  stopRoutine("idzZaGraczem");
  if (GameObject* p = pasek.get()) p->transform().setLocalScale({float(hp) / 100.0f, 1, 1});
  if (mojeZachowanie == zachowanie::tchorzliwy) {
    Vec3 tu = transform().position();
    Vec3 ucieczka{tu.x + world().random().range(-100.0f, 100.0f), tu.y,
                  tu.z + world().random().range(-20.0f, 20.0f)};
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

SkutekTrafienia enemyCtrl::trafiony(const Trafienie& t) {
  NetworkView* v = pv ? pv.get() : gameObject().component<NetworkView>();
  if (!v) return SkutekTrafienia::Brak;
  Network& net = Network::of(world());
  const int32_t ja = net.client().localPlayerNumber();
  if (t.bron != "miotacz" && v->viewNumber != 0 && v->ownerNumber() != ja) v->transferOwnership(ja);
  siec::atakowany.send(net, *v);
  return SkutekTrafienia::Trafiony;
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
