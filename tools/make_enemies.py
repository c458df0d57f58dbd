#!/usr/bin/env python3
"""Writes the enemy content of the campaign: the unit templates of the spawners
(wszystkieJednostki/), the enemies placed in the levels (przeciwnicy/), their weapon models
(mojeBronie/), the projectiles they fire and throw (pociskiWroga/), the blood, fire and poison
effects (efekty/), the scenery scattered by the generator (sceneria/), the skins of the people
(skory/) and the contents of the campaign levels (levels/).

Everything is built from boxes and spheres with colours, so the figures are easy to tell apart
in play. Run it from anywhere; it rewrites the files it owns and nothing else:

    python3 tools/make_enemies.py
"""
import json
import math
import os
import re
import struct
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from clips import controller, fade, spin, state, swing, track  # noqa: E402

ROOT = os.path.normpath(os.path.join(os.path.dirname(__file__), "..", "content", "resources"))
SRC = os.path.normpath(os.path.join(os.path.dirname(__file__), "..", "src"))


def registered(type_name):
    """True when some component of the game registers under this name: templates name a
    component type only once it exists, or they would not load."""
    pattern = re.compile(r"KOSTKA_REGISTER(_AS)?\(\s*%s\s*[,)]" % re.escape(type_name))
    for folder, _, files in os.walk(SRC):
        for f in files:
            if f.endswith(".cpp"):
                with open(os.path.join(folder, f), encoding="utf-8") as fh:
                    if pattern.search(fh.read()):
                        return True
    return False


HAS_PROJECTILE = registered("obiektRzucany")
HAS_EFFECT_REMOVAL = registered("ParticleSystemSelfDestroy")
HAS_TIMED_REMOVAL = registered("zniszczPoCzasie")


def write(path, data):
    full = os.path.join(ROOT, path + ".json")
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "w", encoding="utf-8") as f:
        json.dump(data, f, indent=1, ensure_ascii=False)
        f.write("\n")


def rnd(v):
    return [round(x, 3) for x in v]


def part(name, size, pos, colour, shape="Box", euler=None, texture=None, children=None,
         collider=False, active=True):
    """One visible piece: a child object with a renderer (and a solid box if asked)."""
    o = {"name": name, "position": rnd(pos)}
    if euler:
        o["euler"] = rnd(euler)
    if not active:
        o["active"] = False
    r = {"type": "Renderer", "shape": shape, "size": rnd(size), "color": colour}
    if texture:
        r["texture"] = texture
    o["components"] = [r]
    if collider:
        o["components"].append({"type": "BoxCollider", "size": rnd(size)})
    if children:
        o["children"] = children
    return o


def face(x, z):
    """The turn about y that faces a point at (x, z) towards the origin of its level."""
    return round(math.degrees(math.atan2(-x, -z)) % 360, 1)


# --- Skins: small patterned pictures, one per look of a person ---------------------------

SKINS = [
    ("zolnierz", (86, 104, 58), (60, 74, 40)),
    ("policjant", (40, 70, 150), (25, 40, 90)),
    ("terrorysta", (50, 50, 55), (90, 90, 95)),
    ("zombie", (90, 140, 80), (70, 60, 50)),
    ("gangster", (150, 40, 40), (40, 20, 20)),
    ("robotnik", (220, 130, 30), (60, 60, 70)),
]


def write_png(path, pixels, w, h):
    raw = b"".join(b"\x00" + bytes(c for px in row for c in px) for row in pixels)

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) +
           chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))
    full = os.path.join(ROOT, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "wb") as f:
        f.write(png)


def skins():
    for i, (name, main, detail) in enumerate(SKINS):
        size = 16
        rows = []
        for y in range(size):
            row = []
            for x in range(size):
                # A belt and a collar in the detail colour, a few specks for cloth.
                band = y in (3, 4, 11) or (x + y * 7) % 13 == 0
                row.append(detail if band else main)
            rows.append(row)
        write_png("skory/skora%d.png" % i, rows, size, size)


def skin(i):
    return "skory/skora%d.png" % i


# --- Weapon models held by people ----------------------------------------------------------

def flash(colour="#ffd070"):
    return {"name": "blysk", "position": [0, 0, 0.35], "components": [{
        "type": "ParticleEffect", "playOnAwake": False, "loop": False, "duration": 0.08,
        "burst": 8, "emissionRate": 0, "lifetime": 0.1, "speed": 3, "spread": 25,
        "size": 0.07, "startColor": colour}]}


def weapon_models():
    dark, wood, steel = "#333333", "#7a5230", "#b8bcc4"
    models = {
        # Firearms: the muzzle flash is the model's first child.
        "pistolet": ([0.08, 0.14, 0.35], dark, [flash()]),
        "shotgun": ([0.09, 0.12, 0.8], wood, [flash("#ffc060")]),
        "m16": ([0.08, 0.16, 0.9], "#222222", [flash("#fff0a0")]),
        "luk": ([0.06, 1.1, 0.12], wood, []),
        "kusza": ([0.5, 0.1, 0.6], wood, []),
        "mieczSzeroki": ([0.14, 0.06, 1.1], steel, []),
        "mieczWaski": ([0.06, 0.04, 1.0], steel, []),
        "tasak": ([0.22, 0.04, 0.5], steel, []),
        "kosa": ([0.05, 0.05, 1.6], wood, []),
        "nozDuzy": ([0.08, 0.03, 0.5], steel, []),
        "bronSredniowiecznaA": ([0.25, 0.25, 0.9], "#555555", []),
        "bronSredniowiecznaB": ([0.35, 0.08, 1.0], "#6b6b6b", []),
        # Thrown weapons, carried in the hand by throwers.
        "granat": ([0.15, 0.18, 0.15], "#3d5a2a", []),
        "koktajl": ([0.1, 0.3, 0.1], "#d9b44a", []),
        "c4": ([0.25, 0.12, 0.18], "#c9b27a", []),
        "topor": ([0.3, 0.06, 0.55], "#8b5a2b", []),
    }
    for name, (size, colour, children) in models.items():
        o = {"name": name, "components": [{
            "type": "Renderer", "shape": "Box", "size": size, "center": [0, 0, size[2] / 2 - 0.1],
            "color": colour}]}
        if children:
            o["children"] = children
        write("mojeBronie/" + name, o)
    return list(models)


# --- Effects ----------------------------------------------------------------------------

def effect(name, colour, duration, rate, burst, lifetime, speed, gravity, spread=40):
    comps = [{"type": "ParticleEffect", "loop": False, "duration": duration,
              "emissionRate": rate, "burst": burst, "lifetime": lifetime, "speed": speed,
              "spread": spread, "size": 0.12, "gravity": gravity, "startColor": colour}]
    # Effects go when they are over, so that a long fight does not fill the scene with them.
    if HAS_TIMED_REMOVAL:
        comps.append({"type": "zniszczPoCzasie", "czas": duration + lifetime + 0.2})
    elif HAS_EFFECT_REMOVAL:
        comps.append({"type": "ParticleSystemSelfDestroy"})
    write("efekty/" + name, {"name": name, "euler": [-90, 0, 0], "components": comps})


def effects():
    effect("krew", "#a00000", 0.15, 0, 14, 0.6, 2.5, 9.0)
    effect("podpalenie", "#ff7a1a", 3.0, 30, 0, 0.7, 1.5, -1.0, 20)
    effect("trucizna", "#5fd35f", 3.0, 20, 0, 0.9, 0.8, -0.5, 30)


# --- Projectiles fired and thrown by enemies ---------------------------------------------

EXPLOSIVES = {"granat", "c4", "rakieta", "bomba"}


