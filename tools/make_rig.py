#!/usr/bin/env python3
"""Generates the first-person weapon models of the campaign's player, their animation
controllers and clips, and the casing they eject:

  rig/<weapon>   one template per rig slot (pistolet, shotgun, m16, minigun, tesla, miotacz,
                 bazooka): the model as simple shapes on the "FirstPerson" layer, the weapon
                 controller, the animation controller with one state and one bool parameter
                 per controller flag, clips that move the model and call the controller's
                 event entry points, muzzle flashes, glow, ejection port and handling sounds
  rig/luska      a spent casing: a small physics body that removes itself

    python3 tools/make_rig.py [--content content]

The output is deterministic; edit the tables or this script, not the generated files.
"""
import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from format_json import fmt  # noqa: E402

LAYER = "FirstPerson"

# The controller's flags that have an animation parameter, and the states of the same names.
PARAMETERS = [
    "Idle", "Move", "Reload", "Fire", "EmptyReload", "FastMove", "ZoomIdle", "ZoomMove",
    "ZoomFire", "MeleeAttack", "Select", "PutAway", "DryFire", "AltToAndFrom", "AltFire",
    "AltZoomFire", "ReloadLoop", "EndReload", "AlternateTo", "AlternateFrom",
]

# Where two states lead to each other and both parameters are up, the one listed first wins.
PRIORITY = [
    "PutAway", "DryFire", "EmptyReload", "EndReload", "ReloadLoop", "Reload", "AlternateTo",
    "AlternateFrom", "AltToAndFrom", "MeleeAttack", "AltZoomFire", "ZoomFire", "ZoomMove",
    "ZoomIdle", "AltFire", "Fire", "FastMove", "Move", "Idle",
]

# The ways out of each state (Select leaves for Idle only when its clip is nearly over).
EDGES = {
    "Idle": ["Move", "FastMove", "Fire", "AltFire", "DryFire", "Reload", "EmptyReload",
             "ZoomIdle", "ZoomMove", "MeleeAttack", "AltToAndFrom", "AlternateTo",
             "AlternateFrom"],
    "Move": ["Idle", "FastMove", "Fire", "AltFire", "DryFire", "Reload", "EmptyReload",
             "ZoomIdle", "ZoomMove", "MeleeAttack", "AltToAndFrom"],
    "FastMove": ["Idle", "Move", "Fire", "AltFire", "ZoomMove"],
    "Fire": ["Idle", "Move", "AltFire", "EmptyReload", "DryFire", "Reload", "FastMove",
             "ZoomFire", "ZoomIdle", "ZoomMove"],
    "AltFire": ["Idle", "Move", "Fire", "EmptyReload", "DryFire", "Reload", "FastMove",
                "ZoomIdle", "ZoomMove"],
    "DryFire": ["Idle", "Move", "Fire", "Reload", "FastMove"],
    "Reload": ["Idle", "ReloadLoop", "Fire", "AltFire", "FastMove", "Move"],
    "EmptyReload": ["Idle", "Fire", "AltFire", "ReloadLoop", "Move", "FastMove"],
    "ReloadLoop": ["EndReload", "Idle", "Fire", "FastMove"],
    "EndReload": ["Idle", "Fire", "Move"],
    "ZoomIdle": ["ZoomMove", "ZoomFire", "AltZoomFire", "Idle", "Move", "Fire"],
    "ZoomMove": ["ZoomIdle", "ZoomFire", "AltZoomFire", "Move", "Idle", "FastMove"],
    "ZoomFire": ["ZoomIdle", "ZoomMove", "Move", "Idle"],
    "AltZoomFire": ["ZoomIdle", "ZoomMove", "Move", "Idle"],
    "MeleeAttack": ["Idle", "Move"],
    "AltToAndFrom": ["Idle", "Move"],
    "AlternateTo": ["Idle"],
    "AlternateFrom": ["Idle"],
}

METAL, DARK, WOOD, OLIVE, RED, BRASS = "#34383e", "#1e2023", "#7a4a26", "#4b5a32", "#8e2a1e", "#c8a040"

