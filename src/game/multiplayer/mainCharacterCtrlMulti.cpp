#include "game/multiplayer/mainCharacterCtrlMulti.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>

#include "bridge/network.h"
#include "bridge/network_view.h"
#include "engine/media/animator.h"
#include "engine/media/particles.h"
#include "engine/physics/collider.h"
#include "engine/profile_store.h"
#include "engine/random.h"
#include "engine/reflection.h"
#include "engine/render/camera.h"
#include "engine/render/renderer.h"
#include "engine/ui/rect.h"
#include "engine/ui/widgets.h"
#include "engine/world.h"
#include "game/core/instalujDaneMulti.h"
#include "game/core/profil.h"
#include "game/core/unlockWeapon.h"
#include "game/multiplayer/InRoomRoundTimer.h"
#include "game/multiplayer/chatCtrl.h"
#include "game/multiplayer/siec.h"
#include "game/net/wywolania.h"
#include "game/player/ruchPostaci.h"
#include "game/weapons/strzelajZbroniMulti.h"
#include "game/weapons/tabelaBroni.h"

namespace kostka::game {
namespace {

// The animation index of the character stream, in the order the owner tests the states.
constexpr std::array<const char*, 8> kStanyAnimacji = {
    "pistolet_anim", "shotgun_anim", "rzut_anim",   "minigun_anim",
    "idle",          "biegnie",      "dostal_anim", "die_anim",
};

constexpr Color kCzerwony{1, 0, 0, 1};
constexpr Color kNiebieski{0, 0, 1, 1};
constexpr Color kZolty{1, 0.92f, 0.016f, 1};
constexpr float kCzasNotki = 4;
constexpr float kCzasDoMenu = 5;
constexpr float kCzasPoSmierci = 3;
constexpr float kDoWyrzuceniaPierwszejFlagi = 5;
constexpr float kDoWyrzuceniaDrugiejFlagi = 10;
// Creatures reach a spawn point some 12 s after a player enters and bite a player who stands
// still to death in about 8 s more. Their bites do nothing for the first 15 s, so a new player
// has the time to find the stick and FIRE; the first shot ends it, so a protected player
// cannot fight unharmed.
constexpr float kOchronaPoWejsciu = 15;
// Closer than this to the camera, another player's name tag and health bar shrink with the
// distance, so they keep the size they have here on the screen instead of filling it.
constexpr float kPelnyRozmiarNadGlowaOd = 10;

Network& siecSwiata(const Component& c) {
  return Network::of(c.world());
}

std::string trybPokoju(const Network& net) {
  return siec::tekst(net.client().roomProperties(), siec::kTryb);
}

// The team of a player from its "kolorFlagi" (red when missing).
int druzynaGracza(const room::Player* p) {
  // A null player, such as one who has left the room, counts as red too.
  return p ? siec::liczba(p->properties, siec::kKolorFlagi) : 0;
}

// The team a joining player takes: the smaller one of the players already in the room, so a
// player who dies and comes back does not leave a side empty; with even sides, odd counts
// (the local player included) join red and even counts blue: the first player is red, the
// second blue, the third red, ...
int druzynaDlaDolaczajacego(const room::RoomClient& klient) {
  int czerwoni = 0, niebiescy = 0;
  for (const room::Player& p : klient.players()) {
    if (p.isLocal || !p.properties.count(siec::kKolorFlagi)) continue;
    ++(druzynaGracza(&p) != 0 ? niebiescy : czerwoni);
  }
  if (czerwoni != niebiescy) return czerwoni < niebiescy ? 0 : 1;
  return klient.players().size() % 2 == 1 ? 0 : 1;
}

Transform* dziecko(GameObject* o, int i) {
  return o ? o->transform().child(i) : nullptr;
}

void ustawAktywne(GameObject* o, bool aktywne) {
  if (o) o->setActive(aktywne);
}

// Looks up a component by a path of child names, such as "Chat/Linia". A null object or a path
// that leads nowhere gives null.
template <class T>
T* skladnik(GameObject* o, std::string_view sciezka) {
  Transform* t = o ? o->transform().find(sciezka) : nullptr;
  return t ? t->gameObject().component<T>() : nullptr;
}

Label* etykietaDziecka(GameObject* o, int i) {
  Transform* t = dziecko(o, i);
  return t ? t->gameObject().component<Label>() : nullptr;
}

// The result takes the middle of the screen: the chat panel and its button step aside.
void schowajCzat(GameObject* canvas) {
  for (const char* nazwa : {"Chat", "ChatCd"})
    if (Transform* t = canvas ? canvas->transform().find(nazwa) : nullptr)
      t->gameObject().setActive(false);
}

}  // namespace

bool mainCharacterCtrlMulti::mojaPostac() const {
  // pv is filled in by started(); without a view the character does not count as the local
  // player's.
  return pv && pv->isMine();
}

// ---- start-up

void mainCharacterCtrlMulti::started() {
  Network& net = siecSwiata(*this);
  ProfileStore& profil = world().profile();
  hpWartosc = 100;
  pokazZdrowie();
  // A skin number that does not read as one stays 0.
  const std::string wybor = profil.getString("wyborPostaci");
  int tex = 0;
  if (std::from_chars(wybor.data(), wybor.data() + wybor.size(), tex).ec == std::errc())
    mojaTex = tex;

  _rBody = gameObject().component<CharacterCapsule>();
  pv = gameObject().component<NetworkView>();
  timer = world().findOfType<InRoomRoundTimer>();
  if (InRoomRoundTimer* t = timer.get()) t->setEnabled(true);

  NetworkCallbacks cb;
  cb.roomPropertiesChanged = [this](const net::Table&) { zmienionoPokoj(); };
  cb.connectionFailed = [this](const std::string&) { world().loadScene("stats"); };
  net.subscribe(*this, std::move(cb));

  if (mojaPostac()) {
    profil.setInt("expGained", 0);
    profil.setInt("coinsEarned", 0);
    profil.setInt("killedEnemies", 0);
    const int druzyna = druzynaDlaDolaczajacego(net.client());
    if (trybPokoju(net) == "0") {
      pokazFlage(druzyna, true);
      flagaAktywna = druzyna;
    }
    rodzajFlagi = druzyna;
    const room::Player* ja = net.client().localPlayer();
    siec::utworzWspolneWyniki(net, ja ? ja->name : "");
    siec::ustawKolorFlagi(net, druzyna);
    nicknameStr = profil.getString("nick");
    if (GameObject* c = canvas.get()) {
      c->transform().setParent(nullptr);
      chatCtrl::dolaczDoPokoju(
          world(), skladnik<Label>(c, "Chat/Lista/Tresc"), skladnik<InputField>(c, "Chat/Linia"),
          skladnik<UiRect>(c, "Chat/Lista/Tresc"), skladnik<ScrollView>(c, "Chat/Lista"),
          skladnik<Button>(c, "Chat/Wyslij"));
    }
    // The vehicle panels are a screen of the player's too: under the character a vehicle's
    // turn turned them, and the screen drew them narrowed (and took presses there) as it did.
    if (Canvas* panele = carIn ? carIn->componentInParent<Canvas>() : nullptr)
      panele->transform().setParent(nullptr);
    if (Renderer* r = ren.get()) r->material = "materialyMulti/" + std::to_string(mojaTex);
    if (GameObject* n = nickname.get()) world().destroy(*n);
    // The player reads the own health on the display; the bar above the own head would stand
    // across the middle of the view. Its parts are hidden, not the holder, which leaving a
    // vehicle shows again.
    if (GameObject* p = pasekEnergiiParent.get())
      for (int i = 0; i < p->transform().childCount(); ++i)
        p->transform().child(i)->gameObject().setActive(false);
    ochrona = kOchronaPoWejsciu;
  } else {
    if (GameObject* n = nickname.get()) skalaNicku_ = n->transform().localScale();
    if (GameObject* p = pasekEnergiiParent.get()) skalaPaska_ = p->transform().localScale();
    // A late joiner hears the buffered removal of a dead player's hit box before this copy
    // starts: it then never gets one.
    if (!bezHitBoxa_) {
      BoxCollider& box = gameObject().add<BoxCollider>();
      box.setSize({1, 3.2f, 1});
      box.setCenter({0, 1.6f, 0});
      bc = Ref<BoxCollider>(box);
    }
    if (GameObject* o = pc.get()) world().destroy(*o);
    ustawAktywne(canvas.get(), false);
    // The vehicle panels are this player's screen too: on another client they would take the
    // local player's presses (IN beside a car would board this player).
    if (Canvas* panele = carIn ? carIn->componentInParent<Canvas>() : nullptr)
      panele->gameObject().setActive(false);
    if (GameObject* o = cam.get()) world().destroy(*o);
    if (CharacterCapsule* capsule = _rBody.get()) world().destroy(*capsule);
    // A copy plays what the stream says: its own transitions would read parameters that only
    // the owner sets, and pull it back to "idle" at once.
    if (AnimationController* a = mojAnimator.get()) a->transitionsEnabled = false;
  }
}

// ---- every physics step

// The body is several pieces under the body's renderer `ren`: the head, the arms, the legs and
// what the hands hold. Whatever hides or shows the body (a vehicle its driver) switches `ren`;
// the other pieces follow it, or a rider's head and limbs would stand beside the vehicle.
void mainCharacterCtrlMulti::cialoJakTulow() {
  Renderer* tulow = ren.get();
  if (!tulow || tulow->enabled() == tulowWidoczny_) return;
  tulowWidoczny_ = tulow->enabled();
  for (Renderer* czesc : tulow->gameObject().componentsInChildren<Renderer>(true))
    czesc->setEnabled(tulowWidoczny_);
}

void mainCharacterCtrlMulti::zwrocDoKamery(GameObject* nad, Vec3 skala, const Camera& kamera) {
  if (!nad) return;
  Transform& t = nad->transform();
  t.setRotation(kamera.transform().rotation());
  const float odleglosc = distance(t.position(), kamera.transform().position());
  t.setLocalScale(skala * std::min(1.0f, odleglosc / kPelnyRozmiarNadGlowaOd));
}

void mainCharacterCtrlMulti::physicsStep(float dt) {
  Network& net = siecSwiata(*this);
  if (net.client().connectionState() == room::ConnectionState::Disconnected) {
    world().loadScene("stats");
    return;
  }
  if (TIME > 1) {
    // Until the room's start time arrives the timer counts from 0, which means nothing.
    if (InRoomRoundTimer* t = timer.get(); t && t->startZnany) TIME = float(t->reamingTime);
    if (Label* l = odliczanyCzas.get()) l->text = fmt::format("Remaining time: {:.3f}", TIME);
  } else {
    if (Label* l = odliczanyCzas.get()) l->text = "Remaining time: 0.0";
    if (!wylacz) {
      wylacz = true;
      siec::koniecGry(net);
    }
  }

  cialoJakTulow();
  if (!mojaPostac()) {
    if (Camera* kamera = Camera::main(world())) {
      zwrocDoKamery(nickname.get(), skalaNicku_, *kamera);
      zwrocDoKamery(pasekEnergiiParent.get(), skalaPaska_, *kamera);
    }
    return;
  }

  if (ochrona > 0) {
    const strzelajZbroniMulti* bron = gameObject().component<strzelajZbroniMulti>();
    ochrona = bron && bron->juzMogeStrzelac ? 0 : ochrona - dt;
  }
  // A character turns only about the vertical: one that got out of a vehicle standing on a
  // slope (or tipped by a bump) stands up straight again instead of leaning for ever.
  if (!transform().parent()) {
    const Vec3 e = transform().euler();
    if (e.x != 0 || e.z != 0) transform().setEuler({0, e.y, 0});
  }
  ruchPostaci::krok(*this, mojAnimator.get(), false, dt);
  // Below the level there is nobody to credit: it ends as a creature's kill does.
  const float granica = gameCtrl ? gameCtrl->ponizejPowierchni : -10.0f;
  if (transform().position().y <= granica && hpWartosc > 0) {
    hpWartosc = 0;
    graczDostalOdBota();
  }
}

void mainCharacterCtrlMulti::frame(float) {
  // Only the player's own character answers the keyboard.
  if (mojaPostac() && ruchPostaci::klawiszeDzialaja(*this)) bronZKlawisza();
}

// Keys 1 to 7 take the weapons of the campaign's number keys (the weapon table's slots), as
// choosing them in WEAPONS does, and only those WEAPONS has unlocked.
void mainCharacterCtrlMulti::bronZKlawisza() {
  instalujDaneMulti* bronie = gameObject().component<instalujDaneMulti>();
  if (!bronie) return;
  for (const Bron& b : game::bronie()) {
    if (b.slot < 1 || b.slot > 7 || !input(world()).keyPressed(std::to_string(b.slot))) continue;
    const std::string nazwa(b.nazwa);
    if (unlockWeapon::odblokowana(world(), nazwa)) bronie->ustawBron(nazwa);
    return;
  }
}

void mainCharacterCtrlMulti::podskok() {
  ruchPostaci::podskok(*this);
}
void mainCharacterCtrlMulti::jetpack() {
  ruchPostaci::jetpack(*this);
}
Routine mainCharacterCtrlMulti::lecDoGory() {
  return ruchPostaci::lecDoGory(*this, 1.0f);
}

// ---- hits

SkutekTrafienia mainCharacterCtrlMulti::trafiony(const Trafienie& t) {
  Network& net = siecSwiata(*this);
  NetworkView* v = pv.get();
  if (!v || hpWartosc <= 0) return SkutekTrafienia::Brak;
  // A creature's bite reaches every player, the local one too.
  if (t.atakujacy && t.atakujacy->compareTag("przeciwnik")) {
    siec::graczDostalOdBota.send(net, *v);
    return SkutekTrafienia::Trafiony;
  }
  // The local player's weapons strike the other players' copies only, while they have a hit box.
  if (mojaPostac() || !bc) return SkutekTrafienia::Brak;
  siec::graczDostalOdInnegoGracza.send(net, *v, net.client().localPlayerNumber());
  return SkutekTrafienia::Trafiony;
}

void mainCharacterCtrlMulti::pokazZdrowie() {
  // A health of 65 reads "65 HP" with the bar at 0.65 of its width; -3 reads "0 HP", as a last hit
  // may go below zero.
  if (Label* l = hp.get()) l->text = std::to_string(std::max(hpWartosc, 0)) + " HP";
  if (GameObject* p = pasekEnergii.get())
    p->transform().setLocalScale(hpWartosc > 0 ? Vec3{hpWartosc / 100.0f, 1, 1} : Vec3{});
}

void mainCharacterCtrlMulti::graczDostalOdInnegoGracza(int id) {
  // Hits that were in flight when the character died would kill it (and score) again.
  if (!mojaPostac() || hpWartosc <= 0) return;
  hpWartosc -= world().random().range(5, 10);
  pokazZdrowie();
  if (hpWartosc >= 1) {
    if (AnimationController* a = mojAnimator.get()) a->play("dostal_anim", true);
    return;
  }
  Network& net = siecSwiata(*this);
  if (NetworkView* v = pv.get()) siec::zniszczColl.send(net, *v, id);
  smierc();
  const std::string tryb = trybPokoju(net);
  if (tryb == "0") {
    upuscFlagi();
  } else if (tryb == "1") {
    // A blue player's death is red's point, and the other way round.
    const int druzyna = druzynaGracza(pv ? net.client().findPlayer(pv->ownerNumber()) : nullptr);
    siec::punktDruzyny(net, druzyna != 0 ? 0 : 1);
  } else if (tryb == "2" && gameObject().compareTag("Player")) {
    // A kill credited to a player who has left scores nothing.
    if (const room::Player* zabojca = net.client().findPlayer(id))
      siec::punktGracza(net, zabojca->name);
    gameObject().tag = "Untagged";
  }
  schedule("restartLevel", kCzasPoSmierci);
}

void mainCharacterCtrlMulti::graczDostalOdBota() {
  if (!mojaPostac()) return;
  if (hpWartosc > 0) {
    if (ochrona > 0) return;  // just entered: see kOchronaPoWejsciu
    hpWartosc -= world().random().range(5, 10);
    pokazZdrowie();
    if (hpWartosc > 0) return;
  } else if (isScheduled("restartLevel")) {
    return;  // dead already
  }
  if (NetworkView* v = pv.get()) siec::zniszczCollBot.send(siecSwiata(*this), *v);
  smierc();
  schedule("restartLevel", kCzasPoSmierci);
}

void mainCharacterCtrlMulti::dostalZGranata() {
  // A grenade follows the path of a shot, with the same roll, death and mode rules, but passes 0
  // in place of a shooter's number.
  graczDostalOdInnegoGracza(0);
}

// The dying visuals: the body falls, the display goes, child 0 shows.
void mainCharacterCtrlMulti::smierc() {
  hpWartosc = std::min(hpWartosc, 0);
  if (GameObject* p = pasekEnergii.get()) p->transform().setLocalScale({0, 0, 0});
  if (Label* l = hp.get()) l->text = "0 HP";
  if (AnimationController* a = mojAnimator.get()) a->play("die_anim", true);
  ustawAktywne(canvas.get(), false);
  if (Transform* t = dziecko(&gameObject(), 0)) t->gameObject().setActive(true);
  // The display has gone: the banner says what happened, on the screen and not with the body.
  if (Transform* n = transform().find("NapisSmierci")) {
    n->setParent(nullptr);
    n->gameObject().setActive(true);
  }
}

// The active children of the hand are the record of what is carried: child 0 is the red flag,
// child 1 the blue one. A missing hand or child counts as not carried.
bool mainCharacterCtrlMulti::pokazujeFlage(int ktora) const {
  Transform* t = dziecko(prawaReka.get(), ktora);
  return t && t->gameObject().activeSelf();
}

void mainCharacterCtrlMulti::pokazFlage(int ktora, bool widoczna) {
  if (Transform* t = dziecko(prawaReka.get(), ktora)) t->gameObject().setActive(widoczna);
}

// A dying carrier drops what it holds in front of it, along +z.
void mainCharacterCtrlMulti::upuscFlagi() {
  Network& net = siecSwiata(*this);
  const room::Player* ja = net.client().localPlayer();
  const int druzyna = druzynaGracza(ja);
  const Vec3 tu = transform().position();
  // Both are read before the hand is emptied below, as the hand is the only place that shows them
  // both.
  const bool czerwona = pokazujeFlage(0), niebieska = pokazujeFlage(1);
  if (czerwona && niebieska) {
    // The second argument is false for red and true for blue. A carrier at z 20 leaves the red
    // flag at 25 and the blue one at 30.
    siec::stworzFlage(net, false, tu + Vec3{0, 0, kDoWyrzuceniaPierwszejFlagi});
    siec::stworzFlage(net, true, tu + Vec3{0, 0, kDoWyrzuceniaDrugiejFlagi});
  } else if (pokazujeFlage(druzyna)) {
    siec::stworzFlage(net, druzyna != 0, tu + Vec3{0, 0, kDoWyrzuceniaPierwszejFlagi});
  }
  if (czerwona || niebieska) {
    if (GameObject* reka = prawaReka.get())
      for (Transform* t : reka->transform().children()) t->gameObject().setActive(false);
    // 3 means no flag; through the stream it makes odebranoFlage() clear the hand on the other
    // copies.
    flagaAktywna = 3;
  }
}

void mainCharacterCtrlMulti::zniszczColl(int idOfPlayer) {
  bezHitBoxa_ = true;
  BoxCollider* box = bc.get();
  if (!box) return;
  if (NetworkView* v = pv.get()) siec::aktualnijStats.sendTo(siecSwiata(*this), *v, idOfPlayer);
  world().destroy(*box);
  bc = {};
}

void mainCharacterCtrlMulti::zniszczCollBot() {
  bezHitBoxa_ = true;
  if (BoxCollider* box = bc.get()) world().destroy(*box);
  bc = {};
}

void mainCharacterCtrlMulti::aktualnijStats() {
  profil::nagrodaZaZabicie(world().profile(), world().random(), true);
}

// Both ways of dying schedule this by name. It undoes what smierc() and the scoring changed (tag,
// display, child 0, health, animation), moves the character to the origin and then leaves, so a
// death ends the match for this player.
void mainCharacterCtrlMulti::restartLevel() {
  gameObject().tag = "Player";
  transform().setPosition({});
  ustawAktywne(canvas.get(), true);
  if (Transform* t = dziecko(&gameObject(), 0)) t->gameObject().setActive(false);
  hpWartosc = 100;
  pokazZdrowie();
  if (AnimationController* a = mojAnimator.get()) a->play("idle");
  siecSwiata(*this).client().disconnect();
  world().loadScene("stats");
}

// ---- the character stream

void mainCharacterCtrlMulti::odebranoTex(int tex) {
  mojaTex = tex;
  // The number selects the material by name, so 3 gives "materialyMulti/3", the same rule
  // started() uses for the own copy.
  if (Renderer* r = ren.get()) r->material = "materialyMulti/" + std::to_string(tex);
}

void mainCharacterCtrlMulti::odebranoNick(const std::string& nick) {
  nicknameStr = nick;
  if (Label* l = nicknameTxt.get()) l->text = nick;
}

void mainCharacterCtrlMulti::odebranoZdrowie(int zdrowie) {
  // The owner's health: the floating bar above this copy shrinks as it does there.
  hpWartosc = zdrowie;
  pokazZdrowie();
}

void mainCharacterCtrlMulti::odebranoFlage(int flaga) {
  // Only mode "0" has flags. There 0 shows red, 1 blue, 2 both, and 3 hides both.
  if (trybPokoju(siecSwiata(*this)) != "0") return;
  flagaAktywna = flaga;
  pokazFlage(0, flaga == 0 || flaga == 2);
  pokazFlage(1, flaga == 1 || flaga == 2);
}

// The first state in the table that matches wins. With no animator, or in a state the table
// doesn't list, the last index is sent again, so the receivers keep a valid one.
int mainCharacterCtrlMulti::animDoWyslania() {
  if (AnimationController* a = mojAnimator.get())
    for (int i = 0; i < int(kStanyAnimacji.size()); ++i)
      if (a->isInState(kStanyAnimacji[size_t(i)], 0)) {
        nazwaAnim = i;
        break;
      }
  return nazwaAnim;
}

void mainCharacterCtrlMulti::odebranoAnim(int indeks) {
  // The index comes from another client and is used to read the table, so one outside 0 to 7 is
  // dropped.
  if (indeks < 0 || indeks >= int(kStanyAnimacji.size())) return;
  nazwaAnim = indeks;
  if (AnimationController* a = mojAnimator.get())
    a->play(kStanyAnimacji[size_t(indeks)], indeks == 6);
  // The shooting animations of pistol, shotgun and minigun (0, 1, 3) start the weapon's effect;
  // idle, running and being hit (4, 5, 6) stop it. The throw and the death leave it as it is.
  if (indeks == 0 || indeks == 1 || indeks == 3) wlaczEfekt();
  if (indeks == 4 || indeks == 5 || indeks == 6) wylaczEfekt();
}

void mainCharacterCtrlMulti::wlaczEfekt() {
  GameObject* bronie = wszystkieBronie.get();
  instalujDaneMulti* g = gameCtrl.get();
  if (!bronie || !g) return;
  // The weapon is found by the name that gameCtrl holds, and its effect is expected on the
  // weapon's child 0. If any link is missing, no effect plays.
  Transform* bron = bronie->transform().find(g->nazwaWybranejBroni);
  Transform* efekt = bron ? bron->child(0) : nullptr;
  ParticleEffect* p = efekt ? efekt->gameObject().component<ParticleEffect>() : nullptr;
  if (!p) return;
  // Remembered so that wylaczEfekt() stops this very effect, even when another weapon has been
  // chosen since.
  ps = Ref<ParticleEffect>(*p);
  // Stopping first makes an effect that is still running begin again with each shot.
  p->stop();
  p->play();
}

void mainCharacterCtrlMulti::wylaczEfekt() {
  if (ParticleEffect* p = ps.get()) p->stop();
}

// ---- the match clock and the results

void mainCharacterCtrlMulti::odswiezCzas() {
  Network& net = siecSwiata(*this);
  // Only the master counts and publishes; the others just show the room's value. From TIME 2 the
  // calls send 1, then 0, then 0 with the end flag set, and after that 0 without it, because
  // wylacz is true by then.
  if (net.client().isMasterClient()) {
    if (TIME > 0) {
      TIME -= 1;
      siec::odswiezCzas(net, TIME, false);
    } else {
      siec::odswiezCzas(net, TIME, !wylacz);
      wylacz = true;
    }
  }
  if (Label* l = odliczanyCzas.get()) {
    auto it = net.client().roomProperties().find(siec::kCzas);
    // A value that is missing or isn't a float shows as 0.
    const float* c = it == net.client().roomProperties().end() ? nullptr : it->second.as<float>();
    l->text = fmt::format("TIME LEFT: {} sek", c ? *c : 0.0f);
  }
}

void mainCharacterCtrlMulti::zmienionoPokoj() {
  // The whole table is copied because a change may have nothing to do with points; the result
  // methods judge by the full state and not by what changed.
  wynik = siecSwiata(*this).client().roomProperties();
  if (siec::tekst(wynik, siec::kTryb) == "2")
    wynikJednego();
  else
    wynikDruzyn();
}

void mainCharacterCtrlMulti::pokazWynik(const std::string& napis, Color kolor) {
  GameObject* t = timeout.get();
  if (!t) return;
  schowajCzat(canvas.get());
  t->setActive(true);
  if (Transform* c = dziecko(t, 0)) c->gameObject().setActive(false);
  if (Label* l = etykietaDziecka(t, 1)) {
    l->text = napis;
    l->color = kolor;
  }
}

void mainCharacterCtrlMulti::bezZwyciezcy() {
  GameObject* t = timeout.get();
  if (!t) return;
  if (GameObject* c = canvas.get()) t->transform().setParent(&c->transform(), false);
  schowajCzat(canvas.get());
  t->setActive(true);
  if (Label* l = etykietaDziecka(t, 1)) {
    l->text = "THERE IS NO WINNER";
    l->color = kZolty;
  }
  if (Transform* c = dziecko(t, 2)) c->gameObject().setActive(false);
}

void mainCharacterCtrlMulti::punktNotka(const std::string& przedrostek, const std::string& kto,
                                        Color kolor) {
  GameObject* p = plusOne.get();
  if (!p) return;
  // The texts are filled in before the panel is switched on, so it never appears with those of an
  // earlier point.
  if (Label* l = etykietaDziecka(p, 2)) l->text = przedrostek;
  if (Label* l = etykietaDziecka(p, 1)) {
    l->text = kto;
    l->color = kolor;
  }
  p->setActive(true);
}

// Only the local player's own copy counts a win into the profile, once a match: the other
// copies on this client would count it again for every teammate.
void mainCharacterCtrlMulti::podniesWygrane() {
  // Several property changes can report the same finished match; the flag lets only the first of
  // them count.
  if (wygranaPoliczona_ || !mojaPostac()) return;
  wygranaPoliczona_ = true;
  ProfileStore& p = world().profile();
  p.setInt("won", profil::suma(p.getInt("won"), 1));
}

void mainCharacterCtrlMulti::wynikJednego() {
  // This names the player credited last, and "-1" means that nobody has scored. That player's
  // points are stored under the name followed by kSufiksGracza.
  const std::string s = siec::dlaKogoPkt(wynik);
  const int punkty = siec::liczba(wynik, s + siec::kSufiksGracza);
  const bool koniec = siec::prawda(wynik, siec::kKoniecGry);
  if (s == "-1") {
    // Having no scorer is normal while time is left; only near the end does it mean a match
    // without a winner.
    if (TIME > 1) return;
    bezZwyciezcy();
    startRoutine("wrocDoMenu");
    return;
  }
  if (punkty == SCORE && !koniec) {
    pokazWynik(s + " HAS WON THE MATCH", kCzerwony);
    startRoutine("wrocDoMenu");
  } else if (koniec) {
    // At the end of the time the points of all players are collected into two parallel lists,
    // where equal positions belong to the same player.
    wyniki.clear();
    wynikiInt.clear();
    for (const auto& [klucz, wartosc] : wynik) {
      if (klucz.find(siec::kSufiksGracza) == std::string::npos) continue;
      wyniki.push_back(klucz);
      const int32_t* v = wartosc.as<int32_t>();
      wynikiInt.push_back(v ? *v : 0);
    }
    // With an empty list, max_element() would return the end, which must not be used as a
    // position.
    if (wyniki.empty()) return;
    // On a tie max_element() returns the first of the highest, so the winner is the one who comes
    // first in the table.
    const auto najwiecej = std::max_element(wynikiInt.begin(), wynikiInt.end());
    const std::string& zwyciezca = wyniki[size_t(najwiecej - wynikiInt.begin())];
    // Cuts the suffix off the key to get the name back, so the 5 has to equal the length of
    // kSufiksGracza.
    pokazWynik(zwyciezca.substr(0, zwyciezca.size() - 5) + " HAS WON THE MATCH", kCzerwony);
    const room::Player* ja = siecSwiata(*this).client().localPlayer();
    // Every client sees this result, but only the one whose player won may count it.
    if (ja && zwyciezca == ja->name + siec::kSufiksGracza) podniesWygrane();
    startRoutine("wrocDoMenu");
    return;
  }
  punktNotka("PLAYER:", s, kCzerwony);
  // Stopping the old routine gives the new notice its full 4 seconds; otherwise the earlier
  // countdown would hide it too soon.
  stopRoutine("wylaczInfo");
  startRoutine("wylaczInfo");
}

void mainCharacterCtrlMulti::wynikDruzyn() {
  const int r = siec::liczba(wynik, siec::kCzerwoni);
  const int b = siec::liczba(wynik, siec::kNiebiescy);
  const bool koniec = siec::prawda(wynik, siec::kKoniecGry);
  // Reaching SCORE ends the match before the time does. If SCORE were 10, 10 to 7 would win here,
  // while 6 to 6 at the end of the time would reach bezZwyciezcy() below.
  if (r == SCORE && !koniec) {
    pokazWynik("RED TEAM HAS WON THE MATCH", kCzerwony);
    // rodzajFlagi is the character's team number, so the win counts only for a member of the
    // winning team.
    if (rodzajFlagi == 0) podniesWygrane();
    startRoutine("wrocDoMenu");
    return;
  }
  if (b == SCORE && !koniec) {
    pokazWynik("BLUE TEAM HAS WON THE MATCH", kNiebieski);
    if (rodzajFlagi == 1) podniesWygrane();
    startRoutine("wrocDoMenu");
    return;
  }
  if (koniec) {
    // The game's own controls go first, so that only the result remains on the display.
    ustawAktywne(UIGry.get(), false);
    if (r > b) {
      pokazWynik("RED TEAM HAS WON THE MATCH", kCzerwony);
      if (rodzajFlagi == 0) podniesWygrane();
    } else if (b > r) {
      pokazWynik("BLUE TEAM HAS WON THE MATCH", kNiebieski);
      if (rodzajFlagi == 1) podniesWygrane();
    } else {
      bezZwyciezcy();
    }
    if (GameObject* t = timeout.get(); t && canvas)
      t->transform().setParent(&canvas->transform(), false);
    ustawAktywne(timeout.get(), true);
    startRoutine("wrocDoMenu");
    return;
  }
  // The default of -1 matches neither team, so a change made before the first point shows no text.
  const int kto = siec::liczba(wynik, siec::kDlaKogoPkt, -1);
  if (kto == 0) punktNotka("", "RED", kCzerwony);
  if (kto == 1) punktNotka("", "BLUE", kNiebieski);
  stopRoutine("wylaczInfo");
  startRoutine("wylaczInfo");
}

Routine mainCharacterCtrlMulti::wylaczInfo() {
  for (float zostalo = kCzasNotki; zostalo > 0;) {
    co_await nextFrame();
    // Adds up frame times: at 0.02 per frame the notice lasts about 200 frames. A restarted
    // routine begins from the full time.
    zostalo -= world().clock().frameDelta;
  }
  if (GameObject* p = plusOne.get()) {
    p->setActive(false);
    if (Label* l = etykietaDziecka(p, 1)) l->text.clear();
    if (Label* l = etykietaDziecka(p, 2)) l->text.clear();
  }
}

Routine mainCharacterCtrlMulti::wrocDoMenu() {
  co_await seconds(kCzasDoMenu);
  wyjdzZPokoju();
}

void mainCharacterCtrlMulti::opuscMecz() {
  if (!mojaPostac()) return;
  upuscFlagi();
  wyjdzZPokoju();
}

void mainCharacterCtrlMulti::wyjdzZPokoju() {
  room::RoomClient& klient = siecSwiata(*this).client();
  klient.leaveRoom();
  klient.disconnect();
  world().loadScene("stats");
}

KOSTKA_REGISTER(mainCharacterCtrlMulti) {
  t.field("_rBody", &mainCharacterCtrlMulti::_rBody);
  t.field("_speedMovement", &mainCharacterCtrlMulti::_speedMovement);
  t.field("mainCamera", &mainCharacterCtrlMulti::mainCamera);
  t.field("rotateSpeed", &mainCharacterCtrlMulti::rotateSpeed);
  t.field("skok", &mainCharacterCtrlMulti::skok);
  t.field("jetpackBool", &mainCharacterCtrlMulti::jetpackBool);
  t.field("cameraDie", &mainCharacterCtrlMulti::cameraDie);
  t.field("UIGry", &mainCharacterCtrlMulti::UIGry);
  t.field("yPos", &mainCharacterCtrlMulti::yPos);
  t.field("wartoscPodskoku", &mainCharacterCtrlMulti::wartoscPodskoku);
  t.field("koniecSkoku", &mainCharacterCtrlMulti::koniecSkoku);
  t.field("carCtrl", &mainCharacterCtrlMulti::carCtrl);
  t.field("carIn", &mainCharacterCtrlMulti::carIn);
  t.field("canvas", &mainCharacterCtrlMulti::canvas);
  t.field("cam", &mainCharacterCtrlMulti::cam);
  t.field("mojAnimator", &mainCharacterCtrlMulti::mojAnimator);
  t.field("tabelaItemow2", &mainCharacterCtrlMulti::tabelaItemow2);
  t.field("tabelaItemow", &mainCharacterCtrlMulti::tabelaItemow);
  t.field("tabelaItemowDolna", &mainCharacterCtrlMulti::tabelaItemowDolna);
  t.field("mojaTex", &mainCharacterCtrlMulti::mojaTex);
  t.field("ren", &mainCharacterCtrlMulti::ren);
  t.field("pv", &mainCharacterCtrlMulti::pv);
  t.field("pc", &mainCharacterCtrlMulti::pc);
  t.field("nazwaAnim", &mainCharacterCtrlMulti::nazwaAnim);
  t.field("gameCtrl", &mainCharacterCtrlMulti::gameCtrl);
  t.field("wszystkieBronie", &mainCharacterCtrlMulti::wszystkieBronie);
  t.field("ps", &mainCharacterCtrlMulti::ps);
  t.field("hpWartosc", &mainCharacterCtrlMulti::hpWartosc);
  t.field("hp", &mainCharacterCtrlMulti::hp);
  t.field("bc", &mainCharacterCtrlMulti::bc);
  t.field("nickname", &mainCharacterCtrlMulti::nickname);
  t.field("nicknameTxt", &mainCharacterCtrlMulti::nicknameTxt);
  t.field("nicknameStr", &mainCharacterCtrlMulti::nicknameStr);
  t.field("pasekEnergii", &mainCharacterCtrlMulti::pasekEnergii);
  t.field("pasekEnergiiParent", &mainCharacterCtrlMulti::pasekEnergiiParent);
  t.field("prawaReka", &mainCharacterCtrlMulti::prawaReka);
  t.field("rodzajFlagi", &mainCharacterCtrlMulti::rodzajFlagi);
  t.field("flagaAktywna", &mainCharacterCtrlMulti::flagaAktywna);
  t.field("plusOne", &mainCharacterCtrlMulti::plusOne);
  t.field("timeout", &mainCharacterCtrlMulti::timeout);
  t.field("SCORE", &mainCharacterCtrlMulti::SCORE);
  t.field("TIME", &mainCharacterCtrlMulti::TIME);
  t.field("odliczanyCzas", &mainCharacterCtrlMulti::odliczanyCzas);
  t.field("wyniki", &mainCharacterCtrlMulti::wyniki);
  t.field("wynikiInt", &mainCharacterCtrlMulti::wynikiInt);
  t.field("strzelanieZrobota", &mainCharacterCtrlMulti::strzelanieZrobota);
  t.field("strzelanieZczolgu", &mainCharacterCtrlMulti::strzelanieZczolgu);
  t.field("robotObjsToDisable", &mainCharacterCtrlMulti::robotObjsToDisable);
  t.field("celownik", &mainCharacterCtrlMulti::celownik);
  t.field("joystick", &mainCharacterCtrlMulti::joystick);
  t.field("touchpad", &mainCharacterCtrlMulti::touchpad);
  t.field("airplaneCtrls", &mainCharacterCtrlMulti::airplaneCtrls);
  t.field("wylacz", &mainCharacterCtrlMulti::wylacz);
  t.field("timer", &mainCharacterCtrlMulti::timer);
  t.field("ochrona", &mainCharacterCtrlMulti::ochrona);
  t.method("graczDostalOdInnegoGracza", &mainCharacterCtrlMulti::graczDostalOdInnegoGracza);
  t.method("graczDostalOdBota", &mainCharacterCtrlMulti::graczDostalOdBota);
  t.method("dostalZGranata", &mainCharacterCtrlMulti::dostalZGranata);
  t.method("zniszczColl", &mainCharacterCtrlMulti::zniszczColl);
  t.method("zniszczCollBot", &mainCharacterCtrlMulti::zniszczCollBot);
  t.method("aktualnijStats", &mainCharacterCtrlMulti::aktualnijStats);
  t.method("restartLevel", &mainCharacterCtrlMulti::restartLevel);
  t.method("wrocDoMenu", &mainCharacterCtrlMulti::wrocDoMenu);
  t.method("wylaczInfo", &mainCharacterCtrlMulti::wylaczInfo);
  t.method("podskok", &mainCharacterCtrlMulti::podskok);
  t.method("jetpack", &mainCharacterCtrlMulti::jetpack);
  t.method("lecDoGory", &mainCharacterCtrlMulti::lecDoGory);
  t.method("odswiezCzas", &mainCharacterCtrlMulti::odswiezCzas);
  t.method("pokazFlage", &mainCharacterCtrlMulti::pokazFlage);
}

}  // namespace kostka::game