def projectile(name, shape, size, colour, mass, gravity, blast, fuse=3.0, solid="Sphere"):
    root = {"name": name, "components": [
        {"type": "Renderer", "shape": shape, "size": size, "color": colour},
        {"type": "Body", "mass": mass, "useGravity": gravity},
        {"type": "AudioSource", "clip": "10_rakieta"},
    ]}
    if solid == "Sphere":
        root["components"].insert(1, {"type": "SphereCollider", "radius": max(size) / 2})
    else:
        root["components"].insert(1, {"type": "BoxCollider", "size": size})
    root["children"] = [
        # The blast volume, switched on at the explosion. Rays pass through it, so that a
        # blast does not shield the enemies behind it from the player's shots.
        {"name": "wybuch", "layer": "IgnoreRay", "components": [
            {"type": "SphereCollider", "enabled": False, "isTrigger": True, "radius": blast}]},
        {"name": "efekt", "active": False, "components": [{
            "type": "ParticleEffect", "loop": False, "duration": 0.3, "burst": 40,
            "emissionRate": 0, "lifetime": 0.8, "speed": 6, "spread": 90, "size": 0.3,
            "gravity": 2, "startColor": "#ffb040"}]},
    ]
    if name in EXPLOSIVES:  # a blast flashes and cools into growing smoke
        root["children"][1]["components"][0].update({
            "startColor": "#ffc53a", "colorOverLifetime": True, "endColor": "#3c322ca0",
            "endSizeScale": 3, "speedJitter": 0.85})
    if HAS_PROJECTILE:
        root["components"].append({
            "type": "obiektRzucany", "czasDoZniszczenia": fuse, "efekt": "efekt", "mr": ".",
            "sc": "wybuch", "aSource": ".", "rb": "."})
    write("pociskiWroga/" + name, root)


def practice_rocket():
    """A rocket that neither explodes nor goes: what was fired can be counted."""
    write("pociskiWroga/cwiczebna", {"name": "cwiczebna", "components": [
        {"type": "Renderer", "shape": "Capsule", "size": [0.3, 0.3, 1.0], "color": "#e0e0e0"},
        {"type": "SphereCollider", "radius": 0.3},
        {"type": "Body", "mass": 1, "useGravity": False}]})


def projectiles():
    practice_rocket()
    projectile("granat", "Sphere", [0.25, 0.25, 0.25], "#3d5a2a", 1, True, 4)
    projectile("koktajl", "Capsule", [0.15, 0.35, 0.15], "#d9b44a", 1, True, 3)
    projectile("c4", "Box", [0.35, 0.15, 0.25], "#c9b27a", 1, True, 5, solid="Box")
    projectile("topor", "Box", [0.35, 0.06, 0.6], "#8b5a2b", 1, True, 1.2, solid="Box")
    projectile("strzala", "Box", [0.05, 0.05, 0.8], "#d8c090", 0.5, True, 0.8, solid="Box")
    projectile("belt", "Box", [0.06, 0.06, 0.5], "#909090", 0.5, True, 0.8, solid="Box")
    projectile("rakieta", "Capsule", [0.3, 0.3, 1.0], "#d03020", 1, False, 3.5)
    projectile("bomba", "Sphere", [0.6, 0.6, 0.6], "#202020", 1, True, 6, fuse=6.0)


# The reward some enemies drop: a coin (make_props.py's "nagrody/moneta") that falls to the
# ground.
REWARD = "nagrody/zloteKlocki"


def reward():
    write(REWARD, {
        "template": "nagrody/moneta", "name": "zloteKlocki",
        "components": [{"type": "Body", "mass": 1, "freezeRotation": "xyz"},
                       {"type": "SphereCollider", "radius": 0.45}]})


THROWN = ["pociskiWroga/granat", "pociskiWroga/koktajl", "pociskiWroga/c4",
          "pociskiWroga/topor"]


# --- The parts every enemy shares -------------------------------------------------------

# Joints of a person's model, from the enemy's root (the controller's object).
MODEL, BODY = "model", "model/cialo"
ARM_L, ARM_R = "model/cialo/barkL", "model/cialo/barkP"
LEG_L, LEG_R = "model/cialo/biodroL", "model/cialo/biodroP"
ARM_REST = -20  # the right arm a little forward, the weapon hanging from the hand


def fire_loop(name, length, kick, both_hands):
    """Aiming and firing: the arm (both for long guns) held out ahead, kicked up by every shot
    at the start of each pass, which is when the shot leaves."""
    aim = -85
    tracks = [track(ARM_R, "localEuler", [(0, [aim - kick, 0, 0]), (0.12, [aim - kick, 0, 0]),
                                          (0.4, [aim, 0, 0], "easeOut"), (1, [aim, 0, 0])])]
    if both_hands:
        tracks.append(track(ARM_L, "localEuler", [(0, [aim + 5, 0, -25]), (0.12, [aim + 2, 0, -25]),
                                                  (0.4, [aim + 5, 0, -25]), (1, [aim + 5, 0, -25])]))
    tracks.append(track(BODY, "localEuler", [(0, [-4, 0, 0]), (0.3, [0, 0, 0], "easeOut"),
                                             (1, [0, 0, 0])]))
    return state(name, length, loop=True, tracks=tracks)


def person_states():
    return [
        # Breathing.
        state("idle", 1.6, loop=True, tracks=[
            track(BODY, "localPosition", [(0, [0, 1.25, 0]), (0.5, [0, 1.27, 0]),
                                          (1, [0, 1.25, 0])], ease="easeInOut")]),
        state("bieg", 0.6, loop=True, tracks=[
            swing(LEG_L, 0, 35), swing(LEG_R, 0, -35), swing(ARM_L, 0, -30),
            swing(ARM_R, 0, 25, base=(ARM_REST, 0, 0)),
            track(BODY, "localPosition", [(0, [0, 1.25, 0]), (0.25, [0, 1.31, 0]),
                                          (0.5, [0, 1.25, 0]), (0.75, [0, 1.31, 0]),
                                          (1, [0, 1.25, 0])], ease="easeInOut")]),
        fire_loop("pistolet_anim", 0.767, 15, False),
        fire_loop("shotgun_anim", 0.4, 25, True),
        fire_loop("minigun_anim", 0.783, 8, True),
        # Wind up behind the shoulder, swing over the top; the throw leaves as the clip ends.
        state("rzut_anim", 0.967, tracks=[
            track(ARM_R, "localEuler", [(0, [ARM_REST, 0, 0]), (0.45, [70, 0, 0], "easeOut"),
                                        (0.8, [70, 0, 0], "easeIn"), (0.95, [-150, 0, 0]),
                                        (1, [-120, 0, 0])]),
            track(BODY, "localEuler", [(0, [0, 0, 0]), (0.5, [-10, 0, 0]), (0.8, [-10, 0, 0]),
                                       (0.95, [15, 0, 0]), (1, [8, 0, 0])])]),
        # Knocked back and recovering.
        state("dostal_anim", 0.5, tracks=[
            track(BODY, "localEuler", [(0, [0, 0, 0]), (0.15, [-22, 0, 6], "easeOut"),
                                       (1, [0, 0, 0])], ease="easeInOut"),
            track(ARM_L, "localEuler", [(0, [0, 0, 0]), (0.15, [-50, 0, -30]), (1, [0, 0, 0])]),
            track(ARM_R, "localEuler", [(0, [ARM_REST, 0, 0]), (0.15, [-60, 0, 30]),
                                        (1, [ARM_REST, 0, 0])])]),
        # Falls on its back and lies there until it is removed.
        state("die_anim", 1.2, tracks=[
            track(MODEL, "localEuler", [(0, [0, 0, 0]), (0.55, [-90, 0, 0], "easeOut"),
                                        (0.7, [-82, 0, 0], "easeIn"), (0.85, [-90, 0, 0])],
                  ease="easeIn"),
            track(MODEL, "localPosition", [(0, [0, 0, 0]), (0.55, [0, 0.22, 0])]),
            track(ARM_L, "localEuler", [(0, [0, 0, 0]), (0.6, [-150, 0, -20])], ease="easeOut"),
            track(ARM_R, "localEuler", [(0, [ARM_REST, 0, 0]), (0.6, [-140, 0, 25])],
                  ease="easeOut"),
            track(LEG_L, "localEuler", [(0, [0, 0, 0]), (0.6, [-15, 0, -8])]),
            track(LEG_R, "localEuler", [(0, [0, 0, 0]), (0.6, [-5, 0, 10])])]),
    ]


