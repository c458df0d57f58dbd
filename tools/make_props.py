#!/usr/bin/env python3
"""Writes the level props and the house advertisement, and hooks them into the scenes:

- nagrody/moneta: a coin pick-up; nagrody/zloteKlocki (the reward enemies drop) is a coin
  that falls to the ground (written by make_enemies.py the same way);
- levels/chata: a hut whose door swings open while the player stands in the doorway;
- levels/cela: a prison cell whose barred door slides open for the player;
- levels/monety: the coins placed in each campaign level, one group per level of "Lvl1"
  (read from its "enemiesLevels"), at that level's start;
- reklamy/kostka: the game's own rewarded clip for the house advertisements.

The scenes get their own subtrees, replaced by name on every run, so the script can run again
after the levels are regenerated: "Lvl1" gets "MonetyPoziomow" and "Budynki" and the
level-based spawn set-up on "Spawnery", "Prison Scene" gets "Cele".

usage: tools/make_props.py
"""
import json
import math
import os
import subprocess
import sys

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
CONTENT = os.path.join(ROOT, "content")
FORMAT = os.path.join(ROOT, "tools", "format_json.py")


def save(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        json.dump(data, f, ensure_ascii=False)
    subprocess.run([sys.executable, FORMAT, path], check=True)


def write(resource, data):
    save(os.path.join(CONTENT, "resources", resource + ".json"), data)


def rnd(v):
    return [round(x, 3) for x in v]


def box(name, size, pos, colour, collider=True, shape="Box", euler=None):
    o = {"name": name, "position": rnd(pos)}
    if euler:
        o["euler"] = euler
    o["components"] = [{"type": "Renderer", "shape": shape, "size": rnd(size), "colour": colour}]
    if collider:
        o["components"].append({"type": "BoxCollider", "size": rnd(size)})
    return o


# --- Coins ---------------------------------------------------------------------------------

COIN = "nagrody/moneta"


def coins():
    # The trigger is a box, so the dropped coin can add a solid sphere of its own.
    # On the layer shots pass through, so a coin never shields an enemy.
    write(COIN, {
        "name": "moneta", "layer": "IgnoreRay",
        "comment": "One coin for the player's character; gone after 15 s when left alone.",
        "components": [{"type": "BoxCollider", "isTrigger": True, "size": [1.6, 2.0, 1.6]},
                       {"type": "zbieranieCtrl"}],
        "children": [
            box("model", [0.9, 0.12, 0.9], [0, 0, 0], "#f5c518", False, "Cylinder", [90, 0, 0]),
            box("srodek", [0.55, 0.14, 0.55], [0, 0, 0], "#ffe066", False, "Cylinder",
                [90, 0, 0]),
        ]})
    write("nagrody/zloteKlocki", {
        "template": COIN, "name": "zloteKlocki",
        "components": [{"type": "Body", "mass": 1, "freezeRotation": "xyz"},
                       {"type": "SphereCollider", "radius": 0.45}]})


def coin_groups(levels):
    """One group per level, at the level's start: a short trail ahead of the player and a ring
    a little further out, turned a bit from level to level."""
    groups = []
    for index, level in enumerate(levels):
        children = []
        # Beside the line of sight and low, so the trail does not hide what is ahead.
        for i in range(4):
            children.append({"template": COIN, "name": "moneta_%d" % (i + 1),
                             "position": [2.5, -0.4, 4 + 3 * i]})
        for i in range(6):
            a = math.radians(index * 20 + i * 60)
            children.append({"template": COIN, "name": "moneta_%d" % (i + 5),
                             "position": rnd([math.sin(a) * 12, 0, math.cos(a) * 12])})
        groups.append({"name": level["name"], "active": False,
                       "position": level.get("position", [0, 1, 0]), "children": children})
    write("levels/monety", {
        "name": "MonetyPoziomow",
        "comment": "Child i holds the coins of level i; only the level played shows its own.",
        "components": [{"type": "monetyPoziomu"}], "children": groups})


# --- Huts with swinging doors --------------------------------------------------------------

def hut():
    wall, roof, wood = "#c9b48a", "#7a3b2a", "#6b4423"
    w, d, h = 7.0, 6.0, 3.5          # outside size
    door_w, door_h = 1.8, 2.6
    side = (w - door_w) / 2
    children = [
        box("tyl", [w, h, 0.3], [0, h / 2, -d / 2], wall),
        box("lewa", [0.3, h, d], [-w / 2, h / 2, 0], wall),
        box("prawa", [0.3, h, d], [w / 2, h / 2, 0], wall),
        box("przodLewy", [side, h, 0.3], [-(door_w + side) / 2, h / 2, d / 2], wall),
        box("przodPrawy", [side, h, 0.3], [(door_w + side) / 2, h / 2, d / 2], wall),
        box("nadproze", [door_w, h - door_h, 0.3], [0, (h + door_h) / 2, d / 2], wall),
        box("dach", [w + 0.6, 0.4, d + 0.6], [0, h + 0.2, 0], roof),
        {
            "name": "Drzwi",
            "comment": "The doorway: standing in it, on either side, swings the leaf open.",
            "position": [0, 0, d / 2],
            "components": [
                {"type": "BoxCollider", "isTrigger": True, "size": [door_w + 0.6, door_h, 4.0],
                 "center": [0, door_h / 2, 0]},
                {"type": "otworzDrzwi", "drzwi": "Drzwi/Zawias", "bc1": "Drzwi/Zawias/Skrzydlo",
                 "bc2": "Drzwi/Prog"},
            ],
            "children": [
                {"name": "Zawias", "position": [-door_w / 2, 0, 0], "children": [
                    box("Skrzydlo", [door_w, door_h, 0.12], [door_w / 2, door_h / 2, 0], wood),
                    box("Klamka", [0.12, 0.12, 0.25], [door_w - 0.25, 1.1, 0], "#d8c060", False),
                ]},
                {"name": "Prog", "position": [0, door_h / 2, -0.2],
                 "components": [{"type": "BoxCollider", "size": [door_w, door_h, 0.12]}]},
            ],
        },
    ]
    write("levels/chata", {"name": "chata", "comment": "A hut with a swinging door.",
                           "children": children})


HUTS = [("chata_1", [-60, 0, -62], 30), ("chata_2", [64, 0, -58], 320),
        ("chata_3", [-66, 0, 60], 150), ("chata_4", [58, 0, 66], 210)]


# --- Prison cells --------------------------------------------------------------------------

def cell():
    wall, bars = "#8d8d8d", "#30343a"
    w, d, h = 4.0, 4.0, 3.0
    bar_list = []
    for i in range(7):
        x = -1.5 + i * 0.5
        bar_list.append(box("pret_%d" % (i + 1), [0.08, h, 0.08], [x, h / 2, 0], bars, False,
                            "Cylinder"))
    bar_list.append(box("poprzeczka_1", [w - 0.2, 0.1, 0.1], [0, 0.9, 0], bars, False))
    bar_list.append(box("poprzeczka_2", [w - 0.2, 0.1, 0.1], [0, 2.2, 0], bars, False))

    def state(name, length, loop=False):
        return {"name": name, "length": length, "loop": loop}
    anim = {
        "type": "AnimationController",
        "parameters": [{"name": "open", "type": "bool"}],
        "layers": [{"name": "Base", "default": "zamknieta", "states": [
            state("zamknieta", 1, True), state("otwieranie", 1.2), state("otwarta", 1, True),
            state("zamykanie", 1.2)], "transitions": [
            {"from": "zamknieta", "to": "otwieranie", "when": [{"parameter": "open", "is": True}]},
            {"from": "otwieranie", "to": "otwarta"},
            {"from": "otwarta", "to": "zamykanie", "when": [{"parameter": "open", "is": False}]},
            {"from": "zamykanie", "to": "zamknieta"}]}]}
    children = [
        box("tyl", [w, h, 0.3], [0, h / 2, -d / 2], wall),
        box("lewa", [0.3, h, d], [-w / 2, h / 2, 0], wall),
        box("prawa", [0.3, h, d], [w / 2, h / 2, 0], wall),
        box("sufit", [w + 0.3, 0.3, d + 0.3], [0, h + 0.15, 0], wall),
        box("prycza", [1.0, 0.5, 2.2], [1.3, 0.25, -0.7], "#6b4423"),
        {
            "name": "Drzwi",
            "comment": "The barred door slides aside while the player stands before it.",
            "position": [0, 0, d / 2],
            "components": [
                anim,
                {"type": "BoxCollider", "isTrigger": True, "size": [w - 0.4, h, 3.0],
                 "center": [0, h / 2, 0.9]},
                {"type": "celaCtrl", "anim": "Drzwi"},
                {"type": "ruchDrzwiCeli", "anim": "Drzwi", "krata": "Drzwi/Krata",
                 "przesuniecie": [-(w - 0.3), 0, 0.25]},
            ],
            "children": [{"name": "Krata", "components": [
                {"type": "BoxCollider", "size": [w - 0.3, h, 0.15], "center": [0, h / 2, 0]}],
                "children": bar_list}],
        },
    ]
    write("levels/cela", {"name": "cela", "comment": "A prison cell with a sliding barred door.",
                          "children": children})


CELLS = [("cela_%d" % (i + 1), [-13.5 + 4.5 * i, 0, -22]) for i in range(7)]


# --- The house advertisement ---------------------------------------------------------------

def rect(anchor_min, anchor_max, pos=(0, 0), size=(0, 0), pivot=(0.5, 0.5)):
    return {"type": "UiRect", "anchorMin": list(anchor_min), "anchorMax": list(anchor_max),
            "pivot": list(pivot), "anchoredPosition": list(pos), "size": list(size)}


def full():
    return rect((0, 0), (1, 1))


def label(name, text, size, pos, box_size, colour="#ffffff"):
    return {"name": name, "components": [rect((0.5, 0.5), (0.5, 0.5), pos, box_size),
                                         {"type": "Label", "text": text, "fontSize": size,
                                          "color": colour, "align": "Center"}]}


def square(name, pos, side, colour):
    return {"name": name, "components": [rect((0.5, 0.5), (0.5, 0.5), pos, (side, side)),
                                         {"type": "Image", "color": colour,
                                          "raycastTarget": False}]}


def ad_frame(name, background, title, line, cubes):
    kids = [{"name": "Tlo", "components": [full(), {"type": "Image", "color": background,
                                                    "raycastTarget": False}]}]
    kids += [square("kostka_%d" % (i + 1), p, s, c) for i, (p, s, c) in enumerate(cubes)]
    kids += [label("Tytul", title, 64, (0, 190), (1100, 90)),
             label("Opis", line, 30, (0, -230), (1100, 50), "#fff3c0")]
    return {"name": name, "active": False, "components": [full()], "children": kids}


def house_ad():
    grass, dirt, stone, gold, red = "#5b8c3a", "#8b5a2b", "#8d8d8d", "#f5c518", "#c0392b"
    s = 64
    wall = [((x * s - 96, y * s - 60), s - 4, stone) for y in range(3) for x in range(4)]
    house = wall + [((x * s - 128, 3 * s - 60), s - 4, red) for x in range(5)]
    frames = [
        ad_frame("Klatka_1", "#1d2b3a", "KOSTKA", "A world made of cubes.",
                 [((0, -40), 120, grass), ((0, -164), 120, dirt)]),
        ad_frame("Klatka_2", "#243b2a", "BUILD", "Take blocks from your bag and build.",
                 wall),
        ad_frame("Klatka_3", "#3a2a1d", "BUILD MORE", "A house, a wall, a whole prison yard.",
                 house),
        ad_frame("Klatka_4", "#3a1d24", "FIGHT", "Soldiers, tanks and creatures come in waves.",
                 [((-220 + 110 * i, -40), 80, c) for i, c in
                  enumerate([red, red, stone, red, red])]),
        ad_frame("Klatka_5", "#1d1d3a", "COLLECT", "Pick up coins and buy ammunition.",
                 [((-150 + 100 * i, -40 + (i % 2) * 40), 70, gold) for i in range(4)]),
        ad_frame("Klatka_6", "#111111", "KOSTKA", "Play again with your friends online!",
                 [((0, -40), 120, gold)]),
    ]
    write("reklamy/kostka", {
        "name": "ReklamaKostka",
        "comment": "The game's own rewarded clip: frames, a countdown, a close button at the end.",
        "components": [full(), {"type": "Canvas", "sortOrder": 100},
                       {"type": "HouseAdClip", "frames": "Klatki", "frameSeconds": 1.0,
                        "countdown": "Odliczanie", "progress": "Pasek/Wypelnienie",
                        "closeButton": "Zamknij"}],
        "children": [
            {"name": "Zaslona", "components": [full(), {"type": "Image", "color": "#000000"}]},
            {"name": "Klatki", "components": [full()], "children": frames},
            {"name": "Odliczanie", "components": [
                rect((1, 1), (1, 1), (-50, -50), (64, 64)),
                {"type": "Label", "text": "6", "fontSize": 34, "align": "Center"}]},
            {"name": "Pasek", "components": [
                rect((0, 0), (1, 0), (0, 24), (-80, 10), (0.5, 0.5)),
                {"type": "Image", "color": "#404040", "raycastTarget": False}],
             "children": [{"name": "Wypelnienie", "components": [
                 full(), {"type": "Image", "color": gold, "fillAmount": 0,
                          "raycastTarget": False}]}]},
            {"name": "Zamknij", "active": False, "components": [
                rect((1, 1), (1, 1), (-50, -50), (72, 72)),
                {"type": "Image", "color": "#f0f0f0"}, {"type": "Button"}],
             "children": [{"name": "Text", "components": [
                 full(), {"type": "Label", "text": "X", "fontSize": 36, "color": "#111111",
                          "align": "Center"}]}]},
            {"name": "Znak", "components": [
                rect((0, 1), (0, 1), (90, -40), (160, 40)),
                {"type": "Label", "text": "AD", "fontSize": 22, "color": "#bbbbbb",
                 "align": "Center"}]},
        ]})


# --- Hooking into the scenes ---------------------------------------------------------------

def scene_path(name):
    return os.path.join(CONTENT, "scenes", name + ".json")


def put_subtree(scene, subtree):
    """Replaces the scene's root object of the subtree's name, or adds it at the end."""
    path = scene_path(scene)
    with open(path, encoding="utf-8") as f:
        data = json.load(f)
    objects = data["objects"]
    for i, o in enumerate(objects):
        if o.get("name") == subtree["name"]:
            objects[i] = subtree
            break
    else:
        objects.append(subtree)
    save(path, data)
    return data


def campaign_levels():
    with open(scene_path("Lvl1"), encoding="utf-8") as f:
        data = json.load(f)
    for o in data["objects"]:
        if o.get("name") == "enemiesLevels":
            return o.get("children", [])
    sys.exit("make_props: Lvl1 has no enemiesLevels")


# The enemy kind the campaign's spawners make, by the number of unlocked levels ("lvl"; entry 0
# is never used once the profile exists). A player past the table keeps its last kind.
ENEMIES_ON_LEVELS = [
    "MC_Skins", "MC_Skins", "MC_Skins", "Czolgi", "MC_Skins", "Helikoptery", "Pokemony",
    "Bombowce", "MC_Skins", "Wyrzutnie_rakiet", "Pokemony", "Czolgi", "Helikoptery",
    "Bombowce", "Wyrzutnie_rakiet", "Pokemony", "MC_Skins"]


def hook_spawners():
    """The level-based set-up sits on the campaign's spawner set, whose children it adapts."""
    path = scene_path("Lvl1")
    with open(path, encoding="utf-8") as f:
        data = json.load(f)
    for o in data["objects"]:
        if o.get("name") == "Spawnery":
            comps = [c for c in o.get("components", []) if c.get("type") != "lvlBasedScript"]
            comps.append({"type": "lvlBasedScript", "lvlBased": True,
                          "enemiesOnLevels": ENEMIES_ON_LEVELS})
            o["components"] = comps
            break
    else:
        sys.exit("make_props: Lvl1 has no Spawnery")
    save(path, data)


def main():
    coins()
    hut()
    cell()
    house_ad()
    coin_groups(campaign_levels())
    hook_spawners()
    put_subtree("Lvl1", {"template": "levels/monety", "name": "MonetyPoziomow"})
    put_subtree("Lvl1", {"name": "Budynki", "comment": "Huts with swinging doors.", "children": [
        {"template": "levels/chata", "name": n, "position": p, "euler": [0, yaw, 0]}
        for n, p, yaw in HUTS]})
    put_subtree("Prison Scene", {"name": "Cele", "comment": "The cell block.", "children": [
        {"template": "levels/cela", "name": n, "position": p} for n, p in CELLS]})


if __name__ == "__main__":
    main()
