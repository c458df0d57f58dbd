#include "game/building/zapisSwiata.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "engine/log.h"
#include "engine/profile_store.h"

namespace kostka::game::zapisSwiata {

namespace {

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

constexpr std::string_view kPrefiksNazwy = "szescianNr";

std::string klucz(std::string_view prefiks, int i) {
  std::string k(prefiks);
  k += std::to_string(i);
  return k;
}

// The index of a name key ("szescianNr" and a decimal without leading zeros), or -1.
int indeksNazwy(std::string_view k) {
  if (!k.starts_with(kPrefiksNazwy)) return -1;
  std::string_view cyfry = k.substr(kPrefiksNazwy.size());
  if (cyfry.empty() || (cyfry.size() > 1 && cyfry[0] == '0')) return -1;
  int i = -1;
  auto [end, ec] = std::from_chars(cyfry.data(), cyfry.data() + cyfry.size(), i);
  if (ec != std::errc() || end != cyfry.data() + cyfry.size() || i < 0) return -1;
  return i;
}

// A stored float; ints written by hand count as their value. Missing: 0, noted in `brak`.
float liczba(const ProfileStore& p, const std::string& k, std::string& brak) {
  const ProfileStore::Stored* v = p.find(k);
  if (v)
    if (auto f = std::get_if<float>(v)) return *f;
  if (v)
    if (auto n = std::get_if<int>(v)) return float(*n);
  brak += brak.empty() ? k : ", " + k;
  return 0;
}

}  // namespace

std::string kluczNazwy(int i) {
  return klucz(kPrefiksNazwy, i);
}
std::string kluczX(int i) {
  return klucz("x_szescianNr", i);
}
std::string kluczY(int i) {
  return klucz("y_szescianNr", i);
}
std::string kluczObrotu(int i) {
  return klucz("yObrot_szescianNr", i);
}
std::string kluczZ(int i) {
  return klucz("z_szescianNr", i);
}

std::span<const std::string_view> nazwy() {
  return kNazwy;
}

bool znanaNazwa(std::string_view nazwa) {
  return std::find(kNazwy.begin(), kNazwy.end(), nazwa) != kNazwy.end();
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
    p.setInt(std::string(kLiczba), int(rekordy.size()));
    p.flush();
  });
}

std::optional<Rekord> rekord(const ProfileStore& p, int i) {
  const ProfileStore::Stored* v = p.find(kluczNazwy(i));
  const std::string* nazwa = v ? std::get_if<std::string>(v) : nullptr;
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
  r.pozycja = {liczba(p, kluczX(i), brak), liczba(p, kluczY(i), brak), liczba(p, kluczZ(i), brak)};
  r.yObrot = liczba(p, kluczObrotu(i), brak);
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
  r.yObrot = std::fmod(r.yObrot, 360.0f);
  if (!brak.empty()) log::warning("saved world: record {} lacks {}; read as 0", i, brak);
  return r;
}

std::vector<Rekord> wczytaj(const ProfileStore& p) {
  std::vector<Rekord> out;
  const int n = p.getInt(std::string(kLiczba));
  if (n <= 0) return out;
  // Only the indices that have a record are visited: a huge count costs nothing.
  std::vector<int> obecne;
  for (const std::string& k : p.keys())
    if (int i = indeksNazwy(k); i >= 0 && i < n) obecne.push_back(i);
  std::sort(obecne.begin(), obecne.end());
  out.reserve(obecne.size());
  int nastepny = 0;
  for (int i : obecne) {
    if (i > nastepny) log::warning("saved world: records {} to {} are missing", nastepny, i - 1);
    nastepny = i + 1;
    if (auto r = rekord(p, i)) out.push_back(std::move(*r));
  }
  if (nastepny < n)
    log::warning("saved world: the count is {} but the records end at {}; the rest is skipped", n,
                 nastepny);
  return out;
}

}  // namespace kostka::game::zapisSwiata