def creature_states(s):
    body_y = 0.9 * s
    legs = lambda amp: [swing(BODY + "/nogaL", 0, amp), swing(BODY + "/nogaP", 0, -amp)]
    return [
        state("idle", 1.2, loop=True, tracks=[
            track(BODY, "localScale", [(0, 1), (0.5, [1.04, 0.96, 1.04]), (1, 1)],
                  ease="easeInOut"),
            swing(BODY + "/ogon", 1, 10)]),
        state("bieg", 0.45, loop=True, tracks=legs(35) + [
            swing(BODY + "/ogon", 1, 25),
            track(BODY, "localPosition", [(0, [0, body_y, 0]), (0.5, [0, body_y + 0.12 * s, 0]),
                                          (1, [0, body_y, 0])], ease="easeInOut")]),
        state("pistolet_anim", 0.767, loop=True),
        state("shotgun_anim", 0.4, loop=True),
        state("minigun_anim", 0.783, loop=True),
        # A lunge of the head: the bite or the throw.
        state("rzut_anim", 0.967, tracks=[
            track(BODY + "/glowa", "localPosition", [
                (0, [0, 0.55 * s, 0.45 * s]), (0.6, [0, 0.6 * s, 0.3 * s]),
                (0.85, [0, 0.5 * s, 0.8 * s], "easeOut"), (1, [0, 0.55 * s, 0.45 * s])])]),
        state("dostal_anim", 0.5, tracks=[
            track(BODY, "localEuler", [(0, [0, 0, 0]), (0.2, [-20, 0, 0], "easeOut"),
                                       (1, [0, 0, 0])])]),
        # Rolls onto its side.
        state("die_anim", 1.2, tracks=[
            track(MODEL, "localEuler", [(0, [0, 0, 0]), (0.5, [0, 0, 90])], ease="easeIn"),
            track(MODEL, "localPosition", [(0, [0, 0, 0]), (0.5, [0, 0.3 * s, 0])])]),
    ]


def animator(states):
    """The controller of a person or a creature: the states the enemy code plays and the
    transitions back to standing, blended so that nothing jumps."""
    trans = [
        {"from": "idle", "to": "bieg", "duration": 0.15,
         "when": [{"parameter": "biegnie", "is": True}]},
        {"from": "bieg", "to": "idle", "duration": 0.2,
         "when": [{"parameter": "biegnie", "is": False}]},
    ]
    for s in ("pistolet_anim", "shotgun_anim", "minigun_anim"):
        trans.append({"from": s, "to": "idle", "duration": 0.25,
                      "when": [{"parameter": "strzela", "is": False}]})
    trans += [{"from": "rzut_anim", "to": "idle", "duration": 0.2},
              {"from": "dostal_anim", "to": "idle", "duration": 0.15}]
    return controller(states, trans, "idle",
                      [{"name": n, "type": "bool"} for n in ("biegnie", "strzela", "shotgun", "m16")])


def nav_agent(speed, radius, height):
    return {"type": "NavAgent", "enabled": False, "speed": speed, "acceleration": speed * 3,
            "angularSpeed": 360, "radius": radius, "height": height, "stoppingDistance": 5}


def sense(radius, y=1.0):
    """The trigger sphere that notices the player; rays pass through it."""
    return {"name": "wykrywanie", "layer": "IgnoreRay", "position": [0, y, 0],
            "components": [{"type": "SphereCollider", "isTrigger": True, "radius": radius}]}


PERSON_MODELS = None  # filled by weapon_models()


def person(name, look, weapon="Pistolet", behaviour="StojeIStrzelam", health=100,
           thrown="Granat", shield=False, breaks=False, reach=25, speed=3.5, turn=2.0,
           throw_force=700, scale=1.0, damage=None, reward=False):
    main = "#ffffff"  # the skin gives the colours
    tex = skin([s[0] for s in SKINS].index(look))
    skin_colour = "#e0b890" if look != "zombie" else "#9cc08a"
    # Arms and legs hang from joints at the shoulders and hips, which the clips turn; the
    # weapons sit in the right hand and point down the arm's length ahead when it aims.
    def joint(name, pos, limb, euler=None, extra=None):
        j = {"name": name, "position": pos, "children": [limb] + (extra or [])}
        if euler:
            j["euler"] = euler
        return j
    hand = {"name": "mojeBronie", "position": [0, -0.62, 0.05], "euler": [90, 0, 0],
            "children": [{"template": "mojeBronie/" + m, "name": m, "active": False}
                         for m in PERSON_MODELS]}
    body = part("cialo", [0.56, 0.7, 0.3], [0, 1.25, 0], main, texture=tex, children=[
        part("glowa", [0.4, 0.4, 0.4], [0, 0.58, 0], skin_colour),
        joint("barkL", [-0.38, 0.3, 0], part("rekaL", [0.18, 0.7, 0.18], [0, -0.3, 0], main,
                                              texture=tex)),
        joint("barkP", [0.38, 0.3, 0.02],
              part("rekaP", [0.18, 0.7, 0.18], [0, -0.3, 0], main, texture=tex),
              euler=[ARM_REST, 0, 0], extra=[hand]),
        joint("biodroL", [-0.14, -0.35, 0], part("nogaL", [0.24, 0.9, 0.26], [0, -0.45, 0], main,
                                                 texture=tex)),
        joint("biodroP", [0.14, -0.35, 0], part("nogaP", [0.24, 0.9, 0.26], [0, -0.45, 0], main,
                                                texture=tex)),
    ])
    ctrl = {
        "type": "przeciwnikCtrl", "kimJestem": "Czlowiekiem", "mojaBron": weapon,
        "mojaBronRzucana": thrown, "silaRzucaniaPrzedmiotem": throw_force,
        "mojeZachownie": behaviour, "szybkoscObrotu": turn, "mojeZdrowie": health,
        "mamTarcze": shield, "niszczeKlocki": breaks,
        "mojAnimator": ".", "mojeBronie": ARM_R + "/mojeBronie",
        "mojeRzucaneBronie": THROWN + ["pociskiWroga/" + ("belt" if weapon == "Kusza" else "strzala")],
        "mojeAudio": ".", "mojPunktWystrzalu": "punktWystrzalu", "mojPunktWyrzutu": "punktWyrzutu",
        "efektKrwi": "efekty/krew", "efektPodpalenia": "efekty/podpalenie",
        "efektTrucizny": "efekty/trucizna", "mr": "model/cialo", "nma": ".",
        "sphere": "wykrywanie", "rb": ".", "tarcza": "tarcza",
    }
    if damage:
        ctrl.update(damage)
    if reward or shield:
        ctrl["zloteKlocki"] = REWARD
    o = {
        "name": name, "tag": "przeciwnik",
        "components": [
            ctrl,
            {"type": "CapsuleCollider", "radius": 0.4, "height": 1.95, "center": [0, 0.98, 0]},
            {"type": "Body", "kinematic": True, "mass": 3, "freezeRotation": "xz"},
            nav_agent(speed, 0.45, 2.0),
            animator(person_states()),
            {"type": "AudioSource"},
        ],
        "children": [
            sense(reach),
            {"name": "model", "children": [body]},
            # In front of the body, so that shots and throws start clear of its own capsule.
            {"name": "punktWystrzalu", "position": [0.05, 1.35, 0.65]},
            {"name": "punktWyrzutu", "position": [0.3, 1.6, 0.6],
             "euler": [-8 if weapon in ("Luk", "Kusza") else -35, 0, 0]},
            part("tarcza", [0.7, 1.0, 0.08], [-0.1, 1.15, 0.5], "#8a8f99", active=False),
        ],
    }
    if scale != 1.0:
        o["scale"] = [scale, scale, scale]
    return o


