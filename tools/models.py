"""Models of the 60 building pieces: each a list of boxes, plus the 16 x 16 pixel textures of the
plain cubes. Shared by the template, texture and icon generators.

A box is (x0, y0, z0, x1, y1, z1, colour) or the same with a texture name after the colour, in
units from the piece's root; the root stands at the centre of its first cell (the middle of
the two cells of a piece two cells wide), a cell is 2.5 units and its floor is at y = -1.25.
Fronts face -z, towards the player who places them.
"""

H = 1.25  # half a cell
F = -H  # the floor of the first cell


def box(x0, y0, z0, x1, y1, z1, colour, texture=None):
    return (x0, y0, z0, x1, y1, z1, colour) + ((texture,) if texture else ())


def legs(x0, x1, z0, z1, height, colour, t=0.16):
    return [box(x, F, z, x + t, F + height, z + t, colour)
            for x in (x0, x1 - t) for z in (z0, z1 - t)]


def chair(seat, frame, back=True, arms=False, wide=False):
    w = 2.2 if wide else 1.0
    out = legs(-w / 2, w / 2, -0.5, 0.5, 0.9, frame)
    out.append(box(-w / 2, F + 0.9, -0.55, w / 2, F + 1.1, 0.55, seat))
    if back:
        out.append(box(-w / 2, F + 1.1, 0.35, w / 2, F + 2.3, 0.55, seat))
    if arms:
        out += [box(x, F + 1.1, -0.55, x + 0.18, F + 1.6, 0.55, frame)
                for x in (-w / 2, w / 2 - 0.18)]
    return out


def armchair(cloth, dark, width=2.2, depth=2.0):
    w, d = width / 2, depth / 2
    return [
        box(-w, F, -d, w, F + 0.9, d, dark),
        box(-w + 0.3, F + 0.9, -d, w - 0.3, F + 1.2, d - 0.4, cloth),
        box(-w, F + 0.9, d - 0.45, w, F + 2.2, d, cloth),
        box(-w, F + 0.9, -d, -w + 0.35, F + 1.6, d, cloth),
        box(w - 0.35, F + 0.9, -d, w, F + 1.6, d, cloth),
    ]


def cabinet(body, front, handle, height=2.2, doors=2, drawers=0, width=2.2):
    w = width / 2
    out = [box(-w, F, -0.9, w, F + height, 1.0, body)]
    if drawers:
        step = height / drawers
        for i in range(drawers):
            y = F + i * step
            out.append(box(-w + 0.1, y + 0.08, -0.98, w - 0.1, y + step - 0.08, -0.9, front))
            out.append(box(-0.25, y + step / 2 - 0.05, -1.06, 0.25, y + step / 2 + 0.05,
                           -0.98, handle))
    else:
        dw = (width - 0.2) / doors
        for i in range(doors):
            x = -w + 0.1 + i * dw
            out.append(box(x + 0.04, F + 0.1, -0.98, x + dw - 0.04, F + height - 0.1, -0.9, front))
            hx = x + dw - 0.25 if i % 2 == 0 else x + 0.15
            out.append(box(hx, F + height / 2 - 0.25, -1.06, hx + 0.1, F + height / 2 + 0.25,
                           -0.98, handle))
    return out


def table(top, leg, width, depth, height=1.4):
    w, d = width / 2, depth / 2
    return legs(-w + 0.1, w - 0.1, -d + 0.1, d - 0.1, height - 0.15, leg, 0.18) + [
        box(-w, F + height - 0.15, -d, w, F + height, d, top)]


def sofa(cloth, dark):
    return armchair(cloth, dark, width=4.6, depth=2.0) + [
        box(-0.05, F + 1.2, -0.9, 0.05, F + 1.25, 0.5, dark)]


def bed(sheet, frame, pillow):
    return [
        box(-2.4, F, -1.1, 2.4, F + 0.7, 1.1, frame),
        box(-2.3, F + 0.7, -1.05, 2.3, F + 1.05, 1.05, sheet),
        box(1.6, F + 1.05, -0.8, 2.2, F + 1.3, 0.8, pillow),
        box(2.25, F, -1.15, 2.45, F + 1.9, 1.15, frame),
    ]