# Handling sounds: object under "Dzwieki", clip, volume; and the controller fields they fill.
SOUNDS = {
    "Mechanizm": ("bron_mechanizm", 0.5), "Sucho": ("bron_sucho", 0.8),
    "MagazynekWyjmij": ("bron_magazynek_wyjmij", 0.8), "MagazynekWloz": ("bron_magazynek_wloz", 0.8),
    "Zamek": ("bron_zamek", 0.8), "Wyjmij": ("bron_wyjmij", 0.7), "Chowaj": ("bron_chowaj", 0.7),
    "Przelacznik": ("bron_przelacznik", 0.8), "Naboj": ("bron_naboj", 0.8), "Cios": ("06_zamach", 0.6),
}
COMMON_SOUNDS = {
    "FireSound": "Mechanizm", "DryFireSound": "Sucho", "ReloadPart1Sound": "MagazynekWyjmij",
    "ReloadPart2Sound": "MagazynekWloz", "CockSound": "Zamek", "RetrieveSound": "Wyjmij",
    "PutawaySound": "Chowaj", "MeleeSound": "Cios", "SwitchSound": "Przelacznik",
    "ZoomSound": "Przelacznik",
}


def part(name, shape, size, pos, colour, euler=None, material=None, children=None, **extra):
    renderer = {"type": "Renderer", "shape": shape, "size": size, "colour": colour,
                "castShadows": False}
    if material:
        renderer["material"] = material
    o = {"name": name, "layer": LAYER, "position": pos}
    if euler:
        o["euler"] = euler
    o["components"] = [renderer]
    o.update(extra)
    if children:
        o["children"] = children
    return o


def group(name, pos, children, euler=None):
    o = {"name": name, "layer": LAYER, "position": pos}
    if euler:
        o["euler"] = euler
    o["children"] = children
    return o


def barrel(name, diameter, length, pos, colour, material=None):
    return part(name, "Cylinder", [diameter, length, diameter], pos, colour, [90, 0, 0], material)


# The seven models. `root`: where the weapon sits before the camera; `sight`: the height of its
# sight line above the model's origin; `muzzle`: the end of the barrel; `port`: the ejection port
# (None: no casings); `parts`: the shapes. Parts named "Zamek" (slide, bolt or pump) and
# "Magazynek" (magazine, battery, tank or rocket) move in the clips.
def pistolet():
    return [
        part("Korpus", "Box", [0.038, 0.04, 0.17], [0, 0, 0.03], DARK),
        part("Zamek", "Box", [0.042, 0.034, 0.19], [0, 0.036, 0.035], METAL),
        part("Rekojesc", "Box", [0.036, 0.11, 0.05], [0, -0.065, -0.035], DARK, [-12, 0, 0]),
        part("Magazynek", "Box", [0.03, 0.03, 0.044], [0, -0.12, -0.047], METAL, [-12, 0, 0]),
        part("Spust", "Box", [0.012, 0.025, 0.012], [0, -0.03, 0.02], METAL),
    ]


def shotgun():
    return [
        part("Komora", "Box", [0.05, 0.07, 0.2], [0, 0, 0], METAL),
        barrel("Lufa", 0.026, 0.46, [0, 0.022, 0.32], DARK),
        barrel("Magazynek", 0.026, 0.38, [0, -0.016, 0.28], DARK),
        part("Zamek", "Box", [0.048, 0.042, 0.14], [0, -0.016, 0.24], WOOD),
        part("Kolba", "Box", [0.042, 0.085, 0.26], [0, -0.035, -0.22], WOOD, [8, 0, 0]),
        part("Przelacznik", "Box", [0.034, 0.03, 0.06], [0, 0.05, 0.5], RED),
    ]