def creature(name, colours, behaviour, health, speed, reach=30, size=1.0, thrown=None,
             damage=None, reward=False):
    """The creatures: round, bright, no hand weapon; they bite within reach of their rays."""
    c1, c2, c3 = colours
    s = size
    body = part("cialo", [1.1 * s, 1.0 * s, 1.3 * s], [0, 0.9 * s, 0], c1, shape="Sphere", children=[
        part("glowa", [0.8 * s, 0.75 * s, 0.75 * s], [0, 0.55 * s, 0.45 * s], c2, shape="Sphere"),
        part("okoL", [0.15 * s, 0.15 * s, 0.1 * s], [-0.2 * s, 0.7 * s, 0.82 * s], "#111111"),
        part("okoP", [0.15 * s, 0.15 * s, 0.1 * s], [0.2 * s, 0.7 * s, 0.82 * s], "#111111"),
        part("ogon", [0.25 * s, 0.25 * s, 0.9 * s], [0, 0.1 * s, -0.9 * s], c3),
        part("nogaL", [0.3 * s, 0.5 * s, 0.3 * s], [-0.3 * s, -0.55 * s, 0.1 * s], c3),
        part("nogaP", [0.3 * s, 0.5 * s, 0.3 * s], [0.3 * s, -0.55 * s, 0.1 * s], c3),
    ])
    ctrl = {
        "type": "przeciwnikCtrl", "kimJestem": "Czlowiekiem", "mojeZachownie": behaviour,
        "mojeZdrowie": health, "szybkoscObrotu": 3, "silaRzucaniaPrzedmiotem": 700,
        "mojAnimator": ".", "mojeBronie": "mojeBronie", "mojeRzucaneBronie": THROWN,
        "mojeAudio": ".", "mojPunktWystrzalu": "punktWystrzalu", "mojPunktWyrzutu": "punktWyrzutu",
        "efektKrwi": "efekty/krew", "efektPodpalenia": "efekty/podpalenie",
        "efektTrucizny": "efekty/trucizna", "mr": "model/cialo", "nma": ".",
        "sphere": "wykrywanie", "rb": ".",
    }
    hand = []
    if thrown:
        ctrl["mojaBronRzucana"] = thrown
        hand = [{"template": "mojeBronie/" + thrown.lower(), "name": thrown.lower(), "active": False}]
    if damage:
        ctrl.update(damage)
    if reward:
        ctrl["zloteKlocki"] = REWARD
    return {
        "name": name, "tag": "przeciwnik",
        "components": [
            ctrl,
            {"type": "CapsuleCollider", "radius": 0.6 * s, "height": 1.8 * s,
             "center": [0, 0.9 * s, 0]},
            {"type": "Body", "kinematic": True, "mass": 3 * s, "freezeRotation": "xz"},
            nav_agent(speed, 0.6 * s, 1.8 * s),
            animator(creature_states(s)),
            {"type": "AudioSource"},
        ],
        "children": [
            sense(reach),
            {"name": "model", "children": [body]},
            {"name": "mojeBronie", "position": [0.5 * s, 1.0 * s, 0.5 * s], "children": hand},
            {"name": "punktWystrzalu", "position": [0, 1.0 * s, 1.0 * s]},
            {"name": "punktWyrzutu", "position": [0, 1.4 * s, 0.9 * s], "euler": [-35, 0, 0]},
        ],
    }


# Machines shrug off small arms and fear explosives.
ARMOUR = {"pistolet": 2, "shotgun": 5, "m16": 4, "minigun": 8, "tesla": 25, "bazooka": 100,
          "c4": 120, "granat": 60, "katana": 5, "koktajl": 15, "miotaczInt": 1, "pila": 20,
          "topor": 5, "trucizna": 0, "noz": 1}


def machine(name, kind, behaviour, health, parts, collider, muzzle, muzzle_euler, speed,
            reach, radius, rocket="pociskiWroga/rakieta", lift=0.0, reward=False, clips=None):
    ctrl = {"type": "przeciwnikCtrl", "kimJestem": kind, "mojeZachownie": behaviour,
            "mojeZdrowie": health, "szybkoscObrotu": 0.8, "mojeAudio": ".",
            "mojPunktWystrzalu": "punktWystrzalu", "mojPunktWyrzutu": "punktWystrzalu",
            "efektKrwi": "efekty/podpalenie", "efektPodpalenia": "efekty/podpalenie",
            "efektTrucizny": "efekty/trucizna", "mr": "model/" + parts[0]["name"], "nma": ".",
            "sphere": "wykrywanie", "rakieta": rocket, "rb": "."}
    ctrl.update(ARMOUR)
    if reward:
        ctrl["zloteKlocki"] = REWARD
    size, centre = collider
    return {
        "name": name, "tag": "przeciwnik",
        "components": [
            ctrl,
            {"type": "BoxCollider", "size": size, "center": centre},
            {"type": "Body", "kinematic": True, "mass": 40, "freezeRotation": "xz"},
            nav_agent(speed, radius, max(2.0, size[1])),
            {"type": "AudioSource"},
        ] + ([controller(clips)] if clips else []),
        "children": [
            sense(reach, 1.0 + lift),
            {"name": "model", "children": parts},
            {"name": "punktWystrzalu", "position": muzzle, "euler": muzzle_euler},
        ],
    }


def tank(name, health, hull, turret, reach=40, speed=3.0, behaviour="BiegneDoGraczaIStrzelam"):
    parts = [
        part("kadlub", [3.0, 1.1, 5.0], [0, 0.75, 0], hull),
        part("gasienicaL", [0.7, 0.9, 5.2], [-1.5, 0.45, 0], "#2a2a2a"),
        part("gasienicaP", [0.7, 0.9, 5.2], [1.5, 0.45, 0], "#2a2a2a"),
        part("wieza", [1.9, 0.8, 2.2], [0, 1.7, -0.2], turret, children=[
            part("lufa", [0.25, 0.25, 2.6], [0, 0, 2.2], "#333333")]),
    ]
    # The turret sweeps slowly from side to side, looking for a target.
    clips = [state("idle", 7.0, loop=True, tracks=[
        track("model/wieza", "localEuler", [(0, [0, 0, 0]), (0.25, [0, 25, 0]), (0.75, [0, -25, 0]),
                                            (1, [0, 0, 0])], ease="easeInOut"),
        track("model/wieza/lufa", "localEuler", [(0, [0, 0, 0]), (0.5, [-6, 0, 0]),
                                                 (1, [0, 0, 0])], ease="easeInOut")])]
    return machine(name, "CzolgiemLubHelikopterem", behaviour, health, parts,
                   ([3.4, 2.1, 5.2], [0, 1.05, 0]), [0, 1.4, 4.2], [0, 0, 0], speed, reach, 2.2,
                   reward=True, clips=clips)


