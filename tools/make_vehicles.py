#!/usr/bin/env python3
"""Generates the match's vehicles (car, tank, walking robot, jet, propeller plane), their
projectiles and effects, the vehicle panels of the networked character and the vehicles of the
"Multiplayer" scene. Models are boxes, cylinders and spheres. Run from anywhere:
    python3 tools/make_vehicles.py
Standard library only."""
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from format_json import fmt  # noqa: E402

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "content")
RES = os.path.join(ROOT, "resources")


# A blast's look (colour None): a hot flash that cools into growing smoke, as every explosion.
BLAST = {"startColor": "#ffc53a", "colorOverLifetime": True, "endColor": "#3c322ca0",
         "endSizeScale": 3, "speedJitter": 0.85}


def write(path, obj):
    full = os.path.join(RES, path + ".json")
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "w") as f:
        f.write(fmt(obj, 0) + "\n")


def part(name, pos, size, colour, shape="Box", euler=None, collider=False, tag=None, children=None):
    o = {"name": name, "position": pos,
         "components": [{"type": "Renderer", "shape": shape, "size": size, "colour": colour}]}
    if euler:
        o["euler"] = euler
    if tag:
        o["tag"] = tag
    if collider:
        o["components"].append({"type": "BoxCollider", "size": size})
    if children:
        o["children"] = children
    return o


def health_bar(height, width=2.4):
    return {"name": "PasekHP", "position": [0, height, 0], "children": [
        part("Tlo", [0, 0, 0.01], [width, 0.22, 0.04], "#202020"),
        {"name": "Wypelnienie", "children": [part("Pasek", [0, 0, 0], [width, 0.18, 0.06], "#30d040")]},
    ]}


def wheel(name, pos, radius=0.42, width=0.3):
    d = radius * 2
    return {"name": name, "position": pos, "children": [
        part("Opona", [0, 0, 0], [d, width, d], "#1a1a1a", "Cylinder", [0, 0, 90]),
        part("Felga", [0, 0, 0], [d * 0.55, width + 0.02, d * 0.55], "#b0b0b0", "Cylinder", [0, 0, 90]),
    ]}


def reach(radius):
    return {"type": "SphereCollider", "isTrigger": True, "radius": radius}


def vehicle_root(name, tag, components, children):
    return {"name": name, "tag": tag, "components": [
        {"type": "NetworkView", "observe": ["NetworkTransform"]},
        {"type": "NetworkTransform"}] + components, "children": children}


def car():
    wheels = [[-0.85, -0.15, 1.3], [0.85, -0.15, 1.3], [-0.85, -0.15, -1.3], [0.85, -0.15, -1.3]]
    kids = [
        part("Kadlub", [0, 0.25, 0], [1.8, 0.6, 4.0], "#c62828", collider=True, tag="car_Col", children=[
            part("Kabina", [0, 0.55, -0.3], [1.6, 0.5, 2.0], "#8e1b1b"),
            part("Szyba", [0, 0.55, 0.72], [1.5, 0.42, 0.05], "#9fd3ff"),
            part("LampaL", [-0.6, 0, 2.0], [0.3, 0.15, 0.05], "#fff6a0"),
            part("LampaP", [0.6, 0, 2.0], [0.3, 0.15, 0.05], "#fff6a0"),
        ]),
        health_bar(2.0),
        part("Maska", [0, 0.58, 1.4], [1.6, 0.06, 1.0], "#b71c1c", collider=True),
        part("DrzwiL", [-0.93, 0.3, -0.2], [0.06, 0.5, 1.1], "#a31515", collider=True),
        part("DrzwiP", [0.93, 0.3, -0.2], [0.06, 0.5, 1.1], "#a31515", collider=True),
        part("Zderzak", [0, 0.05, 2.05], [1.8, 0.2, 0.12], "#555555", collider=True),
    ] + [wheel("Kolo%d" % i, p) for i, p in enumerate(wheels)]
    comps = [
        {"type": "Body", "mass": 800, "angularDrag": 0.5},
        {"type": "WheeledVehicle", "wheelPositions": wheels, "wheelRadius": 0.42,
         "suspensionRestLength": 0.3, "maxMotorTorque": 900, "brakeTorque": 800,
         "wheelModels": ["Kolo0", "Kolo1", "Kolo2", "Kolo3"]},
        reach(3.5),
        {"type": "carTrigger", "pv": ".", "sc": ".", "pasekHP": "PasekHP/Wypelnienie",
         "robotParts": ["Maska", "DrzwiL", "DrzwiP", "Zderzak"]},
    ]
    return vehicle_root("samochod", "car", comps, kids)