def m16():
    return [
        part("Komora", "Box", [0.046, 0.07, 0.3], [0, 0, 0.05], DARK),
        part("Lozysko", "Box", [0.052, 0.056, 0.2], [0, 0.006, 0.3], METAL),
        barrel("Lufa", 0.018, 0.3, [0, 0.01, 0.5], DARK),
        part("Magazynek", "Box", [0.03, 0.14, 0.06], [0, -0.1, 0.11], METAL, [10, 0, 0]),
        part("Kolba", "Box", [0.04, 0.075, 0.22], [0, -0.02, -0.2], DARK),
        part("Chwyt", "Box", [0.034, 0.09, 0.04], [0, -0.075, -0.04], DARK, [-15, 0, 0]),
        # A red-dot sight: an open frame with the dot inside.
        group("Kolimator", [0, 0.062, 0.06], [
            part("Lewa", "Box", [0.004, 0.032, 0.05], [-0.016, 0, 0], METAL),
            part("Prawa", "Box", [0.004, 0.032, 0.05], [0.016, 0, 0], METAL),
            part("Gora", "Box", [0.036, 0.004, 0.05], [0, 0.016, 0], METAL),
            part("Podstawa", "Box", [0.036, 0.008, 0.05], [0, -0.018, 0], METAL)]),
        part("Zamek", "Box", [0.02, 0.016, 0.05], [0.03, 0.028, 0.0], METAL),
        part("Celownik", "Box", [0.005, 0.005, 0.002], [0, 0.062, 0.08], "#ff2020",
             material="rig/kropka"),
    ]


def minigun():
    lufy = [barrel(f"Lufa{i}", 0.018, 0.42, [x, y, 0], DARK)
            for i, (x, y) in enumerate([(0.028, 0), (0.014, 0.024), (-0.014, 0.024),
                                        (-0.028, 0), (-0.014, -0.024), (0.014, -0.024)])]
    return [
        part("Obudowa", "Box", [0.09, 0.1, 0.26], [0, 0, 0], METAL),
        group("Lufy", [0, 0, 0.33], lufy),
        part("Magazynek", "Box", [0.1, 0.1, 0.13], [0.02, -0.11, 0], OLIVE),
        part("Uchwyt", "Box", [0.025, 0.025, 0.16], [0, 0.075, 0.02], DARK),
        part("Zamek", "Box", [0.03, 0.03, 0.05], [0.055, 0.02, -0.05], DARK),
    ]


def tesla():
    return [
        part("Korpus", "Box", [0.06, 0.07, 0.22], [0, 0, 0], "#3a4a66"),
        part("Cewka", "Cylinder", [0.065, 0.14, 0.065], [0, 0.01, 0.2], "#60b0ff", [90, 0, 0],
             "rig/cewka"),
        part("Pierscien1", "Cylinder", [0.09, 0.012, 0.09], [0, 0.01, 0.16], METAL, [90, 0, 0]),
        part("Pierscien2", "Cylinder", [0.09, 0.012, 0.09], [0, 0.01, 0.24], METAL, [90, 0, 0]),
        part("Magazynek", "Box", [0.04, 0.08, 0.05], [0, -0.075, 0.01], "#3080ff",
             material="rig/cewka"),
        part("Chwyt", "Box", [0.035, 0.1, 0.045], [0, -0.07, -0.07], DARK, [-12, 0, 0]),
        part("Zamek", "Box", [0.02, 0.02, 0.05], [0.035, 0.02, -0.04], METAL),
    ]


def miotacz():
    return [
        part("Korpus", "Box", [0.05, 0.06, 0.24], [0, 0, 0], OLIVE),
        barrel("Lufa", 0.032, 0.34, [0, 0.01, 0.28], DARK),
        part("Magazynek", "Cylinder", [0.08, 0.22, 0.08], [0, -0.08, 0.04], RED, [90, 0, 0]),
        part("Chwyt", "Box", [0.034, 0.09, 0.04], [0, -0.06, -0.08], DARK, [-15, 0, 0]),
        part("Plomyk", "Sphere", [0.02, 0.02, 0.02], [0, -0.01, 0.46], "#ff9020",
             material="rig/blysk"),
        part("Zamek", "Box", [0.02, 0.02, 0.04], [0.03, 0.02, -0.02], METAL),
    ]


def bazooka():
    return [
        barrel("Rura", 0.11, 0.95, [0, 0.02, 0.12], OLIVE),
        part("Chwyt", "Box", [0.035, 0.1, 0.045], [0, -0.08, 0.0], DARK, [-10, 0, 0]),
        part("Oslona", "Box", [0.03, 0.05, 0.08], [-0.07, 0.06, 0.0], DARK),
        part("Magazynek", "Sphere", [0.09, 0.09, 0.16], [0, 0.02, 0.6], "#5a5f48"),
        part("Zamek", "Box", [0.02, 0.03, 0.03], [0.06, 0.0, -0.2], METAL),
    ]