def helicopter(name, health, colour, reach=45, speed=6.0, behaviour="BiegneDoGraczaIStrzelam"):
    h = 8.0
    parts = [
        part("kadlub", [2.2, 2.0, 4.5], [0, h, 0], colour, children=[
            part("ogon", [0.5, 0.5, 4.0], [0, 0.3, -4.0], colour),
            part("wirnik", [9.0, 0.08, 0.5], [0, 1.25, 0], "#222222"),
            part("wirnik2", [0.5, 0.08, 9.0], [0, 1.25, 0], "#222222"),
            part("szyba", [1.6, 0.9, 0.2], [0, 0.3, 2.25], "#9fd3ff"),
        ]),
    ]
    # Its rockets dive at the player from above.
    return machine(name, "CzolgiemLubHelikopterem", behaviour, health, parts,
                   ([2.4, 2.2, 5.0], [0, h, 0]), [0, h - 1.2, 2.8], [20, 0, 0], speed, reach,
                   2.0, lift=h, clips=[state("idle", 0.3, loop=True, tracks=[
                       spin("model/kadlub/wirnik", 1), spin("model/kadlub/wirnik2", 1)])])


def bomber(name, health, colour, reach=60, speed=8.0):
    h = 15.0
    parts = [
        part("kadlub", [1.6, 1.5, 8.0], [0, h, 0], colour, children=[
            part("skrzydla", [12.0, 0.25, 2.0], [0, 0, 0.5], colour),
            part("statecznik", [4.0, 0.2, 1.0], [0, 0.4, -3.6], colour),
            part("ster", [0.2, 1.4, 1.0], [0, 1.0, -3.6], colour),
        ]),
    ]
    # The bomb bay sight: bombs leave ahead of the plane, so they fall on a player who is
    # within the bombing distance.
    return machine(name, "Bombowcem", "BiegneDoGraczaIStrzelamBezPrzerwy", health, parts,
                   ([12.0, 1.6, 8.0], [0, h, 0]), [0, h - 1.5, 16.0], [0, 0, 0], speed, reach,
                   2.5, rocket="pociskiWroga/bomba", lift=h)


def launcher(name, health, colour, reach=40):
    parts = [
        part("podwozie", [2.6, 1.2, 4.6], [0, 0.8, 0], colour),
        part("kabina", [2.4, 1.2, 1.4], [0, 1.9, 1.6], colour),
        part("wyrzutnia", [1.8, 0.9, 2.6], [0, 2.0, -0.6], "#4a4a4a", euler=[-10, 0, 0]),
    ]
    # The rack lifts and settles, as if taking aim.
    clips = [state("idle", 5.0, loop=True, tracks=[
        track("model/wyrzutnia", "localEuler", [(0, [-10, 0, 0]), (0.5, [-22, 0, 0]),
                                                (1, [-10, 0, 0])], ease="easeInOut")])]
    return machine(name, "WyrzutniaRakiet", "StojeIStrzelam", health, parts,
                   ([2.8, 2.6, 4.8], [0, 1.3, 0]), [0, 1.3, 3.0], [0, 0, 0], 2.0, reach, 2.0,
                   clips=clips)


# --- The units of the spawners, in the order of their table --------------------------------

UNITS = []


def units():
    u = [
        ("czolg1", tank("czolg1", 300, "#5d6b3c", "#4e5a32")),
        ("czolg2", tank("czolg2", 450, "#7a6a4a", "#665a3e", speed=2.5)),
        ("czolg3", tank("czolg3", 600, "#3c4b5d", "#33404f", reach=50, speed=2.0)),
        ("bombowiec1", bomber("bombowiec1", 250, "#6b6f78")),
        ("bombowiec2", bomber("bombowiec2", 350, "#3f4650", speed=10.0)),
        ("helikopter1", helicopter("helikopter1", 200, "#44573a")),
        ("helikopter2", helicopter("helikopter2", 300, "#2f2f35", speed=7.0,
                                   behaviour="BiegneDoGraczaIStrzelamBezPrzerwy")),
        ("wyrzutnia1", launcher("wyrzutnia1", 300, "#556b2f")),
        ("wyrzutnia2", launcher("wyrzutnia2", 400, "#6b5a2f")),
        # People: the spawner puts a skin on them. Their names say "zombie", the kind whose
        # counter the spawner raised for them, so that their removal lowers it again.
        ("zombie_pistolet", person("zombie_pistolet", "zombie", "Pistolet",
                                   "BiegneDoGraczaIStrzelam")),
        ("zombie_shotgun", person("zombie_shotgun", "zombie", "Shotgun",
                                  "BiegneDoGraczaIStrzelam", health=120)),
        ("zombie_m16", person("zombie_m16", "zombie", "M16", "StojeIStrzelam", reach=35)),
        ("zombie_miecz", person("zombie_miecz", "zombie", "MieczSzeroki", "BiegneDoGracza",
                                health=140, speed=4.5)),
        ("zombie_granat", person("zombie_granat", "zombie", "Pistolet",
                                 "StojeIRzucamPrzedmiotami", thrown="Granat", reach=22)),
        ("pokemon1", creature("pokemon1", ("#ff8a2a", "#ffb060", "#c85a10"),
                              "BiegneDoGraczaIStrzelamBezPrzerwy", 60, 6.0, size=0.7)),
        ("pokemon2", creature("pokemon2", ("#4a8fe0", "#7ab0f0", "#2a5a9a"), "BiegneDoGracza",
                              200, 3.0, size=1.4)),
        ("pokemon3", creature("pokemon3", ("#f0d020", "#fff070", "#b09010"),
                              "BiegneDoGraczaIStrzelam", 90, 5.0)),
        ("pokemon4", creature("pokemon4", ("#8a50c0", "#b080e0", "#5a2a8a"),
                              "StojeIRzucamPrzedmiotami", 80, 3.0, reach=24, thrown="Koktajl")),
        ("pokemon5", creature("pokemon5", ("#c02030", "#e05060", "#801020"),
                              "BiegneDoGraczaIStrzelamBezPrzerwy", 400, 4.0, size=2.0,
                              damage={"pistolet": 5, "shotgun": 15, "m16": 10}, reward=True)),
    ]
    assert len(u) == 19
    for name, t in u:
        write("wszystkieJednostki/" + name, t)
        UNITS.append("wszystkieJednostki/" + name)


# --- Enemies placed in the levels ----------------------------------------------------------

def placed():
    """Looks and loadouts of the placed enemies; their names carry the kind's counter word."""
    p = {
        "zolnierz_pistolet": person("zolnierz_pistolet", "zolnierz", "Pistolet"),
        "zolnierz_m16": person("zolnierz_m16", "zolnierz", "M16", reach=35),
        "zolnierz_shotgun": person("zolnierz_shotgun", "zolnierz", "Shotgun",
                                   "BiegneDoGraczaIStrzelam", health=120),
        "zolnierz_granat": person("zolnierz_granat", "zolnierz", "Pistolet",
                                  "StojeIRzucamPrzedmiotami", thrown="Granat", reach=22),
        "zolnierz_tarcza": person("zolnierz_tarcza", "zolnierz", "M16", "StojeIStrzelam",
                                  health=160, shield=True, breaks=True, reach=35),
        "policjant_pistolet": person("policjant_pistolet", "policjant", "Pistolet",
                                     "BiegneDoGraczaIStrzelam"),
        "policjant_shotgun": person("policjant_shotgun", "policjant", "Shotgun",
                                    "BiegneDoGraczaIStrzelamBezPrzerwy", health=120),
        "policjant_tarcza": person("policjant_tarcza", "policjant", "Pistolet", "StojeIStrzelam",
                                   health=150, shield=True),
        "terrorysta_m16": person("terrorysta_m16", "terrorysta", "M16", "BiegneDoGraczaIStrzelam",
                                 reach=30),
        "terrorysta_koktajl": person("terrorysta_koktajl", "terrorysta", "Pistolet",
                                     "StojeIRzucamPrzedmiotami", thrown="Koktajl", reach=22),
        "terrorysta_c4": person("terrorysta_c4", "terrorysta", "Pistolet",
                                "StojeIRzucamPrzedmiotami", thrown="C4", reach=20),
        "terrorysta_kusza": person("terrorysta_kusza", "terrorysta", "Kusza", "StojeIStrzelam",
                                   reach=40),
        "terrorysta_tchorz": person("terrorysta_tchorz", "terrorysta", "Pistolet", "Tchorz"),
        "zombie_tasak": person("zombie_tasak", "zombie", "Tasak", "BiegneDoGracza", speed=4.0),
        "zombie_kosa": person("zombie_kosa", "zombie", "Kosa", "BiegneDoGracza", health=130,
                              speed=3.5),
        "zombie_topor": person("zombie_topor", "zombie", "Pistolet", "StojeIRzucamPrzedmiotami",
                               thrown="Topor", reach=20),
        "zombie_luk": person("zombie_luk", "zombie", "Luk", "StojeIStrzelam", reach=40),
        "zombie_pasywny": person("zombie_pasywny", "zombie", "NozDuzy", "Pasywny"),
        "gangster_neutralny": person("gangster_neutralny", "gangster", "Pistolet", "Neutralny"),
        "robotnik_mlot": person("robotnik_mlot", "robotnik", "BronSredniowiecznaA",
                                "BiegneDoGracza", health=150, speed=3.0),
        "rycerz_miecz": person("rycerz_miecz", "robotnik", "MieczWaski",
                               "BiegneDoGraczaIStrzelamBezPrzerwy", health=180, shield=True,
                               speed=4.0),
        "rycerz_topor": person("rycerz_topor", "gangster", "BronSredniowiecznaB",
                               "BiegneDoGracza", health=200, speed=3.2, reward=True),
    }
    for name, t in p.items():
        write("przeciwnicy/" + name, t)


