#!/usr/bin/env python3
"""Writes the parts of the campaign scene (content/scenes/Lvl1.json) that are generated: the
level objects under "enemiesLevels", the clips of the blood flash and of the death fade, the
opening clips of the panels, the crosshair, the round joystick, the pause button and panel,
the English captions of the display and the keys that stand in for its buttons (also on the
yard's display, content/scenes/Prison Scene.json). Everything else in the scenes is left as it
is, so the script can be run again after other changes to them:

    python3 tools/make_campaign_display.py

A level entry keeps whatever else it carries in the scene (extra fields or children); only
its name, template and start position are set here. Level layouts come from
tools/make_enemies.py (levels/poziomN).
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from clips import controller, fade, state, track  # noqa: E402
from format_json import fmt  # noqa: E402
import json  # noqa: E402
from make_enemies import LEVEL_STARTS  # noqa: E402

SCENE = os.path.normpath(os.path.join(os.path.dirname(__file__), "..", "content", "scenes",
                                      "Lvl1.json"))
YARD = os.path.normpath(os.path.join(os.path.dirname(__file__), "..", "content", "scenes",
                                     "Prison Scene.json"))

# The keyboard's stand-ins for the display's buttons: Space JUMP, J JETPACK, F (held) FIRE.
KEYS = {"Canvas/UIGry/Skok": "Space", "Canvas/UIGry/Jetpack": "J", "Canvas/UIGry/Strzal": "F"}

CAPTIONS = {
    "Canvas/UIGry/Skok/Text": "JUMP",
    "Canvas/UIGry/PrzyciskBroni/Text": "WEAPONS",
    "Canvas/UIGry/PrzyciskSklepu/Text": "SHOP",
    "Canvas/UIGry/PrzyciskInwentarza/Text": "INVENTORY",
}
WEAPON_NAMES = {
    "pistolet": "PISTOL", "dlon": "HAND", "shotgun": "SHOTGUN", "m16": "M16",
    "minigun": "MINIGUN", "tesla": "TESLA", "topor": "AXE", "trucizna": "POISON",
    "miotacz": "FLAMETHROWER", "noz": "KNIFE", "pila": "SAW", "koktajl": "COCKTAIL",
    "katana": "KATANA", "c4": "C4", "granat": "GRENADE", "bazooka": "BAZOOKA",
}


def child(o, name):
    for c in o.get("children", []):
        if c.get("name") == name:
            return c
    return None


def find(scene, path):
    names = path.split("/")
    o = next((r for r in scene["objects"] if r.get("name") == names[0]), None)
    for n in names[1:]:
        o = child(o, n) if o else None
    if o is None:
        raise SystemExit("make_campaign_display: no object '%s' in %s" % (path, SCENE))
    return o


def component(o, kind):
    return next((c for c in o.get("components", []) if c["type"] == kind), None)


def set_component(o, new):
    """Replaces the object's component of the same type, or adds it."""
    comps = o.setdefault("components", [])
    for i, c in enumerate(comps):
        if c["type"] == new["type"]:
            comps[i] = new
            return
    comps.append(new)


def put_child(parent, new, before=None):
    """Replaces the child of the same name, or adds it (before the named child, if given)."""
    kids = parent.setdefault("children", [])
    for i, c in enumerate(kids):
        if c.get("name") == new["name"]:
            kids[i] = new
            return
    at = next((i for i, c in enumerate(kids) if c.get("name") == before), len(kids))
    kids.insert(at, new)


def rect(anchor, pos, size, pivot=(0.5, 0.5)):
    return {"type": "UiRect", "anchorMin": list(anchor), "anchorMax": list(anchor),
            "pivot": list(pivot), "anchoredPosition": list(pos), "size": list(size)}


def fill():
    return {"type": "UiRect", "anchorMin": [0, 0], "anchorMax": [1, 1], "pivot": [0.5, 0.5],
            "anchoredPosition": [0, 0], "size": [0, 0]}