# Rig slot, weapon name, model, settings. `fire`: length of a fire cycle in seconds; `auto`:
# counts rounds with the automatic counter; `recoil`: kick back (units) and up (degrees).
WEAPONS = [
    dict(slot=1, name="pistolet", parts=pistolet, root=[0.16, -0.16, 0.52], sight=0.055,
         muzzle=[0, 0.036, 0.135], port=[0.024, 0.05, 0.05], magazine=12, reserve=36,
         alt=0, shotgun=0, fire=0.767, auto=False, recoil=(0.035, 8), spin=False,
         effect="#ffd070", flash=0.08, slide=True),
    dict(slot=2, name="shotgun", parts=shotgun, root=[0.22, -0.24, 0.42], sight=0.045,
         muzzle=[0, 0.022, 0.56], port=[0.03, 0.01, 0.03], magazine=8, reserve=24, alt=1,
         shotgun=1, fire=0.4, auto=False, recoil=(0.06, 10), spin=False, effect="#ffc060",
         flash=0.13, slide=False),
    dict(slot=3, name="m16", parts=m16, root=[0.2, -0.22, 0.38], sight=0.062,
         muzzle=[0, 0.01, 0.66], port=[0.028, 0.01, 0.06], magazine=30, reserve=90, alt=1,
         shotgun=0, fire=0.13, auto=True, recoil=(0.02, 3), spin=False, effect="#ffd070",
         flash=0.1, slide=False),
    dict(slot=4, name="minigun", parts=minigun, root=[0.22, -0.3, 0.45], sight=0.09,
         muzzle=[0, 0, 0.55], port=[0.05, -0.02, 0.05], magazine=100, reserve=200, alt=0,
         shotgun=0, fire=0.1, auto=True, recoil=(0.01, 1.5), spin=True, effect="#ffe080",
         flash=0.14, slide=False),
    dict(slot=5, name="tesla", parts=tesla, root=[0.2, -0.22, 0.45], sight=0.05,
         muzzle=[0, 0.01, 0.29], port=None, magazine=10, reserve=30, alt=0, shotgun=0,
         fire=1.04, auto=False, recoil=(0.03, 6), spin=False, effect="#80c0ff", flash=0.12,
         slide=False),
    dict(slot=6, name="miotacz", parts=miotacz, root=[0.2, -0.2, 0.45], sight=0.05,
         muzzle=[0, 0.01, 0.46], port=None, magazine=50, reserve=100, alt=0, shotgun=0,
         fire=0.2, auto=True, recoil=(0.006, 0.5), spin=False, effect="#ff7020", flash=0.16,
         slide=False),
    dict(slot=7, name="bazooka", parts=bazooka, root=[0.24, -0.2, 0.55], sight=0.1,
         muzzle=[0, 0.02, 0.6], port=None, magazine=1, reserve=5, alt=0, shotgun=0, fire=1.2,
         auto=False, recoil=(0.08, 7), spin=False, effect="#c0c0c0", flash=0.2, slide=False),
]


# ---------------------------------------------------------------- clips

def model_track(prop, keys, path="Model", ease=None):
    t = {"path": path, "property": prop, "keys": [[round(k[0], 4), k[1]] for k in keys]}
    if ease:
        t["ease"] = ease
    return t


def pose(keys, ease="easeInOut", path="Model"):
    """keys: (time, position, euler) of the model."""
    return [model_track("localPosition", [(t, p) for t, p, _ in keys], path, ease),
            model_track("localEuler", [(t, e) for t, _, e in keys], path, ease)]


def add(a, b):
    return [round(x + y, 4) for x, y in zip(a, b)]


def ev(time, method):
    return {"time": time, "method": method}


def part_rest(w, name):
    for p in w["parts"]():
        if p["name"] == name:
            return p["position"]
    return None


def state(name, length, loop=False, tracks=None, events=None):
    s = {"name": name, "length": length}
    if loop:
        s["loop"] = True
    if events:
        s["events"] = events
    if tracks:
        s["tracks"] = tracks
    return s