# --- Scenery for the generator -------------------------------------------------------------

def scenery_piece(name, parts):
    """The solid, visible part is child 0, so the generator can switch it off while it tests
    the ground under it."""
    write("sceneria/" + name, {"name": name, "children": [{"name": "bryla", "children": parts}]})


def scenery():
    scenery_piece("drzewo", [
        part("pien", [0.8, 4.0, 0.8], [0, 2.0, 0], "#6b4a2a", collider=True),
        part("korona", [4.0, 3.5, 4.0], [0, 5.2, 0], "#2f7a2f", shape="Sphere"),
    ])
    scenery_piece("skala", [
        part("glaz", [5.0, 2.6, 4.0], [0, 1.3, 0], "#8a8a8a", collider=True, euler=[0, 25, 0]),
        part("kamien", [2.0, 1.2, 2.0], [3.2, 0.6, 1.5], "#7a7a7a", collider=True),
    ])
    scenery_piece("dom", [
        part("sciany", [8.0, 4.0, 7.0], [0, 2.0, 0], "#d8c8a8", collider=True),
        part("dach", [8.6, 1.2, 7.6], [0, 4.6, 0], "#8a3a2a", collider=True),
        part("drzwi", [1.2, 2.2, 0.1], [0, 1.1, 3.52], "#5a3a1a"),
    ])
    scenery_piece("mur", [
        part("sciana", [10.0, 2.2, 1.0], [0, 1.1, 0], "#a0a0a0", collider=True),
    ])
    posts = [part("slup%d" % i, [0.3, 2.0, 0.3], [x, 7.4, z], "#5a4028")
             for i, (x, z) in enumerate([(-1.8, -1.8), (1.8, -1.8), (-1.8, 1.8), (1.8, 1.8)])]
    scenery_piece("wieza", [
        part("nogi", [3.0, 6.0, 3.0], [0, 3.0, 0], "#7a5a3a", collider=True),
        part("platforma", [4.0, 0.4, 4.0], [0, 6.2, 0], "#5a4028", collider=True),
        part("daszek", [4.2, 0.3, 4.2], [0, 8.5, 0], "#8a3a2a"),
    ] + posts)
    return ["sceneria/drzewo", "sceneria/skala", "sceneria/dom", "sceneria/mur",
            "sceneria/wieza"]


# --- The levels ----------------------------------------------------------------------------

def enemy(template, name, x, z, **ctrl):
    """One placed enemy, at (x, z) from the player's start, facing the start. Enemies stand on
    the ground, one unit below the start point."""
    o = {"template": template, "name": name, "position": [x, -1, z], "euler": [0, face(x, z), 0]}
    if ctrl:
        c = {"type": "przeciwnikCtrl"}
        c.update(ctrl)
        o["components"] = [c]
    return o


def pool(name, x, z, yaw):
    """Water with one shark in it (tools/make_mobs.py), on the ground like the enemies."""
    return {"template": "zwierzeta/basen", "name": name, "position": [x, -1, z],
            "euler": [0, yaw, 0]}


def level(index, title, enemies):
    names = [e["name"] for e in enemies]
    assert len(names) == len(set(names)), "names must be unique within a level"
    write("levels/poziom%d" % index, {
        "name": "Level%d" % index,
        "comment": "%s. Every child is one enemy: the level's goal is their number." % title,
        "active": False, "children": enemies})


def levels():
    P = "przeciwnicy/"
    W = "wszystkieJednostki/"
    # 0: the outskirts, played with the pistol alone: few, frail enemies, one way each, and
    # none within reach of the start, so the player has a moment to look round.
    level(0, "Outskirts", [
        enemy(P + "zombie_tasak", "zombie_1", 14, 30, mojeZdrowie=50),
        enemy(P + "zolnierz_pistolet", "zolnierz_1", -30, 20, mojeZdrowie=60),
        enemy(P + "zolnierz_pistolet", "zolnierz_2", 32, -22, mojeZdrowie=60),
        enemy(P + "zombie_tasak", "zombie_2", -20, -32, mojeZdrowie=50),
        enemy(P + "gangster_neutralny", "gangster_neutralny_1", 8, -34, mojeZdrowie=60),
    ])
    # 1: the farm. Shotguns that come at you, rifles that hold, the first grenades and bolts.
    level(1, "The farm", [
        enemy(P + "zolnierz_shotgun", "zolnierz_1", 14, 26),
        enemy(P + "zolnierz_shotgun", "zolnierz_2", -16, 24),
        enemy(P + "zolnierz_m16", "zolnierz_3", 0, 40),
        enemy(P + "zolnierz_m16", "zolnierz_4", 30, 20),
        enemy(P + "zolnierz_granat", "zolnierz_5", -22, 8),
        enemy(P + "terrorysta_kusza", "terrorysta_1", 35, -10),
        enemy(P + "zombie_kosa", "zombie_1", -10, -25),
        enemy(P + "zombie_pasywny", "zombie_2", 8, -18),
    ])
    # 2: the town. One policeman rushes in without pause; a tank rolls down the street.
    level(2, "The town", [
        enemy(P + "policjant_shotgun", "policjant_1", 20, 40),
        enemy(P + "policjant_pistolet", "policjant_2", -22, 30),
        enemy(P + "policjant_tarcza", "policjant_3", 0, 34),
        enemy(P + "terrorysta_m16", "terrorysta_1", 36, -8),
        enemy(P + "terrorysta_m16", "terrorysta_2", -36, -8),
        enemy(P + "terrorysta_m16", "terrorysta_3", 10, -38),
        enemy(P + "terrorysta_koktajl", "terrorysta_4", -14, 26),
        enemy(P + "terrorysta_tchorz", "terrorysta_5", 24, 16),
        enemy(W + "czolg1", "czolg_1", 0, 55),
    ])
    # 3: the quarry. Rockets from afar and a helicopter overhead, bowmen on the rocks.
    level(3, "The quarry", [
        enemy(W + "wyrzutnia1", "wyrzutnia_1", 45, 45),
        enemy(W + "helikopter1", "helikopter_1", -40, 40),
        enemy(P + "zolnierz_tarcza", "zolnierz_1", 12, 28),
        enemy(P + "zolnierz_tarcza", "zolnierz_2", -12, 28),
        enemy(P + "zombie_luk", "zombie_1", 26, 12),
        enemy(P + "zombie_luk", "zombie_2", -26, 12),
        enemy(P + "zombie_topor", "zombie_3", 8, 18),
        enemy(P + "zombie_topor", "zombie_4", -8, 18),
        enemy(P + "terrorysta_c4", "terrorysta_1", 0, -22),
        enemy(P + "robotnik_mlot", "robotnik_zombie_1", -20, -20),
    ])
    # 4: the wild. Creatures swarm, a bomber hunts from the start, tanks guard the pass.
    level(4, "The wild", [
        enemy(W + "pokemon1", "pokemon1_a", 16, 24),
        enemy(W + "pokemon1", "pokemon1_b", -16, 24),
        enemy(W + "pokemon3", "pokemon3_a", 28, 8),
        enemy(W + "pokemon3", "pokemon3_b", -28, 8),
        enemy(W + "pokemon2", "pokemon2_a", 0, 34),
        enemy(W + "pokemon4", "pokemon4_a", 10, -20),
        enemy(W + "pokemon4", "pokemon4_b", -10, -20),
        enemy(W + "bombowiec1", "bombowiec_1", 0, 70),
        enemy(W + "czolg2", "czolg_1", 40, 40),
        enemy(W + "czolg1", "czolg_2", -40, 40),
        enemy(P + "zombie_kosa", "zombie_1", 22, -12),
        enemy(P + "zombie_tasak", "zombie_2", -22, -12),
    ])
    # 5: the fortress. Everything at once: rockets from two sides, a bomber on the hunt, a
    # creature that does not stop, and armour round the walls.
    level(5, "The fortress", [
        enemy(W + "czolg3", "czolg_1", 30, 45),
        enemy(W + "czolg2", "czolg_2", -40, 40),
        enemy(W + "helikopter2", "helikopter_1", 0, 50, mojeZachownie="BiegneDoGraczaIStrzelam"),
        enemy(W + "helikopter1", "helikopter_2", -50, -20),
        enemy(W + "bombowiec2", "bombowiec_1", 45, -40),
        enemy(W + "wyrzutnia2", "wyrzutnia_1", -45, 50),
        enemy(W + "wyrzutnia1", "wyrzutnia_2", 50, 0),
        enemy(P + "zolnierz_tarcza", "zolnierz_1", 14, 36),
        enemy(P + "zolnierz_tarcza", "zolnierz_2", -14, 36),
        enemy(P + "zolnierz_m16", "zolnierz_3", 34, 16),
        enemy(P + "zolnierz_m16", "zolnierz_4", -34, 16),
        enemy(P + "rycerz_miecz", "rycerz_zolnierz_1", 20, -30),
        enemy(P + "rycerz_topor", "rycerz_zolnierz_2", -20, -30),
        enemy(W + "pokemon5", "pokemon5_boss", -10, 52),
    ])


