"""The 60 inventory items: name (in the saved-world table's order) and the colour of their
simple box stand-in. Shared by the template generator."""

# name, colour (#rrggbb)
ITEMS = [
    ("c_trawa_klocek", "#4caf50"),
    ("c_liscie_klocek", "#2e7d32"),
    ("c_lod_klocek", "#b3e5fc"),
    ("c_piasek_klocek", "#e6d690"),
    ("c_kamien_klocek", "#8d8d8d"),
    ("c_ziemia_klocek", "#795548"),
    ("c_podloga1", "#a1887f"),
    ("c_okno1_obrot", "#90caf9"),
    ("c_drzwi1_obrot", "#8d6e63"),
    ("c_fotel_a_obrot", "#c62828"),
    ("c_fotel_b_obrot", "#ad1457"),
    ("c_fotel_c_obrot", "#6a1b9a"),
    ("c_fotel_d_obrot_x2", "#4527a0"),
    ("c_fotel_obrot", "#d84315"),
    ("c_kominek_obrot_x2", "#5d4037"),
    ("c_komputer_obrot", "#37474f"),
    ("c_krzeslo_obrot", "#a1887f"),
    ("c_kuchnia_obrot", "#eeeeee"),
    ("c_lampa_obrot", "#fff176"),
    ("c_lodowka_obrot", "#f5f5f5"),
    ("c_lozko_b_obrot_x2", "#1565c0"),
    ("c_lozko_obrot_x2", "#0277bd"),
    ("c_ozdoba_obrot", "#ffb300"),
    ("c_pralka_obrot", "#e0e0e0"),
    ("c_radio_obrot", "#424242"),
    ("c_regal_obrot_x2", "#6d4c41"),
    ("c_sofa_b_obrot_x2", "#00695c"),
    ("c_sofa_c_obrot_x2", "#558b2f"),
    ("c_sofa_obrot_x2", "#2e7d32"),
    ("c_stolik_a_obrot_x2", "#8d6e63"),
    ("c_stolik_b_obrot_x2", "#a1887f"),
    ("c_stolik_obrot", "#bcaaa4"),
    ("c_szafka_a_obrot", "#795548"),
    ("c_szafka_b_obrot", "#6d4c41"),
    ("c_szafka_c_obrot", "#5d4037"),
    ("c_szafka_d_obrot", "#4e342e"),
    ("c_taboret_a_obrot", "#a1887f"),
    ("c_taboret_b_obrot", "#8d6e63"),
    ("c_telewizor_obrot", "#212121"),
    ("c_biurko_obrot_x2", "#6d4c41"),
    ("c_drzwi_duze_biale_obrot_x4", "#fafafa"),
    ("c_drzwi_duze_bialo_brazowe_obrot_x3", "#d7ccc8"),
    ("c_okno_wysokie_obrot", "#81d4fa"),
    ("c_cegla_klocek", "#b5533c"),
    ("c_cegla_jasna_klocek", "#d9886f"),
    ("c_drewno_klocek", "#a0703c"),
    ("c_drewno_kolko_klocek", "#b8864b"),
    ("c_drewno_pasek_klocek", "#8f6234"),
    ("c_kolor_czarny_z_dodatkiem_klocek", "#202020"),
    ("c_kolor_czerwony_klocek", "#e53935"),
    ("c_kolor_fioletowy_klocek", "#8e24aa"),
    ("c_kolor_niebieski_klocek", "#1e88e5"),
    ("c_kolor_zolty_klocek", "#fdd835"),
    ("c_komin_cegla_klocek", "#9e4632"),
    ("c_podloga_biala_klocek", "#f0f0f0"),
    ("c_podloga_kwadrat_klocek", "#bdbdbd"),
    ("c_podloga_pasek_klocek", "#c8b59a"),
    ("c_podloga_szachownica_pasek_klocek", "#757575"),
    ("c_skrzynia_klocek", "#9c6b30"),
    ("c_ziemia_pokryta_sniegiem_klocek", "#eef4f8"),
]

CELL = 2.5

# Objects whose colliders sit on children of the root, though their names carry no size.
TALL_COMPOSITES = {"c_drzwi1_obrot", "c_lodowka_obrot", "c_okno_wysokie_obrot"}


def cells(name):
    """Centres of the cells an item covers, relative to its root, in cell units.

    "x2" is two cells along x; "x3" a one-wide door three cells high; "x4" two wide and two
    high; the tall composites one wide and two high; everything else one cell.
    """
    if "x2" in name:
        return [(-0.5, 0, 0), (0.5, 0, 0)]
    if "x3" in name:
        return [(0, 0, 0), (0, 1, 0), (0, 2, 0)]
    if "x4" in name:
        return [(-0.5, 0, 0), (0.5, 0, 0), (-0.5, 1, 0), (0.5, 1, 0)]
    if name in TALL_COMPOSITES:
        return [(0, 0, 0), (0, 1, 0)]
    return [(0, 0, 0)]


def is_composite(name):
    return len(cells(name)) > 1