def clips(w):
    R = [0, 0, 0]
    low = ([0, -0.28, -0.12], [55, 0, 0])
    kick, climb = w["recoil"]
    aim = [round(-w["root"][0], 4), round(-w["root"][1] - w["sight"], 4), 0.02]
    zamek, mag = part_rest(w, "Zamek"), part_rest(w, "Magazynek")
    counter = "AutoFireAmmoCounter" if w["auto"] else "SingleFireAmmoCounter"
    shot = [ev(0, "PlayFireSound"), ev(0, "AddSingleFireEffects"), ev(0, counter)]
    # The second fire mode shoots once a click.
    single = [ev(0, "PlayFireSound"), ev(0, "AddSingleFireEffects"),
              ev(0, "SingleFireAmmoCounter")]

    def recoil(base, strength=1.0):
        return pose([(0, base, R), (0.12, add(base, [0, 0.004, -kick * strength]),
                      [-climb * strength, 0, 0]), (0.7, base, R), (1, base, R)], "easeOut")

    def bolt(at=0.08, back=0.05):
        if zamek is None:
            return []
        return [model_track("localPosition", [(0, zamek), (at, add(zamek, [0, 0, -back])),
                                              (min(1, at + 0.35), zamek)], "Model/Zamek")]

    def spin(turns=1):
        if not w["spin"]:
            return []
        return [model_track("localEuler", [(0, [0, 0, 0]), (1, [0, 0, 360 * turns])],
                            "Model/Lufy")]

    def magazine_out(t_out, t_in):
        if mag is None:
            return []
        away = add(mag, [0, -0.25, -0.02])
        return [model_track("localPosition", [(0, mag), (t_out, away), (t_in - 0.12, away),
                                              (t_in, mag)], "Model/Magazynek", "easeInOut")]

    tilted = ([-0.04, -0.05, 0.02], [8, 0, -28])
    s = []
    s.append(state("Select", 0.5, tracks=pose([(0, *low), (1, R, R)], "easeOut"),
                   events=[ev(0, "PlayRetrieveSound"), ev(0.9, "DisableSelectAnim")]))
    s.append(state("Idle", 2.0, True, pose([(0, R, R), (0.5, [0, -0.004, 0], [0.6, 0, 0]),
                                             (1, R, R)]), [ev(0, "HideCollimator")]))
    s.append(state("Move", 0.7, True, pose([
        (0, R, R), (0.25, [0.012, -0.012, 0], [0, 0, -1.5]), (0.5, R, R),
        (0.75, [-0.012, -0.012, 0], [0, 0, 1.5]), (1, R, R)])))
    run = [-0.06, -0.06, 0.0]
    s.append(state("FastMove", 0.5, True, pose([
        (0, run, [14, -35, 16]), (0.5, add(run, [0.01, -0.025, 0]), [16, -33, 18]),
        (1, run, [14, -35, 16])])))
    fire_events = list(shot)
    if w["auto"]:
        fire_events.append(ev(0.5, "AutoFireAmmoCounter"))
    if w["shotgun"]:
        fire_events.append(ev(0.45, "PlayCockSound"))
    if w["slide"]:
        fire_events.append(ev(0.05, "PlaySlideSound"))
    pump = bolt(0.5, 0.07) if w["shotgun"] else bolt()
    s.append(state("Fire", w["fire"], True, recoil(R) + pump + spin(), fire_events))
    s.append(state("AltFire", w["fire"], False, recoil(R) + pump + spin(),
                   single + [ev(0.95, "AltFireToIdle")]))
    s.append(state("DryFire", 0.25, False, pose([(0, R, R), (0.3, [0, 0, -0.006], [-1, 0, 0]),
                                                 (1, R, R)])))
    if w["shotgun"]:
        load = ([-0.03, -0.06, 0.02], [-4, 0, -35])
        s.append(state("Reload", 0.4, False, pose([(0, R, R), (1, *load)]),
                       [ev(0.3, "PlayReloadPart1Sound"), ev(0.98, "PlayReloadLoop")]))
        s.append(state("EmptyReload", 0.4, False, pose([(0, R, R), (1, *load)]),
                       [ev(0, "PlayReloadLoop"), ev(0.3, "PlayReloadPart1Sound")]))
        s.append(state("ReloadLoop", 0.55, True, pose([
            (0, *load), (0.5, add(load[0], [0, -0.01, 0.02]), [-2, 0, -37]), (1, *load)]),
            [ev(0.6, "PlayReloadPart2Sound"), ev(0.62, "AddShotgunAmmo")]))
        s.append(state("EndReload", 0.7, False, pose([(0, *load), (0.5, R, R), (1, R, R)])
                       + [model_track("localPosition", [(0, zamek), (0.55, zamek),
                                                        (0.7, add(zamek, [0, 0, -0.07])),
                                                        (0.9, zamek)], "Model/Zamek")],
                       [ev(0.62, "PlayCockSound"), ev(0.97, "EndReloadToIdle")]))
    else:
        bolt_sounds = ([ev(0.8, "PlayBoltPart1Sound"), ev(0.87, "PlayBoltPart2Sound")]
                       if w["name"] == "m16" else [ev(0.82, "PlayCockSound")])
        reload_tracks = (pose([(0, R, R), (0.15, *tilted), (0.85, *tilted), (1, R, R)])
                         + magazine_out(0.3, 0.7) + bolt(0.82, 0.05))
        s.append(state("Reload", 1.7, False, reload_tracks,
                       [ev(0.03, "AddAmmo"), ev(0.2, "PlayReloadPart1Sound"),
                        ev(0.65, "PlayReloadPart2Sound")] + bolt_sounds
                       + [ev(0.97, "ReloadToIdle")]))
        empty_sounds = [ev(0.85, "PlaySlideSound")] if w["slide"] else bolt_sounds
        s.append(state("EmptyReload", 1.9, False, reload_tracks,
                       [ev(0, "AddAmmo"), ev(0.2, "PlayReloadPart1Sound"),
                        ev(0.65, "PlayReloadPart2Sound")] + empty_sounds
                       + [ev(0.97, "ReloadToIdle")]))
        s.append(state("ReloadLoop", 0.5, True, pose([(0, *tilted), (1, *tilted)])))
        s.append(state("EndReload", 0.5, False, pose([(0, *tilted), (1, R, R)]),
                       [ev(0.97, "EndReloadToIdle")]))
    s.append(state("ZoomIdle", 1.0, True, pose([(0, aim, R), (0.5, add(aim, [0, -0.002, 0]), R),
                                                 (1, aim, R)]), [ev(0, "ShowCollimator")]))
    s.append(state("ZoomMove", 0.8, True, pose([
        (0, aim, R), (0.25, add(aim, [0.004, -0.004, 0]), [0, 0, -0.5]), (0.5, aim, R),
        (0.75, add(aim, [-0.004, -0.004, 0]), [0, 0, 0.5]), (1, aim, R)]),
        [ev(0, "ShowCollimator")]))
    zoom_events = list(fire_events) + [ev(0, "ShowCollimator")]
    s.append(state("ZoomFire", w["fire"], True, recoil(aim, 0.5) + pump + spin(), zoom_events))
    s.append(state("AltZoomFire", w["fire"], False, recoil(aim, 0.5) + pump + spin(),
                   single + [ev(0, "ShowCollimator"), ev(0.95, "AltZoomFireToIdle")]))
    s.append(state("MeleeAttack", 0.5, False, pose([
        (0, R, R), (0.3, [-0.1, 0.02, 0.15], [-10, -40, -20]), (1, R, R)]),
        [ev(0.25, "PlayMeleeSound")]))
    s.append(state("PutAway", 0.4, False, pose([(0, R, R), (1, *low)], "easeIn"),
                   [ev(0, "PlayPutawaySound"), ev(1, "Deactivation")]))
    s.append(state("AltToAndFrom", 0.2, False, pose([(0, R, R), (0.5, [0, 0, 0], [0, 0, 8]),
                                                     (1, R, R)]), [ev(0.3, "PlaySwitchSound")]))
    flap = pose([(0, R, R), (0.5, [0, 0.01, 0], [-4, 0, 12]), (1, R, R)])
    s.append(state("AlternateTo", 0.2, False, flap,
                   [ev(0.2, "PlayFlapPart1Sound"), ev(0.9, "AltToChangeLayerWeight")]))
    s.append(state("AlternateFrom", 0.4, False, flap,
                   [ev(0.3, "PlayFlapPart2Sound"), ev(0.95, "AltFromChangeLayerWeight")]))
    return s