def label(text, size, colour=None):
    lab = {"type": "Label", "text": text, "fontSize": size, "align": "Center"}
    if colour:
        lab["color"] = colour
    return lab


def levels(scene):
    holder = find(scene, "enemiesLevels")
    old = {c.get("name"): c for c in holder.get("children", [])}
    kids = []
    for i, start in enumerate(LEVEL_STARTS):
        entry = old.get("Level%d" % i, {})
        entry.update({"name": "Level%d" % i, "template": "levels/poziom%d" % i, "active": False,
                      "position": start})
        kids.append(entry)
    holder["children"] = kids


def overlays(scene):
    # The blood flash: a red rim (the scene's picture ikony/krawedzKrwi, clear in the middle)
    # that comes up fast and fades; hits in a row keep the rim red, never the aim point.
    blood = find(scene, "Canvas/EfektKrwi")
    set_component(blood, controller([
        state("brak", 1, loop=True),
        state("efektKrwiGraczaAnim", 0.4, tracks=[
            track(".", "alpha", [(0, 0), (0.15, 0.55, "easeOut"), (1, 0, "easeIn")])])],
        [{"from": "efektKrwiGraczaAnim", "to": "brak"}], "brak"))
    # The death fade: the screen goes black and stays so.
    end = find(scene, "Canvas/KoniecGry")
    # Its banner "YOU DIED" pops up as the fade begins and flares once.
    death = fade(".", "sciemniaObraz", 1.5, 0, 1, ease="easeIn")
    next(st for st in death["layers"][0]["states"] if st["name"] == "sciemniaObraz")["tracks"] += [
        {"path": "Napis", "property": "active", "keys": [[0, True]]},
        {"path": "Napis", "property": "localScale",
         "keys": [[0, 0.2], {"time": 0.12, "value": 1.12, "ease": "easeOut"}, [0.2, 1]]},
        {"path": "Napis", "property": "alpha", "keys": [[0, 0], [0.12, 0.75]]},
        {"path": "Napis/Tekst", "property": "color",
         "keys": [[0, [0.95, 0.25, 0.2, 0]], [0.12, [0.95, 0.25, 0.2, 1]], [0.4, [1, 0.6, 0.5, 1]],
                  [0.7, [0.95, 0.25, 0.2, 1]]]}]
    set_component(end, death)
    # Panels open with a short grow and settle each time they are shown.
    for path in ("Canvas/Shop", "Canvas/Inventory", "Canvas/WeaponChoice"):
        set_component(find(scene, path), controller([
            state("otwarcie", 0.18, tracks=[
                track(".", "localScale", [(0, 0.85), (0.7, 1.02, "easeOut"), (1, 1)])]),
            state("otwarty", 1, loop=True)], [{"from": "otwarcie", "to": "otwarty"}]))


def crosshair(scene):
    """The crosshair at the screen centre, where a shot goes: its component draws the bars,
    which spread while firing or walking, over a dot. One object, so that a weapon rig can take
    it over."""
    put_child(find(scene, "Canvas"), {
        "name": "Crosshair", "components": [
            rect((0.5, 0.5), (0, 0), (44, 44)),
            {"type": "Crosshair", "crosshairColor": "#ffffffd0", "width": 3, "height": 12,
             "hud": "Canvas/UIGry",
             "panels": ["Canvas/PanelPauzy", "Canvas/WeaponChoice", "Canvas/Shop", "Canvas/Inventory"]}],
        "children": [
            {"name": "Kropka", "components": [
                rect((0.5, 0.5), (0, 0), (4, 4)),
                {"type": "Image", "color": "#ff4040e0", "shape": "Circle",
                 "raycastTarget": False}]}],
        "comment": "The first-person weapons show and hide it; its bars spread while firing or walking."},
        before="EfektKrwi")