def ring(template, prefix, count, radius, start_angle=0, **ctrl):
    """Enemies spread round the start at one distance."""
    out = []
    for i in range(count):
        a = math.radians(start_angle + 360.0 * i / count)
        out.append(enemy(template, "%s_%d" % (prefix, i + 1), round(radius * math.sin(a), 1),
                         round(radius * math.cos(a), 1), **ctrl))
    return out


def row(template, prefix, count, z, spacing, x0=0, **ctrl):
    """Enemies side by side across the way ahead (or behind, with a negative z)."""
    first = x0 - spacing * (count - 1) / 2
    return [enemy(template, "%s_%d" % (prefix, i + 1), round(first + spacing * i, 1), z, **ctrl)
            for i in range(count)]


def later_levels():
    """Levels 6 to 14: more enemies, tougher kinds and mixes, each with its own layout."""
    P = "przeciwnicy/"
    W = "wszystkieJednostki/"
    # 6: the docks. Two lines of terrorists across the quay, firebombs behind them.
    level(6, "The docks", row(P + "terrorysta_m16", "terrorysta", 4, 30, 12) +
          row(P + "terrorysta_koktajl", "terrorysta_ogien", 3, 42, 14) + [
              enemy(P + "terrorysta_c4", "terrorysta_c4_1", -30, -10),
              enemy(P + "policjant_shotgun", "policjant_1", 30, -15),
              enemy(W + "wyrzutnia1", "wyrzutnia_1", 0, 60),
              pool("basen_1", 0, -24, 90)])
    # 7: the forest. Bowmen and axe throwers all round in the trees, a creature pack, a
    # helicopter above the canopy.
    level(7, "The forest", ring(P + "zombie_luk", "zombie_luk", 5, 32, 15) +
          ring(P + "zombie_topor", "zombie_topor", 3, 20, 60) + [
              enemy(W + "pokemon3", "pokemon3_a", 12, -30),
              enemy(W + "pokemon3", "pokemon3_b", -12, -30),
              enemy(W + "helikopter1", "helikopter_1", 0, 45)])
    # 8: the prison yard. A square of police with shields at the corners and two tanks at the
    # gates.
    level(8, "The prison yard", [
        enemy(P + "policjant_tarcza", "policjant_tarcza_1", 25, 25),
        enemy(P + "policjant_tarcza", "policjant_tarcza_2", -25, 25),
        enemy(P + "policjant_tarcza", "policjant_tarcza_3", 25, -25),
        enemy(P + "policjant_tarcza", "policjant_tarcza_4", -25, -25)] +
        row(P + "policjant_pistolet", "policjant", 3, 30, 10) +
        row(P + "policjant_shotgun", "policjant_szturm", 2, -32, 16) + [
        enemy(W + "czolg1", "czolg_1", 45, 0), enemy(W + "czolg2", "czolg_2", -45, 0)])
    # 9: the desert. Open ground, rockets from three sides, a bomber and shielded riflemen.
    level(9, "The desert", [
        enemy(W + "wyrzutnia1", "wyrzutnia_1", 50, 30),
        enemy(W + "wyrzutnia2", "wyrzutnia_2", -50, 30),
        enemy(W + "wyrzutnia1", "wyrzutnia_3", 0, -55),
        enemy(W + "bombowiec1", "bombowiec_1", 0, 70)] +
        ring(P + "zolnierz_tarcza", "zolnierz_tarcza", 4, 28, 45) +
        row(P + "zolnierz_granat", "zolnierz_granat", 2, 18, 20))
    # 10: the castle. Knights charge without pause, a worker with a hammer, bowmen on the
    # wall behind them.
    level(10, "The castle", row(P + "rycerz_miecz", "rycerz_zolnierz_miecz", 3, 28, 10) +
          row(P + "rycerz_topor", "rycerz_zolnierz_topor", 2, 36, 16) +
          row(P + "zombie_luk", "zombie_luk", 4, 48, 12) + [
              enemy(P + "robotnik_mlot", "robotnik_zombie_1", -25, -20),
              enemy(P + "zombie_kosa", "zombie_kosa_1", 25, -20),
              enemy(P + "terrorysta_kusza", "terrorysta_kusza_1", 0, -40)])
    # 11: the swamp. A swarm of creatures from every side, grenadiers in the reeds.
    level(11, "The swamp", ring(W + "pokemon1", "pokemon1", 4, 26) +
          ring(W + "pokemon3", "pokemon3", 3, 34, 30) +
          ring(W + "pokemon4", "pokemon4", 3, 20, 90) + [
              enemy(W + "pokemon2", "pokemon2_a", 0, 40),
              enemy(W + "pokemon2", "pokemon2_b", 0, -40),
              enemy(P + "zolnierz_granat", "zolnierz_granat_1", 30, 30),
              enemy(P + "zolnierz_granat", "zolnierz_granat_2", -30, 30),
              pool("bagno_1", 12, -12, 45)])
    # 12: the airfield. Two helicopters and two bombers over the runway, a launcher at its end,
    # riflemen along it.
    level(12, "The airfield", [
        enemy(W + "helikopter1", "helikopter_1", 35, 35),
        enemy(W + "helikopter2", "helikopter_2", -35, 35, mojeZachownie="BiegneDoGraczaIStrzelam"),
        enemy(W + "bombowiec1", "bombowiec_1", 50, -40),
        enemy(W + "bombowiec2", "bombowiec_2", -50, -40),
        enemy(W + "wyrzutnia2", "wyrzutnia_1", 0, 60)] +
        row(P + "zolnierz_m16", "zolnierz", 5, 22, 9) +
        row(P + "zolnierz_shotgun", "zolnierz_szturm", 2, -20, 14))
    # 13: the city centre. Police and terrorists fight over the square under two tanks and a
    # helicopter that never stops.
    level(13, "The city centre", ring(P + "policjant_shotgun", "policjant_szturm", 3, 24, 0) +
          ring(P + "terrorysta_m16", "terrorysta", 4, 34, 45) +
          row(P + "terrorysta_koktajl", "terrorysta_ogien", 2, -28, 20) + [
              enemy(P + "policjant_tarcza", "policjant_tarcza_1", 0, 18),
              enemy(P + "terrorysta_c4", "terrorysta_c4_1", -20, -10),
              enemy(W + "czolg2", "czolg_1", 45, 40), enemy(W + "czolg3", "czolg_2", -45, 40),
              enemy(W + "helikopter2", "helikopter_1", 0, -50)])
    # 14: the last stand. The strongest of every kind at once, and the great creature.
    level(14, "The last stand", [
        enemy(W + "pokemon5", "pokemon5_boss", 0, 45),
        enemy(W + "czolg3", "czolg_1", 40, 40), enemy(W + "czolg3", "czolg_2", -40, 40),
        enemy(W + "helikopter2", "helikopter_1", 45, -30),
        enemy(W + "bombowiec2", "bombowiec_1", -45, -45),
        enemy(W + "wyrzutnia2", "wyrzutnia_1", 55, 5),
        enemy(W + "wyrzutnia2", "wyrzutnia_2", -55, 5)] +
        ring(P + "rycerz_miecz", "rycerz_zolnierz_miecz", 3, 22, 30) +
        ring(P + "zolnierz_tarcza", "zolnierz_tarcza", 4, 30, 0) +
        row(P + "terrorysta_m16", "terrorysta", 3, -26, 12) + [
            enemy(P + "rycerz_topor", "rycerz_zolnierz_topor_1", 15, -15),
            enemy(P + "zolnierz_granat", "zolnierz_granat_1", -15, -15)])


