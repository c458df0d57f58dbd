#!/usr/bin/env python3
"""Writes the creatures that are not campaign soldiers: the shark of the water levels with its
pool (zwierzeta/), and the match's creature "enemy 1_bot" with the kinds placed in the match's
map (stwory/).

Built from boxes and spheres with colours, like the other figures. Run it from anywhere; it
rewrites the files it owns and nothing else:

    python3 tools/make_mobs.py
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from clips import controller, state, swing, track  # noqa: E402
from make_enemies import part, rnd, write  # noqa: E402


# --- The shark ----------------------------------------------------------------------------

GREY, BELLY, FIN = "#6f7f8f", "#d8dde2", "#56636f"


def shark():
    """Children in the order its swimming character expects: 0 the model (which the clips
    move), 1 the shadow under the water, 2 the fin above it, hidden when the shark dies."""
    model = {"name": "model", "children": [
        part("cialo", [0.9, 0.7, 2.6], [0, 0.4, 0], GREY, children=[
            part("brzuch", [0.8, 0.2, 2.3], [0, -0.3, 0.05], BELLY),
            part("pysk", [0.7, 0.5, 0.6], [0, 0.05, 1.5], GREY, children=[
                part("zeby", [0.6, 0.08, 0.3], [0, -0.22, 0.15], "#f4f4f0")]),
            part("szczeka", [0.6, 0.16, 0.55], [0, -0.32, 1.45], BELLY),
            part("pletwaL", [0.8, 0.08, 0.4], [-0.75, -0.15, 0.4], FIN, euler=[0, 20, -15]),
            part("pletwaP", [0.8, 0.08, 0.4], [0.75, -0.15, 0.4], FIN, euler=[0, -20, 15]),
            part("oko", [0.1, 0.12, 0.12], [0.44, 0.1, 1.1], "#111111"),
            part("oko2", [0.1, 0.12, 0.12], [-0.44, 0.1, 1.1], "#111111"),
        ]),
        {"name": "ogon", "position": [0, 0.4, -1.3], "children": [
            part("trzon", [0.4, 0.4, 0.8], [0, 0, -0.4], GREY),
            part("pletwaOgona", [0.1, 1.0, 0.4], [0, 0.1, -0.85], FIN, euler=[25, 0, 0])]},
    ]}
    cien = part("cien", [1.2, 0.02, 2.8], [0, 0.03, 0], "#1c3a5a80")
    pletwa = part("pletwa", [0.1, 0.7, 0.6], [0, 1.0, -0.1], FIN, euler=[-20, 0, 0])

    swim = [swing("model/ogon", 1, 18)]
    anim = controller([
        state("plywa", 0.8, loop=True, tracks=swim),
        # The jaw drops and snaps shut.
        state("gryzie", 0.4, tracks=swim + [
            track("model/cialo/szczeka", "localEuler",
                  [(0, [0, 0, 0]), (0.35, [30, 0, 0], "easeOut"), (1, [0, 0, 0])])]),
        state("dostal", 0.35, tracks=[
            track("model", "localEuler", [(0, [0, 0, 0]), (0.3, [0, 0, 18]), (1, [0, 0, 0])])]),
        # Belly up, and stays so.
        state("smierc", 1.5, tracks=[
            track("model", "localEuler", [(0, [0, 0, 0]), (0.6, [0, 0, 180])], ease="easeInOut"),
            track("model", "localPosition", [(0, [0, 0, 0]), (0.6, [0, 0.3, 0])])]),
    ], [
        {"from": ["plywa", "dostal"], "to": "gryzie", "when": [{"trigger": "Bite"}]},
        {"from": ["plywa", "gryzie"], "to": "dostal", "when": [{"trigger": "Hit"}]},
        {"from": "*", "to": "smierc", "when": [{"trigger": "Death"}]},
        {"from": "gryzie", "to": "plywa", "duration": 0.1},
        {"from": "dostal", "to": "plywa", "duration": 0.1},
    ], "plywa", [{"name": n, "type": "trigger"} for n in ("Bite", "Hit", "Death")] +
       [{"name": n, "type": "float"} for n in ("Forward", "Turn", "Roll")])

    write("zwierzeta/rekin", {
        "name": "rekin",
        "tag": "enemy",
        "comment": "Swims at the water's surface and chases the player's character.",
        "components": [
            # Its shape floats a little above the pool's floor, so it swims without scraping.
            {"type": "BoxCollider", "size": [0.9, 0.75, 3.2], "center": [0, 0.45, -0.2]},
            {"type": "Body", "mass": 200, "drag": 4, "angularDrag": 5, "useGravity": False},
            anim,
            {"type": "SharkCharacter"},
            {"type": "SharkChaseAttackScript"},
        ],
        "children": [model, cien, pletwa],
    })


def pool(name, size, sharks):
    """Water with a low kerb round it and its sharks in it. The pool is one child of its level
    and holds one shark, so the level's goal counts the shark once."""
    w, d = size
    kerb, k = 0.6, 0.5
    water = {"name": "woda", "position": [0, 0.2, 0], "components": [
        {"type": "Renderer", "shape": "Box", "size": [w, 0.4, d], "color": "#2e6fb0b0",
         "castShadows": False}]}
    edges = [
        part("brzegN", [w + 2 * k, kerb, k], [0, kerb / 2, d / 2 + k / 2], "#9a9080", collider=True),
        part("brzegS", [w + 2 * k, kerb, k], [0, kerb / 2, -d / 2 - k / 2], "#9a9080", collider=True),
        part("brzegE", [k, kerb, d], [w / 2 + k / 2, kerb / 2, 0], "#9a9080", collider=True),
        part("brzegW", [k, kerb, d], [-w / 2 - k / 2, kerb / 2, 0], "#9a9080", collider=True),
    ]
    fish = [{"template": "zwierzeta/rekin", "name": "rekin_%d" % (i + 1), "position": p,
             "euler": [0, e, 0]} for i, (p, e) in enumerate(sharks)]
    write("zwierzeta/" + name, {"name": name, "children": [water] + edges + fish})