def door(wood, frame, knob, width=2.3, height=4.8, x=0.0):
    w = width / 2
    return [
        box(x - w, F, -0.2, x - w + 0.15, F + height, 0.2, frame),
        box(x + w - 0.15, F, -0.2, x + w, F + height, 0.2, frame),
        box(x - w, F + height - 0.15, -0.2, x + w, F + height, 0.2, frame),
        box(x - w + 0.15, F, -0.1, x + w - 0.15, F + height - 0.15, 0.1, wood),
        box(x + w - 0.55, F + height * 0.45, -0.22, x + w - 0.35, F + height * 0.45 + 0.2, 0.22,
            knob),
    ]


def window(glass, frame, width=2.5, bottom=0.4, top=2.3):
    w = width / 2
    return [
        box(-w, F + bottom, -0.15, w, F + bottom + 0.15, 0.15, frame),
        box(-w, F + top - 0.15, -0.15, w, F + top, 0.15, frame),
        box(-w, F + bottom, -0.15, -w + 0.15, F + top, 0.15, frame),
        box(w - 0.15, F + bottom, -0.15, w, F + top, 0.15, frame),
        box(-0.06, F + bottom, -0.12, 0.06, F + top, 0.12, frame),
        box(-w + 0.15, F + bottom + 0.15, -0.04, w - 0.15, F + top - 0.15, 0.04, glass),
    ]


WOOD, DARK_WOOD, LIGHT_WOOD = "#9c6b3c", "#5d4037", "#c9a27a"
METAL, BLACK, WHITE = "#9ea7ad", "#262626", "#f2f2f2"
GLASS = "#a8d8f0c0"