def tank():
    wheels = [[-1.1, -0.2, 1.4], [1.1, -0.2, 1.4], [-1.1, -0.2, 0], [1.1, -0.2, 0],
              [-1.1, -0.2, -1.4], [1.1, -0.2, -1.4]]
    kids = [
        part("Kadlub", [0, 0.35, 0], [2.2, 0.8, 4.2], "#556b2f", collider=True, tag="tank_Col", children=[
            part("GasienicaL", [-1.15, -0.3, 0], [0.5, 0.6, 4.4], "#2b2b2b"),
            part("GasienicaP", [1.15, -0.3, 0], [0.5, 0.6, 4.4], "#2b2b2b"),
        ]),
        health_bar(2.6, 2.8),
        {"name": "Bronie", "position": [0, 1.15, 0], "children": [
            # The muzzle is the turret's first child: the cannon fires from it, along its axis.
            # A cylinder's length is its y size: turned by 90 degrees the barrel lies along z.
            part("Wieza", [0, 0, 0], [1.4, 0.6, 1.8], "#4b5d27", children=[
                {"name": "Wylot", "position": [0, 0.05, 2.8], "euler": [0, 0, 90]},
                part("Lufa", [0, 0.05, 1.6], [0.18, 2.2, 0.18], "#333333", "Cylinder", [90, 0, 0]),
            ])]},
        part("Wlaz", [0, 1.5, -0.3], [0.5, 0.12, 0.5], "#3d4d1f", collider=True),
        part("Skrzynia", [0, 0.85, -1.8], [1.2, 0.3, 0.5], "#6b7b3a", collider=True),
    ] + [wheel("Kolo%d" % i, p, 0.4, 0.35) for i, p in enumerate(wheels)]
    comps = [
        {"type": "Body", "mass": 3000, "angularDrag": 0.8},
        {"type": "WheeledVehicle", "wheelPositions": wheels, "wheelRadius": 0.4,
         "maxMotorTorque": 4000, "brakeTorque": 2500, "maxSteerAngle": 25, "frictionSlip": 3,
         "steeredWheels": [0, 1], "wheelModels": ["Kolo%d" % i for i in range(6)]},
        reach(4),
        {"type": "carTrigger", "pv": ".", "sc": ".", "robot": "Bronie", "pasekHP": "PasekHP/Wypelnienie",
         "robotParts": ["Wlaz", "Skrzynia"]},
    ]
    return vehicle_root("czolg", "tank", comps, kids)


