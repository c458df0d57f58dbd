#pragma once
// A spawner: creates enemies around itself on a repeating timetable (creation phases and
// pauses), within a cap of its own and a cap per kind kept in the game state.
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/game_object.h"
#include "engine/value.h"

namespace kostka::game {

namespace globalData {
class dane;
}

enum class rodzajJednostki {
  MCSkins1,
  MCSkins2,
  MCSkins3,
  MCSkins4,
  MCSkins5,
  Czolgi,
  Helikoptery,
  Bombowce,
  WyrzutnieRakiet,
  Pokemon1,
  Pokemon2,
  Pokemon3,
  Pokemon4,
  Pokemon5,
};

// What a unit kind creates: a template index drawn from `od` to `doIndeksu` (both included),
// whether a person's skin is put on it, and the kind's counter and cap in the game state
// (fields of the world's dane).
struct OpisJednostki {
  int od = 0;
  int doIndeksu = 0;
  bool zeSkora = false;
  int globalData::dane::*aktualnie = nullptr;
  int globalData::dane::*maksymalnie = nullptr;
};
// nullptr for a kind outside the table.
const OpisJednostki* opisJednostki(rodzajJednostki r);

class spawnPoint : public Component {
 public:
  Ref<GameObject> gun;
  std::vector<std::string> postacieTex;  // skins of the people it creates (picture files)
  rodzajJednostki wyborJednostki = rodzajJednostki::MCSkins1;
  std::vector<TemplateRef> wszystkieJednostki;
  float coIleSekundTworzycPrzeciwnika = 5;
  float poTyluSekundachPrzestanTworzycJednostke = 10;
  float poTyluSekundachTworzDalejJednostke = 5;
  std::vector<float> odlegoscMinMax{50, 100};
  int maxIloscJednostek = 1;
  bool pokazJednostki = false;
  bool wybieramTekstureManualnie = false;
  int wyborTeksturyZTablicyPostacieTex = 0;
  int aktualnaIloscJednostek = 0;
  float odlegoscTworzonejJednostkiOdObiektu = 50;

  void started() override;

  void rozpocznijTworzenie();
  void przestanTworzyc();
  void tworzJednostke();

  // Where a unit appears: on the ground below the spawner, the drawn distance ahead of it.
  Vec3 posDoStworzenia() const;

 private:
  void dodajDoPlanszy(const OpisJednostki& opis);
};

}  // namespace kostka::game

namespace kostka {
template <>
struct EnumNames<game::rodzajJednostki> {
  // A kind past the table is a spawner that creates nothing, not a fault.
  static constexpr bool anyNumber = true;
  static std::vector<std::string> names() {
    return {"MCSkins1", "MCSkins2",    "MCSkins3", "MCSkins4",        "MCSkins5",
            "Czolgi",   "Helikoptery", "Bombowce", "WyrzutnieRakiet", "Pokemon1",
            "Pokemon2", "Pokemon3",    "Pokemon4", "Pokemon5"};
  }
};
}  // namespace kostka