def when(param, value=True):
    return {"parameter": param, "is": value}


def transitions():
    out = [{"from": "Select", "to": "Idle", "exitTime": 0.95, "duration": 0.05,
            "when": [when("Idle")]}]
    # Put away from anywhere but itself; the clip's end hides the weapon.
    out.append({"from": [s for s in PARAMETERS if s != "PutAway"], "to": "PutAway",
                "duration": 0.05, "when": [when("PutAway")]})
    rank = {s: i for i, s in enumerate(PRIORITY)}
    for target in PARAMETERS:
        plain, guarded = [], []
        for source, targets in EDGES.items():
            if target not in targets:
                continue
            # Between two states that lead to each other, the lower one gives way only once the
            # higher one's parameter is down.
            back = source in EDGES.get(target, [])
            (guarded if back and rank[source] < rank[target] else plain).append(source)
        fast = target in ("Fire", "AltFire", "ZoomFire", "AltZoomFire", "DryFire")
        duration = 0.03 if fast else 0.12
        if plain:
            out.append({"from": plain, "to": target, "duration": duration,
                        "when": [when(target)]})
        for source in guarded:
            out.append({"from": source, "to": target, "duration": duration,
                        "when": [when(target), when(source, False)]})
    return out


def controller(w):
    layers = [{"name": "Base", "default": "Select", "states": clips(w),
               "transitions": transitions()}]
    if w["shotgun"]:
        # The second barrel: the sliding choke stands forward while this layer weighs 1.
        p = part_rest(w, "Przelacznik")
        layers.append({"name": "Alternate", "weight": 0, "default": "AlternateMode",
                       "states": [state("AlternateMode", 1, True, [model_track(
                           "localPosition", [(0, add(p, [0, 0.012, 0.05]))],
                           "Model/Przelacznik")])]})
    return {"type": "AnimationController",
            "parameters": [{"name": p, "type": "bool"} for p in PARAMETERS],
            "layers": layers}