def robot():
    # The guns' muzzles rest at (0, 180, 0) for the first and (0, 0, 0) for the others: the first
    # mount is turned round, so all of them point ahead.
    def gun(name, x, euler, turned=False):
        g = {"name": name}
        if turned:
            g["comment"] = "Turned round so that its muzzle's rest angles (0, 180, 0) point ahead."
        g["position"] = [x, 2.6, 0.3]
        if turned:
            g["euler"] = [0, 180, 0]
        g["children"] = [
            {"name": "Wylot", "position": [0, 0, -0.9 if turned else 0.9], "euler": euler, "children": [
                part("Lufa", [0, 0, -0.4], [0.16, 0.9, 0.16], "#303030", "Cylinder", [90, 0, 0])]}]
        return g
    kids = [
        part("Tulow", [0, 2.6, 0], [1.8, 1.3, 1.2], "#607d8b", collider=True, tag="maszyna", children=[
            part("Glowa", [0, 0.95, 0.1], [0.8, 0.6, 0.8], "#455a64"),
            part("Oko", [0, 0.98, 0.52], [0.5, 0.15, 0.05], "#ff3d00"),
        ]),
        health_bar(4.3),
        {"name": "Bronie", "children": [gun("DzialoL", -1.2, [0, 180, 0], turned=True), gun("DzialoP", 1.2, [0, 0, 0]),
                                        gun("DzialoG", 0, [0, 0, 0])]},
        part("NogaL", [-0.5, 1.0, 0], [0.45, 2.0, 0.55], "#546e7a", collider=True, tag="maszyna"),
        part("NogaP", [0.5, 1.0, 0], [0.45, 2.0, 0.55], "#546e7a", collider=True, tag="maszyna"),
        part("RamieL", [-1.2, 2.4, 0], [0.4, 1.2, 0.4], "#78909c", collider=True),
        part("RamieP", [1.2, 2.4, 0], [0.4, 1.2, 0.4], "#78909c", collider=True),
    ]
    walk = {"type": "AnimationController", "parameters": [{"name": "biegnie", "type": "bool"}],
            "layers": [{"name": "Base", "default": "stoi", "states": [
                {"name": "stoi", "length": 1, "loop": True, "tracks": []},
                {"name": "idzie", "length": 0.8, "loop": True, "tracks": [
                    {"path": "NogaL", "property": "localEuler",
                     "keys": [[0, [-25, 0, 0]], [0.5, [25, 0, 0]], [1, [-25, 0, 0]]]},
                    {"path": "NogaP", "property": "localEuler",
                     "keys": [[0, [25, 0, 0]], [0.5, [-25, 0, 0]], [1, [25, 0, 0]]]}]}],
                "transitions": [
                    {"from": "stoi", "to": "idzie", "when": [{"parameter": "biegnie", "is": True}]},
                    {"from": "idzie", "to": "stoi", "when": [{"parameter": "biegnie", "is": False}]}]}]}
    comps = [
        {"type": "CharacterCapsule", "enabled": False, "radius": 1.0, "height": 4.2, "center": [0, 2.1, 0]},
        walk,
        reach(4),
        {"type": "carTrigger", "pv": ".", "sc": ".", "chCtrl": ".", "mojAnimator": ".", "robot": "Bronie",
         "pasekHP": "PasekHP/Wypelnienie", "robotParts": ["RamieL", "RamieP"]},
    ]
    return vehicle_root("robot", "robot", comps, kids)