# Where the player starts in each level (the level object's position): each level is played
# on its own part of the ground, so the scenery around it differs.
LEVEL_STARTS = [[0, 1, 0], [25, 1, 10], [-30, 1, 20], [10, 1, -35], [-15, 1, -20], [40, 1, 40],
                [-35, 1, -35], [35, 1, -30], [0, 1, 35], [-40, 1, 0], [30, 1, 0],
                [-20, 1, 40], [20, 1, -40], [-30, 1, 30], [0, 1, 0]]


def spawners_and_generator(scenery_list):
    """Objects to hook into the campaign scene: the spawners (children of its spawner set-up)
    and the scenery generator."""
    write("levels/spawnPoint", {"name": "spawnPoint", "components": [{
        "type": "spawnPoint", "postacieTex": [skin(i) for i in range(len(SKINS))],
        "wszystkieJednostki": UNITS, "coIleSekundTworzycPrzeciwnika": 6,
        "poTyluSekundachPrzestanTworzycJednostke": 20,
        "poTyluSekundachTworzDalejJednostke": 15, "odlegoscMinMax": [20, 50],
        "maxIloscJednostek": 1}]})

    # Round the edge of the ground, each facing its middle.
    def spawner(name, pos, yaw):
        return {"template": "levels/spawnPoint", "name": name, "position": pos,
                "euler": [0, yaw, 0]}
    write("levels/spawnery", {"name": "spawnery", "children": [
        spawner("spawnPoint_zachod", [-95, 0, 0], 90),
        spawner("spawnPoint_wschod", [95, 0, 0], 270),
        spawner("spawnPoint_poludnie", [0, 0, -95], 0),
        spawner("spawnPoint_polnoc", [0, 0, 95], 180),
    ]})
    write("levels/generator", {"name": "Generator", "components": [{
        "type": "generator", "objectsToCreate": 12, "selectRange": {"min": 0, "max": 5},
        "sizeOfGrid": {"x": 5, "z": 5}, "randomize": True, "objects": scenery_list}]})


def banner_ui():
    """The level title, the points line, the fade and the level-completed banner."""
    def rect(anchor, pos, size, pivot=None):
        r = {"type": "UiRect", "anchorMin": anchor, "anchorMax": anchor, "anchoredPosition": pos,
             "size": size}
        if pivot:
            r["pivot"] = pivot
        return r

    def fill():
        return {"type": "UiRect", "anchorMin": [0, 0], "anchorMax": [1, 1], "size": [0, 0]}

    write("levels/poziomy", {
        "name": "Poziomy",
        "components": [{"type": "UiRect"}, {"type": "Canvas", "sortOrder": 5},
                       {"type": "poziomy", "txt": "Punkty", "lvl": "Tytul",
                        "efektKoniecGry": "Sciemnienie", "lvlCompleted": "LvlCompleted"}],
        "children": [
            {"name": "Tytul", "components": [
                rect([0.5, 1], [0, -20], [400, 40], [0.5, 1]),
                {"type": "Label", "text": "LEVEL 1", "fontSize": 28}]},
            {"name": "Punkty", "components": [
                rect([0.5, 1], [0, -62], [400, 32], [0.5, 1]),
                {"type": "Label", "text": "- POINTS: 0/0 -", "fontSize": 22,
                 "color": [1, 0.85, 0.3, 1]}]},
            # Darkens over the 2 s before the next scene and stays dark.
            {"name": "Sciemnienie", "components": [
                fill(), {"type": "Image", "color": [0, 0, 0, 0], "raycastTarget": False},
                fade(".", "sciemniaObraz", 2.0, 0, 1, default="jasno", ease="easeIn")]},
            # The banner drops in, overshoots a little and settles; the text pulses.
            {"name": "LvlCompleted", "components": [
                rect([0.5, 0.5], [0, 40], [720, 130]),
                controller([
                    state("ukryty", 1, loop=True),
                    state("anim_lvlCompleted", 2.0, tracks=[
                        track("Napis", "active", [(0, True)]),
                        track("Napis", "localScale", [(0, 0.2), (0.12, 1.12, "easeOut"),
                                                      (0.2, 1)]),
                        track("Napis", "alpha", [(0, 0), (0.12, 0.75)]),
                        track("Napis/Tekst", "color", [(0, [1, 0.9, 0.2, 0]),
                                                       (0.12, [1, 0.9, 0.2, 1]),
                                                       (0.4, [1, 1, 0.6, 1]),
                                                       (0.7, [1, 0.9, 0.2, 1])])])])],
             "children": [{"name": "Napis", "active": False, "components": [
                 fill(), {"type": "Image", "color": [0.1, 0.1, 0.1, 0.75],
                          "raycastTarget": False}],
                 "children": [{"name": "Tekst", "components": [
                     fill(), {"type": "Label", "text": "LEVEL COMPLETED", "fontSize": 56,
                              "color": [1, 0.9, 0.2, 1]}]}]}]},
        ]})


def main():
    global PERSON_MODELS
    skins()
    PERSON_MODELS = weapon_models()
    effects()
    projectiles()
    reward()
    units()
    placed()
    levels()
    later_levels()
    spawners_and_generator(scenery())
    banner_ui()


if __name__ == "__main__":
    main()