# ---------------------------------------------------------------- templates

def muzzle_children(w):
    # References in a template are paths from its root.
    f = w["flash"] * 1.8
    return [
        {"name": "Blysk1", "layer": LAYER, "euler": [90, 0, 0], "components": [
            {"type": "Renderer", "shape": "Box", "size": [f, 0.004, f], "colour": "#ffe0a0",
             "material": "rig/blysk", "castShadows": False},
            {"type": "MuzzzleFlash1", "minWaitTime": 0.01, "maxWaitTime": 0.03,
             "muzzleflash": "Model/Wylot/Blysk1"}]},
        {"name": "Blysk2", "layer": LAYER, "position": [0, 0, f * 0.6], "euler": [90, 0, 0],
         "components": [
             {"type": "Renderer", "shape": "Box", "size": [f * 0.45, f * 1.4, f * 0.45],
              "colour": "#ffc060", "material": "rig/blysk", "castShadows": False},
             {"type": "MuzzzleFlash2", "minWaitTime": 0.01, "maxWaitTime": 0.03,
              "muzzleflash": "Model/Wylot/Blysk2"}]},
        {"name": "Swiatlo", "layer": LAYER, "components": [
            {"type": "Renderer", "shape": "Sphere", "size": [f * 0.5] * 3, "colour": "#fff0c0",
             "material": "rig/blysk", "castShadows": False},
            {"type": "LightFlickering", "minWaitTime": 0.01, "maxWaitTime": 0.04,
             "MuzzleFlashLight": "Model/Wylot/Swiatlo"}]},
    ]