def airplane(jet):
    colour = "#90a4ae" if jet else "#f9a825"
    muzzles = [[-0.9, -0.1, 2.2], [0.9, -0.1, 2.2], [-2.2, -0.2, 0.6], [2.2, -0.2, 0.6]] if jet else \
        [[-1.5, 0, 0.8], [1.5, 0, 0.8]]
    kids = [
        part("Kadlub", [0, 0, 0], [1.0, 0.9, 5.5 if jet else 4.5], colour, children=[
            part("Kokpit", [0, 0.5, 1.2], [0.6, 0.4, 1.2], "#4fc3f7"),
            part("Ster", [0, 0.8, -2.2], [0.1, 1.2, 0.9], colour),
        ]),
        {"name": "Bronie", "children": [
            {"name": "Luk", "position": [0, -0.6, 0], "children": [{"name": "Zrzut", "position": [0, -0.2, 0]}]},
            {"name": "Lufy", "children": [{"name": "Wylot%d" % i, "position": p} for i, p in enumerate(muzzles)]},
        ]},
        {"name": "Smiglo", "position": [0, 0, 2.35], "children": [
            part("Lopata", [0, 0, 0], [0.15, 2.2, 0.05], "#333333")]} if not jet else
        {"name": "Dysza", "position": [0, 0, -2.8], "children": [
            part("Plomien", [0, 0, 0], [0.5, 0.5, 0.3], "#ff7043", "Cylinder", [90, 0, 0])]},
        health_bar(2.0, 3.0),
        part("SkrzydloL", [-2.2 if jet else -2.6, 0, 0.2], [3.4 if jet else 4.2, 0.12, 1.6 if jet else 1.2], colour, collider=True),
        part("SkrzydloP", [2.2 if jet else 2.6, 0, 0.2], [3.4 if jet else 4.2, 0.12, 1.6 if jet else 1.2], colour, collider=True),
        part("Statecznik", [0, 0.1, -2.3], [2.4, 0.1, 0.7], colour, collider=True),
    ]
    if not jet:
        kids[2]["components"] = [{"type": "AnimationController", "enabled": False,
                                  "layers": [{"name": "Base", "default": "kreci", "states": [
                                      {"name": "kreci", "length": 0.2, "loop": True, "tracks": [
                                          {"path": "Lopata", "property": "localEuler",
                                           "keys": [[0, [0, 0, 0]], [0.5, [0, 0, 180]], [1, [0, 0, 359]]]}]}]}]}]
    comps = [
        {"type": "BoxCollider", "size": [1.0, 0.9, 5.5 if jet else 4.5]},
        {"type": "Body", "mass": 500, "drag": 2, "angularDrag": 2},
        {"type": "airplaneCtrl", "enabled": False, "rb": ".", "f16": jet, "smiglo": not jet},
        reach(4),
        {"type": "carTrigger", "pv": ".", "sc": ".", "robot": "Bronie", "pasekHP": "PasekHP/Wypelnienie",
         "robotParts": ["SkrzydloL", "SkrzydloP", "Statecznik"]},
    ]
    root = vehicle_root("odrzutowiec" if jet else "samolotSmiglowy", "airplane", comps, kids)
    return root


def projectiles():
    write("naboj", {"name": "naboj", "layer": "IgnoreRay", "components": [
        {"type": "NetworkView"},
        {"type": "Renderer", "shape": "Box", "size": [0.08, 0.08, 0.5], "colour": "#ffd54f"},
        {"type": "SphereCollider", "isTrigger": True, "radius": 0.2},
        {"type": "Body", "kinematic": True, "useGravity": False},
        {"type": "MissileScript", "MissileSpeed": 60, "naboj": True},
        {"type": "zniszcz", "czasDoZniszczenia": 4, "multi": True}]})
    write("MissilePodMissileMulti", {"name": "MissilePodMissileMulti", "tag": "rocket", "layer": "IgnoreRay",
        "components": [
            {"type": "NetworkView"},
            {"type": "Renderer", "shape": "Cylinder", "size": [0.2, 0.9, 0.2], "colour": "#eeeeee"},
            {"type": "SphereCollider", "isTrigger": True, "radius": 0.35},
            {"type": "Body", "kinematic": True, "useGravity": False},
            {"type": "MissileScript", "MissileSpeed": 30},
            {"type": "zniszcz", "czasDoZniszczenia": 12, "multi": True}],
        "children": [{"name": "Ogon", "position": [0, 0, -0.55], "euler": [180, 0, 0], "components": [
            {"type": "ParticleEffect", "loop": True, "emissionRate": 40, "lifetime": 0.4, "speed": 1,
             "spread": 15, "size": 0.2, "startColor": "#b0b0b0"}]}]})
    write("FxMachinecunMuzzleFlash", {"name": "FxMachinecunMuzzleFlash", "components": [
        {"type": "NetworkView"},
        {"type": "Renderer", "shape": "Sphere", "size": [0.35, 0.35, 0.5], "colour": "#ffca28",
         "castShadows": False},
        {"type": "zniszcz", "czasDoZniszczenia": 0.06, "multi": True}]})

    def burst(name, colour, count, speed, size, life, net=True):
        particles = {"type": "ParticleEffect", "loop": False, "duration": 0.2, "emissionRate": 0,
                     "burst": count, "lifetime": life, "speed": speed, "spread": 90, "size": size,
                     "gravity": 2, "startColor": colour}
        if colour is None:
            particles.update(BLAST)
        # An effect made in a match leaves the room when it is over, or later players would receive it.
        removal = ({"type": "zniszcz", "czasDoZniszczenia": life + 0.3, "multi": True} if net
                   else {"type": "zniszczPoCzasie", "czas": life + 0.3})
        comps = ([{"type": "NetworkView"}] if net else []) + [particles, removal]
        return {"name": name, "euler": [-90, 0, 0], "components": comps}
    write("effectExplosion", burst("effectExplosion", None, 80, 9, 0.6, 1.2, net=False))
    for name, colour, count, speed, size, life in [("krew", "#a00000", 14, 2.5, 0.12, 0.6),
                                                  ("iskry", "#ffe082", 20, 5, 0.06, 0.35),
                                                  ("FxMissileExplosion", None, 50, 7, 0.45, 0.9)]:
        if not os.path.exists(os.path.join(RES, name + ".json")):
            write(name, burst(name, colour, count, speed, size, life))