FURNITURE = {
    "c_podloga1": [box(-H, F, -H, H, F + 0.3, H, "#b08d6e")] + [
        box(-H + 0.05 + i * 0.625, F + 0.3, -H + 0.05, -H + 0.6 + i * 0.625, F + 0.32, H - 0.05,
            "#c29e7e") for i in range(4)],
    "c_okno1_obrot": window(GLASS, WHITE),
    "c_drzwi1_obrot": door(WOOD, DARK_WOOD, "#d4af37"),
    "c_fotel_a_obrot": armchair("#c62828", "#7f1d1d"),
    "c_fotel_b_obrot": armchair("#ad1457", "#5c0b30", width=2.0),
    "c_fotel_c_obrot": armchair("#6a1b9a", "#3a0f55", depth=1.8),
    "c_fotel_d_obrot_x2": armchair("#4527a0", "#24145a", width=4.4),
    "c_fotel_obrot": chair("#d84315", DARK_WOOD, arms=True),
    "c_kominek_obrot_x2": [
        box(-2.4, F, -0.6, 2.4, F + 2.6, 1.2, "#9e4632", "cegla_ciemna"),
        box(-1.0, F + 0.2, -0.65, 1.0, F + 1.6, 0.6, "#1b1b1b"),
        box(-0.7, F + 0.2, -0.5, 0.7, F + 0.8, 0.2, "#ff8f00"),
        box(-2.6, F + 2.6, -0.8, 2.6, F + 2.85, 1.3, "#6d4c41"),
    ],
    "c_komputer_obrot": table(LIGHT_WOOD, DARK_WOOD, 2.3, 1.6) + [
        box(-0.7, F + 1.45, 0.1, 0.7, F + 2.45, 0.2, BLACK),
        box(-0.6, F + 1.55, 0.08, 0.6, F + 2.35, 0.1, "#1e88e5"),
        box(-0.1, F + 1.4, 0.2, 0.1, F + 1.6, 0.4, BLACK),
        box(-0.6, F + 1.4, -0.6, 0.6, F + 1.45, -0.2, "#424242"),
    ],
    "c_krzeslo_obrot": chair(LIGHT_WOOD, DARK_WOOD),
    "c_kuchnia_obrot": [
        box(-1.1, F, -0.9, 1.1, F + 1.7, 1.0, WHITE),
        box(-1.15, F + 1.7, -1.0, 1.15, F + 1.8, 1.05, "#3a3a3a"),
        box(-0.9, F + 0.2, -0.97, 0.9, F + 1.2, -0.9, "#303030"),
        box(-0.8, F + 1.3, -1.0, 0.8, F + 1.4, -0.9, METAL),
    ] + [box(x - 0.3, F + 1.8, z - 0.3, x + 0.3, F + 1.83, z + 0.3, "#111111")
         for x in (-0.5, 0.5) for z in (-0.4, 0.5)],
    "c_lampa_obrot": [
        box(-0.5, F, -0.5, 0.5, F + 0.15, 0.5, BLACK),
        box(-0.08, F + 0.15, -0.08, 0.08, F + 2.0, 0.08, METAL),
        box(-0.6, F + 1.9, -0.6, 0.6, F + 2.5, 0.6, "#fff176"),
    ],
    "c_lozko_b_obrot_x2": bed("#1565c0", DARK_WOOD, WHITE),
    "c_lozko_obrot_x2": bed("#e0e0e0", WOOD, "#90caf9"),
    "c_ozdoba_obrot": [
        box(-0.45, F, -0.45, 0.45, F + 0.9, 0.45, "#ffb300"),
        box(-0.25, F + 0.9, -0.25, 0.25, F + 1.2, 0.25, "#ffa000"),
        box(-0.6, F + 1.2, -0.6, 0.6, F + 1.9, 0.6, "#43a047"),
        box(-0.35, F + 1.9, -0.35, 0.35, F + 2.3, 0.35, "#66bb6a"),
    ],
    "c_pralka_obrot": [
        box(-1.0, F, -0.9, 1.0, F + 2.1, 1.0, "#e8e8e8"),
        box(-0.6, F + 0.5, -0.97, 0.6, F + 1.5, -0.9, "#90a4ae"),
        box(-0.45, F + 0.65, -1.0, 0.45, F + 1.35, -0.95, "#4fc3f7"),
        box(-0.9, F + 1.8, -0.97, -0.3, F + 2.0, -0.9, "#607d8b"),
    ],
    "c_radio_obrot": [
        box(-0.9, F, -0.4, 0.9, F + 0.9, 0.4, "#424242"),
        box(-0.8, F + 0.15, -0.45, -0.1, F + 0.75, -0.4, "#9e9e9e"),
        box(0.2, F + 0.5, -0.45, 0.7, F + 0.7, -0.4, "#ffca28"),
        box(0.6, F + 0.9, -0.05, 0.65, F + 1.8, 0.05, METAL),
    ],
    "c_regal_obrot_x2": [
        box(-2.4, F, 0.3, 2.4, F + 3.6, 1.1, DARK_WOOD)] + [
        box(-2.3, F + 0.1 + i * 0.85, -0.2, 2.3, F + 0.22 + i * 0.85, 1.1, WOOD)
        for i in range(5)] + [
        box(x, F + 0.22 + s * 0.85, 0.0, x + 0.25, F + 0.85 + s * 0.85, 0.9, c)
        for s, row in enumerate([("#c62828", "#1565c0", "#2e7d32"), ("#f9a825", "#6a1b9a"),
                                 ("#00838f", "#ef6c00", "#5d4037")])
        for x, c in zip((-2.0, -0.3, 1.2), row)],
    "c_sofa_b_obrot_x2": sofa("#00695c", "#003d33"),
    "c_sofa_c_obrot_x2": sofa("#558b2f", "#2f4f17"),
    "c_sofa_obrot_x2": sofa("#8d6e63", "#4e342e"),
    "c_stolik_a_obrot_x2": table(WOOD, DARK_WOOD, 4.6, 2.0),
    "c_stolik_b_obrot_x2": table(WHITE, METAL, 4.4, 1.8, height=1.2),
    "c_stolik_obrot": table(LIGHT_WOOD, WOOD, 1.8, 1.8, height=1.0),
    "c_szafka_a_obrot": cabinet(WOOD, LIGHT_WOOD, "#d4af37"),
    "c_szafka_b_obrot": cabinet(DARK_WOOD, WOOD, METAL, drawers=3, height=1.8),
    "c_szafka_c_obrot": cabinet("#eeeeee", WHITE, BLACK, doors=1, height=2.4, width=1.4),
    "c_szafka_d_obrot": cabinet("#37474f", "#546e7a", METAL, drawers=2, height=1.2),
    "c_taboret_a_obrot": chair(WOOD, DARK_WOOD, back=False),
    "c_taboret_b_obrot": [box(-0.5, F, -0.5, 0.5, F + 0.12, 0.5, BLACK),
                          box(-0.1, F + 0.12, -0.1, 0.1, F + 1.3, 0.1, METAL),
                          box(-0.55, F + 1.3, -0.55, 0.55, F + 1.5, 0.55, "#d32f2f")],
    "c_telewizor_obrot": [
        box(-1.0, F, -0.5, 1.0, F + 0.8, 0.6, DARK_WOOD),
        box(-1.2, F + 0.8, -0.15, 1.2, F + 2.3, 0.1, BLACK),
        box(-1.1, F + 0.9, -0.18, 1.1, F + 2.2, -0.15, "#26c6da"),
    ],
    "c_biurko_obrot_x2": table(WOOD, DARK_WOOD, 4.6, 2.0) + [
        box(1.0, F, -0.9, 2.2, F + 1.25, 0.9, DARK_WOOD),
        box(1.05, F + 0.7, -0.95, 2.15, F + 1.15, -0.9, WOOD),
        box(1.05, F + 0.1, -0.95, 2.15, F + 0.6, -0.9, WOOD),
    ],
    "c_drzwi_duze_biale_obrot_x4": door(WHITE, "#bdbdbd", "#ffd54f", width=2.4, height=4.9,
                                        x=-1.25)
    + door(WHITE, "#bdbdbd", "#ffd54f", width=2.4, height=4.9, x=1.25)[3:],
    "c_drzwi_duze_bialo_brazowe_obrot_x3": door("#f5f5f5", "#795548", "#ffd54f", width=2.4,
                                                height=7.4) + [
        box(-0.9, F + 4.5, -0.12, 0.9, F + 6.8, 0.12, "#8d6e63")],
    "c_okno_wysokie_obrot": window(GLASS, "#795548", bottom=0.2, top=4.8),
    "c_lodowka_obrot": [
        box(-1.1, F, -0.9, 1.1, F + 4.8, 1.0, "#f5f5f5"),
        box(-1.12, F + 3.1, -0.95, 1.12, F + 3.16, 1.0, "#bdbdbd"),
        box(0.7, F + 3.5, -1.05, 0.85, F + 4.3, -0.95, METAL),
        box(0.7, F + 1.6, -1.05, 0.85, F + 2.8, -0.95, METAL),
    ],
}