# --- The match's creature ------------------------------------------------------------------

LOOKS = [("#c86428", "#e8a060", "#7a3a18"), ("#5a8a3a", "#a8d070", "#2f5a1f"),
         ("#6a4aa0", "#b89ae0", "#3a2a60")]
BEHAVIOURS = ["bardzoAgresywny", "agresywny", "neutralny", "pasywny", "tchorzliwy"]


def look(index, colours):
    """One look: the hit body tagged "przeciwnik", with its health bar as child 0 of child 0,
    its own animation and its hurt sound."""
    c1, c2, c3 = colours
    bar = {"name": "pasekTlo", "position": [0, 2.2, 0], "components": [
        {"type": "Renderer", "shape": "Box", "size": [1.04, 0.14, 0.04], "color": "#202020",
         "castShadows": False}],
        "children": [{"name": "pasek", "position": [0, 0, 0], "components": [
            # Deeper than its background, so it shows from either side.
            {"type": "Renderer", "shape": "Box", "size": [1.0, 0.1, 0.07], "color": "#30d040",
             "castShadows": False}]}]}
    body = part("cialo", [1.1, 1.0, 1.3], [0, 0.9, 0], c1, shape="Sphere", children=[
        part("glowa", [0.8, 0.75, 0.75], [0, 0.55, 0.45], c2, shape="Sphere"),
        part("okoL", [0.15, 0.15, 0.1], [-0.2, 0.7, 0.82], "#111111"),
        part("okoP", [0.15, 0.15, 0.1], [0.2, 0.7, 0.82], "#111111"),
        part("ogon", [0.25, 0.25, 0.9], [0, 0.1, -0.9], c3),
        part("nogaL", [0.3, 0.5, 0.3], [-0.3, -0.55, 0.1], c3),
        part("nogaP", [0.3, 0.5, 0.3], [0.3, -0.55, 0.1], c3),
    ])
    legs = [swing("model/cialo/nogaL", 0, 35), swing("model/cialo/nogaP", 0, -35)]
    anim = controller([
        state("idle", 1.2, loop=True, tracks=[
            track("model/cialo", "localScale", [(0, 1), (0.5, [1.04, 0.96, 1.04]), (1, 1)],
                  ease="easeInOut")]),
        state("bieg", 0.45, loop=True, tracks=legs + [swing("model/cialo/ogon", 1, 25)]),
    ], [
        {"from": "idle", "to": "bieg", "duration": 0.15,
         "when": [{"parameter": "biegnie", "is": True}]},
        {"from": "bieg", "to": "idle", "duration": 0.2,
         "when": [{"parameter": "biegnie", "is": False}]},
    ], "idle", [{"name": "biegnie", "type": "bool"}])
    return {"name": "postac%d" % (index + 1), "tag": "przeciwnik", "active": index == 0,
            "components": [{"type": "BoxCollider", "size": [1.1, 1.5, 1.5], "center": [0, 0.8, 0.1]},
                           anim, {"type": "AudioSource", "clip": "09_bol"}],
            "children": [bar, {"name": "model", "children": [body]}]}


def creature(behaviour="bardzoAgresywny", kind=0):
    """The creature's root carries its view, its agent, a kinematic body (so that the players'
    characters meet its sphere) and the controller; one child per look. The client that steers
    it streams its position; the other copies follow."""
    return {
        "name": "enemy 1_bot",
        "components": [
            {"type": "NetworkView", "observe": ["NetworkTransform"]},
            {"type": "NetworkTransform"},
            {"type": "Body", "kinematic": True, "mass": 3, "freezeRotation": "xz"},
            {"type": "NavAgent", "speed": 3.5, "acceleration": 10, "angularSpeed": 360,
             "radius": 0.6, "height": 1.8, "stoppingDistance": 1.5},
            {"type": "enemyCtrl", "mojaPostac": "postac%d" % (kind + 1),
             "mojeZachowanie": behaviour},
        ],
        "children": [look(i, c) for i, c in enumerate(LOOKS)] + [
            # It notices players here; rays pass through it.
            {"name": "wykrywanie", "layer": "IgnoreRay", "position": [0, 1, 0],
             "components": [{"type": "SphereCollider", "isTrigger": True, "radius": 8}]}],
    }


def creatures():
    # The one the room makes when a creature dies, and the kinds placed in the match's map.
    write("enemy 1_bot", creature())
    for i, b in enumerate(BEHAVIOURS):
        write("stwory/" + b, creature(b, i % 3))


def main():
    shark()
    pool("basen", (14, 10), [([0, 0, 0], 0)])
    creatures()


if __name__ == "__main__":
    main()