def button(name, pos, label, size=(110, 110), down=None, up=None, anchor=(1, 0), comps=None, active=True):
    events = {"type": "PointerEvents"}
    if down:
        events["onDown"] = down
    if up:
        events["onUp"] = up
    o = {"name": name, "active": active, "components": [
        {"type": "UiRect", "anchorMin": list(anchor), "anchorMax": list(anchor), "anchoredPosition": pos,
         "size": list(size)},
        {"type": "Image", "color": "#303845c0"}, events] + (comps or []),
        "children": [{"name": "Text", "components": [
            {"type": "UiRect", "anchorMin": [0, 0], "anchorMax": [1, 1], "size": [0, 0]},
            {"type": "Label", "text": label, "fontSize": 24}]}]}
    return o


def call(target, method):
    return [{"target": target, "type": "strzelanieZrobota_multi", "method": method}]


def has(obj, path):
    """Whether the template object has a descendant at this path."""
    for name in path.split("/"):
        obj = next((c for c in obj.get("children", []) if c.get("name") == name), None)
        if obj is None:
            return False
    return True


def character_panels():
    """The vehicle part of the networked character: camera rig, panels, handles."""
    path = os.path.join(RES, "glownaPostac-Multiplayer.json")
    with open(path) as f:
        ch = json.load(f)
    names = {"Gogle", "Glowa", "PanelePojazdow"}
    # The character's own camera becomes the rig boarding switches: the head turns with the
    # touchpad, the rig's first child carries the camera behind it, and the muzzle points ride
    # in the head so that shots go where the view points. A second run finds the head built.
    kids = ch.get("children", [])
    own_cam = next((c for c in kids if c.get("name") == "cam"), None)
    old_head = next((c for c in kids if c.get("name") == "Glowa"), None)
    pc = next((c for c in kids if c.get("name") == "pc"), None)
    if old_head:
        head_parts = old_head["components"]
        head_position = old_head["position"]
        camera = next(c for c in old_head["children"][0]["children"][0]["components"]
                      if c["type"] == "Camera")
        pc = pc or next((c for c in old_head["children"] if c.get("name") == "pc"), None)
    else:
        head_parts = [c for c in (own_cam or {}).get("components", [])
                      if c["type"] in ("TouchpadRotator", "RotationLimiter", "AudioSource")]
        if not head_parts:
            head_parts = [{"type": "TouchpadRotator", "turned": "."}, {"type": "RotationLimiter"}]
        camera = next((c for c in (own_cam or {}).get("components", []) if c["type"] == "Camera"),
                      {"type": "Camera"})
        head_position = (own_cam or {}).get("position", [0, 1.6, 0])
    if pc and any(c is pc for c in kids):  # from the character's frame into the head's
        for point in pc.get("children", []):
            point["position"] = [round(a - b, 3) for a, b in zip(point["position"], head_position)]
    ch["children"] = [c for c in kids if c.get("name") not in names | {"cam", "pc"}]
    ch["components"] = [c for c in ch["components"] if c["type"] != "carSetup"]
    for c in ch["components"]:
        if c["type"] == "mainCharacterCtrlMulti":
            c["cam"] = "Glowa/cam"
        for k, v in list(c.items()):  # the muzzle points, wherever a component names them
            if isinstance(v, str) and (v == "pc" or v.startswith("pc/")):
                c[k] = "Glowa/" + v
    # The fourth child: the pilot's goggles, worn in the propeller plane. The name tag and the
    # canvas, which leave the owner's copy at its start, come after it.
    ch["children"].insert(3, part("Gogle", [0, 1.75, 0.3], [0.7, 0.15, 0.2], "#5d4037"))
    ch["children"][3]["active"] = False
    ch["children"].append({"name": "Glowa", "position": head_position, "components": head_parts,
        # The rig looks over the shoulder: the own head below and beside the middle of the view.
        "children": [{"name": "cam", "position": [0.6, 0.45, -1.2],
                      "children": [{"name": "Kamera", "tag": "MainCamera",
                                                   "position": [0, 0.38, -1.79], "components": [
            camera,
            {"type": "VehicleCamera", "enabled": False},
            {"type": "FollowCamera", "enabled": False, "distance": 12, "height": 4}]}]}]
        + ([pc] if pc else [])})
    P = "PanelePojazdow/"
    panels = {"name": "PanelePojazdow", "components": [{"type": "UiRect"}, {"type": "Canvas", "sortOrder": 2}],
              "children": [
        button("carIn", [-105, 380], "IN", (130, 70), active=False),
        {"name": "carCtrl", "active": False, "components": [{"type": "UiRect", "anchorMin": [0, 0], "anchorMax": [1, 1], "size": [0, 0]}],
         "children": [button("Gaz", [-90, 120], "GO"), button("Wstecz", [-220, 90], "BACK"),
                      button("Prawo", [220, 90], ">", anchor=(0, 0)), button("Lewo", [90, 90], "<", anchor=(0, 0))]},
        button("strzelanieZrobota", [-90, 200], "FIRE", active=False,
               down=call(P + "strzelanieZrobota", "strzelajZbroni"), up=call(P + "strzelanieZrobota", "przestanStrzelac"),
               comps=[{"type": "strzelanieZrobota_multi"}]),
        button("strzelanieZczolgu", [-90, 250], "FIRE", active=False,
               down=call(P + "strzelanieZczolgu", "strzelajZczolgu"), up=call(P + "strzelanieZczolgu", "przestanStrzelac"),
               comps=[{"type": "strzelanieZrobota_multi"}]),
        {"name": "airplaneCtrls", "active": False, "components": [{"type": "UiRect", "anchorMin": [0, 0], "anchorMax": [1, 1], "size": [0, 0]}],
         "children": [
            button("Gaz", [-90, 120], "THR"), button("Prawo", [220, 90], ">", anchor=(0, 0)),
            button("Lewo", [90, 90], "<", anchor=(0, 0)),
            button("BronSmigla", [-230, 200], "FIRE", down=call(P + "airplaneCtrls/BronSmigla", "strzelajZf16"),
                   up=call(P + "airplaneCtrls/BronSmigla", "przestanStrzelac"), comps=[{"type": "strzelanieZrobota_multi"}]),
            {"name": "BronieOdrzutowca", "components": [{"type": "UiRect", "anchorMin": [0, 0], "anchorMax": [1, 1], "size": [0, 0]}],
             "children": [
                button("Karabin", [-230, 200], "GUN", down=call(P + "airplaneCtrls/BronieOdrzutowca/Karabin", "strzelajZf16"),
                       up=call(P + "airplaneCtrls/BronieOdrzutowca/Karabin", "przestanStrzelac"), comps=[{"type": "strzelanieZrobota_multi"}]),
                button("Rakiety", [-360, 200], "ROCKETS", down=call(P + "airplaneCtrls/BronieOdrzutowca/Rakiety", "startRockets"),
                       up=call(P + "airplaneCtrls/BronieOdrzutowca/Rakiety", "przestanStrzelac"), comps=[{"type": "strzelanieZrobota_multi"}]),
                button("Bomba", [-360, 330], "BOMB", down=call(P + "airplaneCtrls/BronieOdrzutowca/Bomba", "zrzucBombe"),
                       comps=[{"type": "strzelanieZrobota_multi"}])]}]},
        # The machines' aim marker: shown in a robot or a tank, on what their guns aim at.
        {"name": "celownik", "active": False, "components": [
            {"type": "UiRect", "size": [36, 36]}, {"type": "Image", "shape": "Circle", "color": "#ff303070",
                                               "raycastTarget": False}]},
    ]}
    # carIn: bound to the character's own boarding component.
    panels["children"][0]["components"][2]["onClick"] = [{"target": ".", "type": "carSetup", "method": "getInToCar"}]
    ch["children"].append(panels)
    # The death banner stays the last child, after the panels.
    ch["children"].sort(key=lambda c: c.get("name") == "NapisSmierci")
    if not any(c["type"] == "CharacterCapsule" for c in ch["components"]):
        ch["components"].append({"type": "CharacterCapsule", "radius": 0.4, "height": 2, "center": [0, 1, 0]})
    ch["components"].append({
        "type": "carSetup", "mchcm": ".",
        "accel": [P + "carCtrl/Gaz", P + "carCtrl/Wstecz", P + "carCtrl/Prawo", P + "carCtrl/Lewo"],
        "airplaneCtrl": [P + "airplaneCtrls/Gaz", P + "airplaneCtrls/Prawo", P + "airplaneCtrls/Lewo"],
        "vc": "Glowa/cam/Kamera", "sf": "Glowa/cam/Kamera", "carIn": P + "carIn", "carCtrl": P + "carCtrl",
        "cam": "Glowa/cam", "celownik": P + "celownik", "strzelanieZrobota": P + "strzelanieZrobota",
        "strzelanieZczolgu": P + "strzelanieZczolgu", "airplaneCtrls": P + "airplaneCtrls",
        # The on-foot controls a robot, a tank or an airplane covers.
        "robotObjsToDisable": [n for n in ("Canvas/UIGry/Skok", "Canvas/UIGry/Jetpack", "Canvas/UIGry/Strzal",
                                           "Canvas/UIGry/PrzyciskBroni", "Canvas/UIGry/PrzyciskInwentarza",
                                           "Canvas/UIGry/Ammo", "Canvas/UIGry/Celownik",
                                           "Canvas/UIGry/Wyjscie") if has(ch, n)],
        "ren": "model/cialo" if has(ch, "model/cialo") else ".", "_rBody": "."}
        | {k: v for k, v in (("UIGry", "Canvas/UIGry"), ("joystick", "Canvas/UIGry/Joystick"),
                             ("touchpad", "Canvas/UIGry/Touchpad"),
                             ("pasekEnergii", "PasekEnergiiParent")) if has(ch, v)})
    with open(path, "w") as f:
        f.write(fmt(ch, 0) + "\n")


def scene_vehicles():
    path = os.path.join(ROOT, "scenes", "Multiplayer.json")
    with open(path) as f:
        sc = json.load(f)
    sc["objects"] = [o for o in sc["objects"] if o.get("name") != "Pojazdy"]
    sc["objects"].append({"name": "Pojazdy", "components": [{"type": "pojazdyMulti"}], "children": [
        {"name": "samochod", "position": [6, 0.9, 0]},
        {"name": "czolg", "position": [-7, 1.0, 0]},
        {"name": "robot", "position": [0, 0.05, 12], "euler": [0, 180, 0]},
        {"name": "odrzutowiec", "position": [18, 0.6, -5]},
        {"name": "samolotSmiglowy", "position": [-18, 0.6, -5]},
    ]})
    with open(path, "w") as f:
        f.write(fmt(sc, 0) + "\n")


def main():
    write("pojazdy/samochod", car())
    write("pojazdy/czolg", tank())
    write("pojazdy/robot", robot())
    write("pojazdy/odrzutowiec", airplane(True))
    write("pojazdy/samolotSmiglowy", airplane(False))
    projectiles()
    character_panels()
    scene_vehicles()


if __name__ == "__main__":
    main()