# Blocks: one full cube with its own picture.
BLOCKS = {
    "c_trawa_klocek": "trawa", "c_liscie_klocek": "liscie", "c_lod_klocek": "lod",
    "c_piasek_klocek": "piasek", "c_kamien_klocek": "kamien", "c_ziemia_klocek": "ziemia",
    "c_cegla_klocek": "cegla", "c_cegla_jasna_klocek": "cegla_jasna",
    "c_drewno_klocek": "drewno", "c_drewno_kolko_klocek": "drewno_kolko",
    "c_drewno_pasek_klocek": "drewno_pasek",
    "c_kolor_czarny_z_dodatkiem_klocek": "czarny_z_dodatkiem",
    "c_kolor_czerwony_klocek": "czerwony", "c_kolor_fioletowy_klocek": "fioletowy",
    "c_kolor_niebieski_klocek": "niebieski", "c_kolor_zolty_klocek": "zolty",
    "c_komin_cegla_klocek": "cegla_ciemna", "c_podloga_biala_klocek": "podloga_biala",
    "c_podloga_kwadrat_klocek": "podloga_kwadrat", "c_podloga_pasek_klocek": "podloga_pasek",
    "c_podloga_szachownica_pasek_klocek": "szachownica", "c_skrzynia_klocek": "skrzynia",
    "c_ziemia_pokryta_sniegiem_klocek": "snieg",
}


def model(name):
    if name in BLOCKS:
        return [box(-H, -H, -H, H, H, H, "#ffffff", BLOCKS[name])]
    return FURNITURE[name]


# ---------------------------------------------------------------- textures

def _noise(x, y, seed):
    n = (x * 374761393 + y * 668265263 + seed * 982451653) & 0xFFFFFFFF
    n = ((n ^ (n >> 13)) * 1274126177) & 0xFFFFFFFF
    return ((n ^ (n >> 16)) & 0xFFFF) / 65535.0


def _mix(a, b, t):
    return tuple(int(a[i] + (b[i] - a[i]) * t) for i in range(3))


def _rgb(h):
    return tuple(int(h[i:i + 2], 16) for i in (1, 3, 5))


def _speckle(base, other, seed, amount):
    b, o = _rgb(base), _rgb(other)
    return lambda x, y: _mix(b, o, amount * _noise(x, y, seed))