def joystick(scene):
    base = find(scene, "Canvas/UIGry/Joystick")
    component(base, "Image")["shape"] = "Circle"
    knob = child(base, "Galka")
    component(knob, "Image")["shape"] = "Circle"


def pause(scene):
    ui = find(scene, "Canvas/UIGry")
    put_child(ui, {"name": "PrzyciskPauzy", "components": [
        rect((1, 1), (-20, -20), (64, 64), (1, 1)), {"type": "Image", "color": "#2b3038d0"},
        {"type": "Button", "onClick": [
            {"target": "Pauza", "type": "pauza", "method": "wstrzymaj", "args": []}]}],
        "children": [{"name": "Text", "components": [fill(), label("II", 28)]}]})

    def button(name, text, y, method):
        return {"name": name, "components": [
            rect((0.5, 0.5), (0, y), (320, 70)), {"type": "Image", "color": "#2d6cdfe0"},
            {"type": "Button", "onClick": [
                {"target": "Pauza", "type": "pauza", "method": method, "args": []}]}],
            "children": [{"name": "Text", "components": [fill(), label(text, 28)]}]}
    put_child(find(scene, "Canvas"), {
        "name": "PanelPauzy", "active": False,
        # No opening clip: game time, which clips run on, stands still while it is shown.
        # A canvas of its own above the level title's, so the whole paused game is behind it.
        "components": [fill(), {"type": "Image", "color": "#000000a0"},
                       {"type": "Canvas", "sortOrder": 10}],
        "children": [{"name": "Okno", "components": [
            rect((0.5, 0.5), (0, 0), (440, 340)), {"type": "Image", "color": "#151820f0"}],
            "children": [
                {"name": "Tytul", "components": [rect((0.5, 0.5), (0, 110), (400, 60)),
                                                 label("PAUSED", 40, [1, 0.85, 0.3, 1])]},
                button("Wznow", "RESUME", 10, "wznow"),
                button("Menu", "MAIN MENU", -90, "menuGlowne")]}]}, before="EfektKrwi")
    pauza = {"name": "Pauza", "components": [{
        "type": "pauza", "panel": "Canvas/PanelPauzy", "przycisk": "Canvas/UIGry/PrzyciskPauzy"}]}
    objs = scene["objects"]
    at = next((i for i, o in enumerate(objs) if o.get("name") == "Pauza"), None)
    if at is None:
        objs.append(pauza)
    else:
        objs[at] = pauza


def captions(scene):
    for path, text in CAPTIONS.items():
        component(find(scene, path), "Label")["text"] = text
    for panel in ("Canvas/Shop/Wpisy", "Canvas/WeaponChoice/Bronie"):
        for entry in find(scene, panel)["children"]:
            name = child(entry, "Nazwa")
            if name and entry["name"] in WEAPON_NAMES:
                component(name, "Label")["text"] = WEAPON_NAMES[entry["name"]]


def keys(scene):
    """The keys of the buttons the scene's display has (the yard has no FIRE)."""
    for path, key in KEYS.items():
        names = path.split("/")
        button = next((r for r in scene["objects"] if r.get("name") == names[0]), None)
        for n in names[1:]:
            button = child(button, n) if button else None
        if button:
            set_component(button, {"type": "klawiszPrzycisku", "klawisz": key})


def main():
    with open(SCENE, encoding="utf-8") as f:
        scene = json.load(f)
    levels(scene)
    overlays(scene)
    crosshair(scene)
    joystick(scene)
    pause(scene)
    captions(scene)
    keys(scene)
    with open(SCENE, "w", encoding="utf-8") as f:
        f.write(fmt(scene, 0) + "\n")
    with open(YARD, encoding="utf-8") as f:
        yard = json.load(f)
    keys(yard)
    with open(YARD, "w", encoding="utf-8") as f:
        f.write(fmt(yard, 0) + "\n")


if __name__ == "__main__":
    main()
