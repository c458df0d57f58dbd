#include "game/weapons/obiektRzucany.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "bridge/network.h"
#include "bridge/network_view.h"
#include "engine/log.h"
#include "engine/media/audio.h"
#include "engine/physics/body.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/random.h"
#include "engine/reflection.h"
#include "engine/render/renderer.h"
#include "engine/world.h"
#include "game/core/dane.h"
#include "game/core/trafienie.h"
#include "game/multiplayer/siec.h"
#include "game/net/wywolania.h"

namespace kostka::game {

using globalData::dane;

namespace {

constexpr float kPoDotknieciu = 2;  // from a contact to the explosion
constexpr int kRakietaWGracza = 20;

bool zawiera(std::string_view tekst, std::string_view fragment) {
  return tekst.find(fragment) != std::string_view::npos;
}

}  // namespace

void obiektRzucany::created() {
  schedule("wybuchnij", czasDoZniszczenia);
}

void obiektRzucany::wybuchnij() {
  if (wybuch) return;
  if (SphereCollider* s = sc.get()) s->setEnabled(true);
  if (Renderer* r = mr.get()) r->setEnabled(false);
  if (GameObject* e = efekt.get()) {
    e->setActive(true);
    if (AudioSource* a = aSource.get()) a->play();
  }
  wybuch = true;
  schedule("zniszcz", czasDoZniszczenia);
}

void obiektRzucany::zniszcz() {
  // In a match every client removes its own copy.
  world().destroy(gameObject());
}

void obiektRzucany::contactBegan(const Contact& c) {
  // An enemy's object leaves from next to its thrower: once it has touched something it must
  // never bounce off the thrower again.
  if (rzucanyPrzezWroga && c.ownCollider)
    if (Collider* rzucajacy = collPrzeciwnika.get())
      physics(world()).ignoreCollision(*c.ownCollider, *rzucajacy);
  if (wybuch) return;
  // Grenades and charges bounce and go off later, by whichever fuse runs out first.
  const std::string& nazwa = gameObject().name;
  if (nazwa == "granat(Clone)" || nazwa == "c4(Clone)") {
    // A charge stays where it first touches, at the feet of whoever it hit: bounced and slid
    // away it would go off out of reach of its target.
    if (Body* cialo = rb.get(); cialo && nazwa == "c4(Clone)") {
      cialo->setVelocity(Vec3{});
      cialo->setAngularVelocity(Vec3{});
    }
    schedule("wybuchnij", kPoDotknieciu);
    return;
  }
  schedule("wybuchnij", kPoDotknieciu);
  if (multi && c.body) trafionyGracz(c.body->gameObject());
  wybuchnij();
}

void obiektRzucany::triggerEntered(Collider& other) {
  if (multi && other.gameObject().tag == "Player") {
    trafionyGracz(other.gameObject());
    return;
  }
  if (rzucanyPrzezWroga)
    wrogiTrafia(other);
  else
    graczTrafia(other);
}

bool obiektRzucany::dostal(const GameObject& o) const {
  return std::any_of(przeciwnicyKtorzyDostali.begin(), przeciwnicyKtorzyDostali.end(),
                     [&](const Ref<GameObject>& r) { return r.get() == &o; });
}

// An enemy's grenade, bottle, charge, axe, arrow or rocket.
void obiektRzucany::wrogiTrafia(Collider& other) {
  dane& d = dane::of(world());
  GameObject& o = other.gameObject();
  if (o.destroyed() || dostal(o)) return;
  const std::string& tag = o.tag;
  bool gracz = tag == "Player";
  if (!gracz && !zawiera(tag, "c_")) return;
  if (!przezMaszyne) {
    // Thrown objects hurt the player and leave blocks alone.
    if (gracz) d.hpGracza(-world().random().rangeInclusive(3, 9));
    return;
  }
  if (gracz) {
    d.hpGracza(-kRakietaWGracza);
    return;
  }
  // Only solid pieces break. A collectible cube carries its block's tag but is a trigger
  // volume: breaking it would drop a new one into the same blast, again and again.
  if (!other.isTrigger()) rozbijKlocek(o);
}

// The player's own object hits each armed enemy in its blast once.
void obiektRzucany::graczTrafia(Collider& other) {
  dane& d = dane::of(world());
  GameObject& o = other.gameObject();
  if (o.tag != "przeciwnik" || other.isTrigger() || o.destroyed()) return;
  if (dostal(o)) return;
  // The damage is that of the weapon the player holds when the blast reaches the enemy.
  Trafienie t;
  t.atakujacy = d.postacGlowna.get();
  t.bron = d.nazwaAktualnejBroni;
  t.punkt = o.transform().position();
  t.rodzaj = RodzajTrafienia::Wybuch;
  t.obiekt = &o;
  if (traf(o, t) == SkutekTrafienia::Brak) return;
  przeciwnicyKtorzyDostali.push_back(&o);
  // It stops where it is.
  if (Body* b = rb.get()) world().destroy(*b);
}

// In a match the hit player's own client applies the damage: the thrower's copy sends it to
// the owner of the hit object's view, with the thrower's player number.
void obiektRzucany::trafionyGracz(GameObject& trafiony) {
  Network& net = Network::of(world());
  NetworkView* v = Network::viewOf(trafiony);
  if (!v) return;
  siec::graczDostalOdInnegoGracza.send(net, *v, net.client().localPlayerNumber());
}

void obiektRzucany::rzuconyPrzezWroga(GameObject& pocisk, Collider* rzucajacy, bool przezMaszyne) {
  obiektRzucany* o = pocisk.component<obiektRzucany>();
  if (!o) return;
  o->rzucanyPrzezWroga = true;
  if (przezMaszyne) o->przezMaszyne = true;
  o->collPrzeciwnika = rzucajacy;
}

KOSTKA_REGISTER(obiektRzucany) {
  t.field("czasDoZniszczenia", &obiektRzucany::czasDoZniszczenia);
  t.field("efekt", &obiektRzucany::efekt);
  t.field("mr", &obiektRzucany::mr);
  t.field("sc", &obiektRzucany::sc);
  t.field("aSource", &obiektRzucany::aSource);
  t.field("rb", &obiektRzucany::rb);
  t.field("wybuch", &obiektRzucany::wybuch);
  t.field("rzucanyPrzezWroga", &obiektRzucany::rzucanyPrzezWroga);
  t.field("collPrzeciwnika", &obiektRzucany::collPrzeciwnika);
  t.field("przeciwnicyKtorzyDostali", &obiektRzucany::przeciwnicyKtorzyDostali);
  t.field("przezMaszyne", &obiektRzucany::przezMaszyne);
  t.field("multi", &obiektRzucany::multi);
  t.method("wybuchnij", &obiektRzucany::wybuchnij);
  t.method("zniszcz", &obiektRzucany::zniszcz);
}

}  // namespace kostka::game
