/*
 * Turns the list of placed pieces into profile keys and back, trusting nothing it reads. Writing
 * puts five keys per record and the count into one commit. Reading goes the other way in three
 * stages: a walk over the name keys finds which indices exist, one walk per number kind attaches
 * the values, and a check of each record then drops or repairs it. The count bounds which indices
 * are looked at, so leftovers of a larger earlier save are ignored.
 */
#include "game/building/zapisSwiata.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <unordered_set>

#include "engine/log.h"
#include "engine/profile_store.h"

namespace kostka::game::zapisSwiata {

namespace {

// These strings are stored in saves and also name the templates under "szesciany/". Changing or
// removing an entry makes existing records with that name be skipped on load.
constexpr std::array<std::string_view, 60> kNazwy = {
    "c_trawa_klocek",
    "c_liscie_klocek",
    "c_lod_klocek",
    "c_piasek_klocek",
    "c_kamien_klocek",
    "c_ziemia_klocek",
    "c_podloga1",
    "c_okno1_obrot",
    "c_drzwi1_obrot",
    "c_fotel_a_obrot",
    "c_fotel_b_obrot",
    "c_fotel_c_obrot",
    "c_fotel_d_obrot_x2",
    "c_fotel_obrot",
    "c_kominek_obrot_x2",
    "c_komputer_obrot",
    "c_krzeslo_obrot",
    "c_kuchnia_obrot",
    "c_lampa_obrot",
    "c_lodowka_obrot",
    "c_lozko_b_obrot_x2",
    "c_lozko_obrot_x2",
    "c_ozdoba_obrot",
    "c_pralka_obrot",
    "c_radio_obrot",
    "c_regal_obrot_x2",
    "c_sofa_b_obrot_x2",
    "c_sofa_c_obrot_x2",
    "c_sofa_obrot_x2",
    "c_stolik_a_obrot_x2",
    "c_stolik_b_obrot_x2",
    "c_stolik_obrot",
    "c_szafka_a_obrot",
    "c_szafka_b_obrot",
    "c_szafka_c_obrot",
    "c_szafka_d_obrot",
    "c_taboret_a_obrot",
    "c_taboret_b_obrot",
    "c_telewizor_obrot",
    "c_biurko_obrot_x2",
    "c_drzwi_duze_biale_obrot_x4",
    "c_drzwi_duze_bialo_brazowe_obrot_x3",
    "c_okno_wysokie_obrot",
    "c_cegla_klocek",
    "c_cegla_jasna_klocek",
    "c_drewno_klocek",
    "c_drewno_kolko_klocek",
    "c_drewno_pasek_klocek",
    "c_kolor_czarny_z_dodatkiem_klocek",
    "c_kolor_czerwony_klocek",
    "c_kolor_fioletowy_klocek",
    "c_kolor_niebieski_klocek",
    "c_kolor_zolty_klocek",
    "c_komin_cegla_klocek",
    "c_podloga_biala_klocek",
    "c_podloga_kwadrat_klocek",
    "c_podloga_pasek_klocek",
    "c_podloga_szachownica_pasek_klocek",
    "c_skrzynia_klocek",
    "c_ziemia_pokryta_sniegiem_klocek",
};

// The letter stands in front of the shared part, so a walk over keys starting with "szescianNr"
// does not pick up "x_szescianNr5" and the like.
constexpr std::string_view kPrefiksNazwy = "szescianNr";
constexpr std::string_view kPrefiksX = "x_szescianNr";
constexpr std::string_view kPrefiksY = "y_szescianNr";
constexpr std::string_view kPrefiksObrotu = "yObrot_szescianNr";
constexpr std::string_view kPrefiksZ = "z_szescianNr";

std::string klucz(std::string_view prefiks, int i) {
  std::string k(prefiks);
  k += std::to_string(i);
  return k;
}

// A record index as its keys end: a decimal without leading zeros, or -1.
int indeks(std::string_view cyfry) {
  // Ten digits are enough for the largest int and cannot overflow the 64-bit sum. Refusing leading
  // zeros keeps one key per index: "7" is accepted, "07" is not.
  if (cyfry.empty() || cyfry.size() > 10 || (cyfry.size() > 1 && cyfry[0] == '0')) return -1;
  int64_t i = 0;
  for (char c : cyfry) {
    if (c < '0' || c > '9') return -1;
    i = i * 10 + (c - '0');
  }
  // Ten digits can still exceed an int: 2147483647 passes, 2147483648 gives -1.
  return i <= std::numeric_limits<int>::max() ? int(i) : -1;
}

// The index of a key that visitPrefix gave for `prefiks`.
int indeks(const std::string& k, std::string_view prefiks) {
  return indeks(std::string_view(k).substr(prefiks.size()));
}

// A stored float; ints written by hand count as their value. Missing: 0, noted in `brak`.
float liczba(const ProfileStore::Stored* v, std::string_view prefiks, int i, std::string& brak) {
  // A value of another type, such as a string, falls through both tests and is treated as missing.
  if (v)
    if (auto f = std::get_if<float>(v)) return *f;
  if (v)
    if (auto n = std::get_if<int>(v)) return float(*n);
  if (!brak.empty()) brak += ", ";
  brak += klucz(prefiks, i);
  return 0;
}

// The values of record i as stored (any may be missing).
struct Wartosci {
  // Borrowed pointers to the store's values, not copies, so the store must stay unchanged while
  // they are in use. A null name marks an index without a record.
  const ProfileStore::Stored* nazwa = nullptr;
  const ProfileStore::Stored* x = nullptr;
  const ProfileStore::Stored* y = nullptr;
  const ProfileStore::Stored* z = nullptr;
  const ProfileStore::Stored* obrot = nullptr;
};

}  // namespace

std::string kluczNazwy(int i) {
  return klucz(kPrefiksNazwy, i);
}
std::string kluczX(int i) {
  return klucz(kPrefiksX, i);
}
std::string kluczY(int i) {
  return klucz(kPrefiksY, i);
}
std::string kluczObrotu(int i) {
  return klucz(kPrefiksObrotu, i);
}
std::string kluczZ(int i) {
  return klucz(kPrefiksZ, i);
}

std::span<const std::string_view> nazwy() {
  return kNazwy;
}

bool znanaNazwa(std::string_view nazwa) {
  // Built on the first call and kept. The views point at string literals, so they stay valid for
  // the whole run.
  static const std::unordered_set<std::string_view> znane(kNazwy.begin(), kNazwy.end());
  return znane.contains(nazwa);
}

bool zapisz(ProfileStore& p, std::span<const Rekord> rekordy) {
  return p.writeTogether([&] {
    for (size_t n = 0; n < rekordy.size(); ++n) {
      const int i = int(n);
      const Rekord& r = rekordy[n];
      p.setString(kluczNazwy(i), r.nazwa);
      p.setFloat(kluczX(i), r.pozycja.x);
      p.setFloat(kluczY(i), r.pozycja.y);
      p.setFloat(kluczObrotu(i), r.yObrot);
      p.setFloat(kluczZ(i), r.pozycja.z);
    }
    // An empty list still writes a count of 0, so a world saved empty is told apart from one never
    // saved, where the key is absent.
    p.setInt(std::string(kLiczba), int(rekordy.size()));
    p.flush();
  });
}

namespace {

std::optional<Rekord> sprawdz(int i, const Wartosci& w) {
  // A name stored as a number gives null here too, and is reported as no name.
  const std::string* nazwa = w.nazwa ? std::get_if<std::string>(w.nazwa) : nullptr;
  if (!nazwa) {
    log::warning("saved world: record {} has no piece name; skipped", i);
    return std::nullopt;
  }
  if (!znanaNazwa(*nazwa)) {
    log::warning("saved world: record {} names an unknown piece '{}'; skipped", i, *nazwa);
    return std::nullopt;
  }
  Rekord r;
  r.nazwa = *nazwa;
  std::string brak;
  r.pozycja.x = liczba(w.x, kPrefiksX, i, brak);
  r.pozycja.y = liczba(w.y, kPrefiksY, i, brak);
  r.pozycja.z = liczba(w.z, kPrefiksZ, i, brak);
  r.yObrot = liczba(w.obrot, kPrefiksObrotu, i, brak);
  // A missing coordinate has already become 0 and passes. The finite test is needed beside the
  // range test, because a NaN compares false with kNajdalej.
  for (int k = 0; k < 3; ++k)
    if (!std::isfinite(r.pozycja[k]) || std::fabs(r.pozycja[k]) > kNajdalej) {
      log::warning("saved world: record {} ('{}') stands at an impossible position; skipped", i,
                   r.nazwa);
      return std::nullopt;
    }
  if (!std::isfinite(r.yObrot)) {
    log::warning("saved world: record {} ('{}') has no usable rotation; skipped", i, r.nazwa);
    return std::nullopt;
  }
  // Keeps the sign while dropping whole turns: 725 becomes 5 and -450 becomes -90.
  r.yObrot = std::fmod(r.yObrot, 360.0f);
  // Reported only once the record is accepted, so a rejected record gives just its rejection line.
  if (!brak.empty()) log::warning("saved world: record {} lacks {}; read as 0", i, brak);
  return r;
}

}  // namespace

std::optional<Rekord> rekord(const ProfileStore& p, int i) {
  // The order must follow the fields of Wartosci, with z before the rotation, not the order in
  // which the keys are written.
  return sprawdz(i, {p.find(kluczNazwy(i)), p.find(kluczX(i)), p.find(kluczY(i)), p.find(kluczZ(i)),
                     p.find(kluczObrotu(i))});
}

namespace {

// The records present, by index: a table when the indices are dense enough (a built world's
// are 0 to N - 1), else a sorted list searched by index (a count far beyond the records).
class Obecne {
 public:
  void dodaj(int i, const ProfileStore::Stored* nazwa) { lista_.push_back({i, Wartosci{nazwa}}); }
  // Must run after the last dodaj and before znajdz, kazdy or ile. With 3 records the limit is
  // 1030: a highest index of 1000 gives a table of 1001 entries, while 5000 gives the sorted list.
  // With no records, -1 converts to the largest size_t, so the empty list is kept.
  void uloz() {
    int najwiekszy = -1;
    for (auto& e : lista_) najwiekszy = std::max(najwiekszy, e.first);
    if (size_t(najwiekszy) < 2 * lista_.size() + 1024) {
      tabela_.resize(size_t(najwiekszy + 1));
      for (auto& [i, w] : lista_) tabela_[size_t(i)] = w;
      lista_.clear();
      gesto_ = true;
      return;
    }
    std::sort(lista_.begin(), lista_.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
  }
  // Gives null for an index without a name, so stray coordinates never create a record.
  Wartosci* znajdz(int i) {
    if (gesto_) {
      if (size_t(i) >= tabela_.size() || !tabela_[size_t(i)].nazwa) return nullptr;
      return &tabela_[size_t(i)];
    }
    // The search stops at the first index not below i, which may be a later one, hence the
    // equality test.
    auto it = std::lower_bound(lista_.begin(), lista_.end(), i,
                               [](const auto& e, int j) { return e.first < j; });
    return it != lista_.end() && it->first == i ? &it->second : nullptr;
  }
  // fn(i, values) in index order.
  template <class Fn>
  void kazdy(Fn fn) {
    if (!gesto_) {
      for (auto& [i, w] : lista_) fn(i, w);
      return;
    }
    for (size_t i = 0; i < tabela_.size(); ++i)
      if (tabela_[i].nazwa) fn(int(i), tabela_[i]);
  }
  // In table form this counts the gaps too, so it is an upper bound, good for reserving space but
  // not a number of records.
  size_t ile() const { return gesto_ ? tabela_.size() : lista_.size(); }

 private:
  std::vector<std::pair<int, Wartosci>> lista_;
  std::vector<Wartosci> tabela_;
  bool gesto_ = false;
};

}  // namespace

std::vector<Rekord> wczytaj(const ProfileStore& p) {
  std::vector<Rekord> out;
  const int n = p.getInt(std::string(kLiczba));
  if (n <= 0) return out;
  // Only the indices that have a record are visited: a huge count costs nothing. Each kind of
  // key is read in one walk over its keys, not looked up record by record.
  Obecne obecne;
  p.visitPrefix(std::string(kPrefiksNazwy), [&](const std::string& k, const auto& v) {
    if (int i = indeks(k, kPrefiksNazwy); i >= 0 && i < n) obecne.dodaj(i, &v);
  });
  obecne.uloz();
  // Stores each value of one key kind in the field that `pole` selects. It needs the names
  // collected and uloz done, since it fills only records that znajdz can find.
  auto dopisz = [&](std::string_view prefiks, const ProfileStore::Stored* Wartosci::*pole) {
    p.visitPrefix(std::string(prefiks), [&](const std::string& k, const auto& v) {
      int i = indeks(k, prefiks);
      if (i < 0 || i >= n) return;
      if (Wartosci* w = obecne.znajdz(i)) w->*pole = &v;
    });
  };
  dopisz(kPrefiksX, &Wartosci::x);
  dopisz(kPrefiksY, &Wartosci::y);
  dopisz(kPrefiksZ, &Wartosci::z);
  dopisz(kPrefiksObrotu, &Wartosci::obrot);
  out.reserve(obecne.ile());
  int nastepny = 0;
  // `nastepny` is the index expected next. With records 0, 1 and 4 and a count of 6, index 4
  // reports 2 to 3 as missing, and the end check then reports that the records end at 5. It moves
  // on before the check, so a rejected record is not also called missing.
  obecne.kazdy([&](int i, const Wartosci& w) {
    if (i > nastepny) log::warning("saved world: records {} to {} are missing", nastepny, i - 1);
    nastepny = i + 1;
    if (auto r = sprawdz(i, w)) out.push_back(std::move(*r));
  });
  if (nastepny < n)
    log::warning("saved world: the count is {} but the records end at {}; the rest is skipped", n,
                 nastepny);
  return out;
}

}  // namespace kostka::game::zapisSwiata