def _bricks(brick, mortar, seed):
    b, m = _rgb(brick), _rgb(mortar)

    def px(x, y):
        row = y // 4
        shift = 4 if row % 2 else 0
        if y % 4 == 3 or (x + shift) % 8 == 7:
            return m
        return _mix(b, (0, 0, 0), 0.18 * _noise(x // 2, y // 2, seed))
    return px


def _planks(light, dark, seed, vertical=False):
    a, d = _rgb(light), _rgb(dark)

    def px(x, y):
        if vertical:
            x, y = y, x
        if y % 4 == 3:
            return d
        return _mix(a, d, 0.25 * _noise(x // 3, y // 4, seed) + 0.1 * (x % 5 == 0))
    return px


def _rings(light, dark):
    a, d = _rgb(light), _rgb(dark)

    def px(x, y):
        r = ((x - 7.5) ** 2 + (y - 7.5) ** 2) ** 0.5
        if r > 7.2:
            return _mix(d, (0, 0, 0), 0.3)
        return d if int(r) % 3 == 0 else a
    return px


def _plain(colour):
    c = _rgb(colour)

    def px(x, y):
        edge = x in (0, 15) or y in (0, 15)
        return _mix(c, (0, 0, 0), 0.25) if edge else _mix(c, (255, 255, 255),
                                                          0.08 * _noise(x, y, 3))
    return px


def _tiles(light, line, size):
    a, l = _rgb(light), _rgb(line)
    return lambda x, y: l if x % size == 0 or y % size == 0 else a


def _checker(a, b):
    ca, cb = _rgb(a), _rgb(b)
    return lambda x, y: ca if (x // 4 + y // 4) % 2 else cb


def _crate(wood, dark):
    w, d = _rgb(wood), _rgb(dark)

    def px(x, y):
        if x in (0, 1, 14, 15) or y in (0, 1, 14, 15) or abs(x - y) <= 1 or abs(x + y - 15) <= 1:
            return d
        return _mix(w, d, 0.2 * (y % 4 == 0))
    return px


def _snow(dirt, snow):
    d, s = _rgb(dirt), _rgb(snow)

    def px(x, y):
        edge = 5 + int(2 * _noise(x, 0, 9))
        if y < edge:
            return _mix(s, (200, 215, 230), 0.3 * _noise(x, y, 4))
        return _mix(d, (0, 0, 0), 0.3 * _noise(x, y, 5))
    return px


def _leaves(green, dark):
    g, d = _rgb(green), _rgb(dark)
    return lambda x, y: d if _noise(x, y, 11) > 0.7 else _mix(g, d, 0.5 * _noise(x, y, 12))


def _ice(light, streak):
    a, s = _rgb(light), _rgb(streak)
    return lambda x, y: s if (x + 2 * y) % 11 == 0 or (x == 3 and y < 6) else _mix(
        a, (255, 255, 255), 0.3 * _noise(x, y, 8))


def _black_flecks():
    colours = [(229, 57, 53), (253, 216, 53), (30, 136, 229), (67, 160, 71)]

    def px(x, y):
        n = _noise(x, y, 21)
        return colours[int(n * 97) % 4] if n > 0.86 else (28, 28, 30)
    return px


TEXTURES = {
    "trawa": _speckle("#4caf50", "#2e6b30", 1, 0.8),
    "liscie": _leaves("#3f9142", "#1b4d1e"),
    "lod": _ice("#b3e5fc", "#e1f5fe"),
    "piasek": _speckle("#e6d690", "#b9a25c", 2, 0.7),
    "kamien": _speckle("#9e9e9e", "#5f5f5f", 3, 0.9),
    "ziemia": _speckle("#8d6040", "#4e3422", 4, 0.9),
    "cegla": _bricks("#b5533c", "#d9cfc4", 5),
    "cegla_jasna": _bricks("#e0a080", "#f2ece4", 6),
    "cegla_ciemna": _bricks("#7b3326", "#3a3a3a", 7),
    "drewno": _planks("#b58150", "#6f4a28", 8),
    "drewno_kolko": _rings("#d6b07a", "#8a5a2c"),
    "drewno_pasek": _planks("#a66e3a", "#4e3017", 9, vertical=True),
    "czarny_z_dodatkiem": _black_flecks(),
    "czerwony": _plain("#e53935"),
    "fioletowy": _plain("#8e24aa"),
    "niebieski": _plain("#1e88e5"),
    "zolty": _plain("#fdd835"),
    "podloga_biala": _tiles("#f4f4f4", "#c8c8c8", 8),
    "podloga_kwadrat": _tiles("#a9a9a9", "#6a6a6a", 4),
    "podloga_pasek": _planks("#d2bb98", "#9c8466", 10),
    "szachownica": _checker("#f0f0f0", "#303030"),
    "skrzynia": _crate("#b07d3a", "#6b4419"),
    "snieg": _snow("#7a5232", "#f4f8fb"),
}


def texture_pixels(name):
    """16 x 16 rows of (r, g, b), top row first."""
    px = TEXTURES[name]
    return [[px(x, y) for x in range(16)] for y in range(16)]