def weapon_template(w):
    parts = w["parts"]()
    for p in parts:
        if p["name"] == "Celownik":
            # The red dot of the sight: shown only while aiming.
            p["components"].append({"type": "Collimator"})
    model = parts + [group("Wylot", w["muzzle"], muzzle_children(w))]
    if w["port"]:
        model.append({"name": "Wyrzutnik", "layer": LAYER, "position": w["port"], "components": [
            {"type": "ShellEject", "bulletCasing": "rig/luska", "ejectSpeed": 2.5,
             "fireRate": 0.05 if w["auto"] else 0.1}]})
    sounds = dict(COMMON_SOUNDS)
    if w["name"] == "m16":
        sounds.update(BoltPart1Sound="Zamek", BoltPart2Sound="Zamek")
    if w["shotgun"]:
        sounds.update(ReloadPart2Sound="Naboj", FlapPart1Sound="Przelacznik",
                      FlapPart2Sound="Przelacznik")
    if w["slide"]:
        sounds["SlideSound"] = "Zamek"
    used = sorted(set(sounds.values()))
    gun = {"type": "Gun_Controller", "animator": ".", "AmmoQuantity": w["magazine"],
           "AmmoReserve": w["reserve"], "HasAlternateFireMode": w["alt"],
           "IsShotgun": w["shotgun"], "MuzzleFlash1": "Model/Wylot/Blysk1",
           "MuzzleFlash2": "Model/Wylot/Blysk2", "MuzzleFlashLight": "Model/Wylot/Swiatlo"}
    if w["port"]:
        gun["ShellEjecting"] = "Model/Wyrzutnik"
    if any(p["name"] == "Celownik" for p in parts):
        gun["Collimator"] = "Model/Celownik"
    for field, obj in sounds.items():
        gun[field] = "Dzwieki/" + obj
    effect = {"name": "Efekt", "layer": LAYER, "position": add(w["muzzle"], [0, 0, 0.03]),
              "components": [{"type": "ParticleEffect", "playOnAwake": False, "loop": False,
                              "duration": 0.1, "burst": 6, "emissionRate": 0,
                              "lifetime": 0.12, "speed": 2, "spread": 20, "size": 0.06,
                              "startColor": w["effect"]}]}
    return {
        "name": w["name"],
        "comment": f"Rig slot {w['slot']}: the first-person {w['name']}. Generated by "
                   "tools/make_rig.py. The root is turned back to face forward when it starts; "
                   "the fire effect of the firing logic stays the first child.",
        "layer": LAYER,
        "position": w["root"],
        "euler": [0, 180, 0],
        "components": [gun, controller(w), {"type": "WeaponSway"}],
        "children": [effect, group("Model", [0, 0, 0], model),
                     {"name": "Dzwieki", "layer": LAYER, "children": [
                         {"name": n, "layer": LAYER, "components": [
                             {"type": "AudioSource", "clip": SOUNDS[n][0],
                              "volume": SOUNDS[n][1]}]} for n in used]}],
    }


def casing():
    return {
        "name": "luska",
        "comment": "A spent casing thrown out of a first-person weapon. Generated by "
                   "tools/make_rig.py.",
        "layer": "IgnoreRay",
        "components": [
            {"type": "Renderer", "shape": "Cylinder", "size": [0.012, 0.03, 0.012],
             "colour": BRASS, "castShadows": False},
            {"type": "BoxCollider", "size": [0.012, 0.03, 0.012]},
            {"type": "Body", "mass": 0.01, "useGravity": True},
            {"type": "zniszczPoCzasie", "czas": 3},
        ],
    }


MATERIALS = {
    "blysk": {"colour": [1, 0.8, 0.45], "emission": [1, 0.75, 0.35]},
    "cewka": {"colour": [0.4, 0.7, 1], "emission": [0.25, 0.5, 1]},
    "kropka": {"colour": [1, 0.1, 0.1], "emission": [1, 0.1, 0.1]},
}


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(fmt(data, 0) + "\n")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--content", default=os.path.join(here, "..", "content"))
    args = parser.parse_args()
    out = os.path.join(args.content, "resources", "rig")
    for w in WEAPONS:
        write(os.path.join(out, w["name"] + ".json"), weapon_template(w))
    write(os.path.join(out, "luska.json"), casing())
    for name, m in MATERIALS.items():
        write(os.path.join(out, name + ".material"), m)
    print(f"wrote {len(WEAPONS)} weapons, a casing and {len(MATERIALS)} materials to "
          f"{os.path.normpath(out)}")


if __name__ == "__main__":
    main()
