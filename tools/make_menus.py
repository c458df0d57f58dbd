#!/usr/bin/env python3
"""Writes the screens between games: the main menu "Menu" (one level toggle per level of the
campaign scene "Lvl1", read from its "enemiesLevels", so run it again after the levels
change) and the statistics screen "stats".

usage: tools/make_menus.py
"""
import json
import os
import subprocess
import sys

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
SCENES = os.path.join(ROOT, "content", "scenes")
FORMAT = os.path.join(ROOT, "tools", "format_json.py")

PANEL, BUTTON, GOLD, LOCKED = "#262a33", "#3a3f4a", [1, 0.85, 0.3, 1], "#2b2f38"


def save(name, data):
    path = os.path.join(SCENES, name + ".json")
    with open(path, "w", encoding="utf-8") as f:
        json.dump(data, f, ensure_ascii=False)
    subprocess.run([sys.executable, FORMAT, path], check=True)


def rect(anchor, pos, size, pivot=(0.5, 0.5), anchor_max=None):
    return {"type": "UiRect", "anchorMin": list(anchor), "anchorMax": list(anchor_max or anchor),
            "pivot": list(pivot), "anchoredPosition": list(pos), "size": list(size)}


def fill():
    return {"type": "UiRect", "anchorMin": [0, 0], "anchorMax": [1, 1], "size": [0, 0]}


def label(name, text, size, anchor, pos, box, colour=None, align="Center"):
    lbl = {"type": "Label", "text": text, "fontSize": size, "align": align}
    if colour:
        lbl["color"] = colour
    return {"name": name, "components": [rect(anchor, pos, box), lbl]}


def button(name, caption, pos, target, kind, method, size=(360, 70)):
    return {"name": name, "components": [
        rect((0.5, 0.5), pos, size), {"type": "Image", "color": BUTTON},
        {"type": "Button", "onClick": [{"target": target, "type": kind, "method": method,
                                        "args": []}]}],
        "children": [{"name": "Text", "components": [
            fill(), {"type": "Label", "text": caption, "fontSize": 24, "align": "Center"}]}]}


def camera():
    return {"name": "Main Camera", "tag": "MainCamera", "position": [0, 2, -10],
            "components": [{"type": "Camera"}]}


def campaign_level_count():
    with open(os.path.join(SCENES, "Lvl1.json"), encoding="utf-8") as f:
        data = json.load(f)
    for o in data["objects"]:
        if o.get("name") == "enemiesLevels":
            return len(o.get("children", []))
    sys.exit("make_menus: Lvl1 has no enemiesLevels")


def level_toggle(i, list_path):
    # Locked until the level list unlocks it; the frame shows the chosen one.
    return {"name": "Poziom_%d" % (i + 1), "components": [
        {"type": "UiRect"}, {"type": "Image", "color": BUTTON},
        {"type": "Toggle", "isOn": False, "interactable": False, "group": list_path,
         "graphic": "%s/Poziom_%d/Wybrany" % (list_path, i + 1)}],
        "children": [
            {"name": "Wybrany", "components": [
                fill(), {"type": "Image", "color": [1, 0.85, 0.3, 0.35],
                         "raycastTarget": False}]},
            {"name": "Numer", "components": [
                fill(), {"type": "Label", "text": str(i + 1), "fontSize": 28,
                         "align": "Center"}]},
            {"name": "Klodka",
             "comment": "The lock cover of a level not unlocked yet; the level list hides it once "
                        "the level is open.",
             "components": [
                 {"type": "UiRect", "anchorMin": [0, 0], "anchorMax": [1, 1], "size": [0, 0]},
                 {"type": "Image", "color": "#000000a0", "raycastTarget": False}],
             "children": [{"name": "Tekst", "components": [
                 {"type": "UiRect", "anchorMin": [0, 0], "anchorMax": [1, 0], "pivot": [0.5, 0],
                  "anchoredPosition": [0, 3], "size": [0, 18]},
                 {"type": "Label", "text": "LOCKED", "fontSize": 12, "align": "Center"}]}]}]}


def menu():
    levels = campaign_level_count()
    columns = 5
    rows = (levels + columns - 1) // columns
    cell, gap = (92, 64), 12
    grid_w = columns * cell[0] + (columns - 1) * gap
    grid_h = rows * cell[1] + (rows - 1) * gap
    list_path = "Canvas/WyborMisji/Lista"
    level_panel = {"name": "WyborMisji", "components": [
        rect((0.5, 0.5), (-260, 10), (grid_w + 48, grid_h + 96)),
        {"type": "Image", "color": PANEL, "raycastTarget": False}],
        "children": [
            label("Tytul", "CHOOSE A LEVEL", 24, (0.5, 1), (0, -28), (grid_w, 36), GOLD),
            {"name": "Lista", "components": [
                rect((0.5, 0), (0, 24), (grid_w, grid_h), (0.5, 0)),
                {"type": "GridLayout", "cellSize": list(cell), "spacing": [gap, gap],
                 "columns": columns},
                {"type": "ToggleGroup"}, {"type": "selectMission"}],
             "children": [level_toggle(i, list_path) for i in range(levels)]}]}
    stats_panel = {"name": "Gracz", "components": [
        rect((0.5, 0), (0, 40), (900, 56), (0.5, 0)),
        {"type": "Image", "color": PANEL, "raycastTarget": False}, {"type": "lvlExpCoins"}],
        "children": [
            label("Poziom", "LEVEL: 0", 24, (0, 0.5), (150, 0), (280, 40)),
            label("Doswiadczenie", "EXP: 0/100", 24, (0.5, 0.5), (0, 0), (280, 40)),
            label("Monety", "Coins: 0", 24, (1, 0.5), (-150, 0), (280, 40), GOLD)]}
    save("Menu", {"objects": [
        camera(),
        {"name": "MenuCtrl", "components": [{"type": "rozpocznijGre", "tb": "Canvas/Wygrane"}]},
        {"name": "Reklamy", "components": [{"type": "showAds", "wlaczReklamy": True,
                                            "timeToShowAds": 120}]},
        {"name": "Sceny", "children": [
            {"name": "Prison", "components": [{"type": "wczytajScene",
                                               "nazwaSceny": "Prison Scene"}]}]},
        {"name": "Canvas", "components": [{"type": "UiRect"}, {"type": "Canvas"}], "children": [
            {"name": "Tlo", "components": [fill(), {"type": "Image", "color": "#14171d",
                                                    "raycastTarget": False}]},
            label("Tytul", "KOSTKA", 56, (0.5, 1), (0, -60), (800, 80)),
            label("Wygrane", "TOTAL BATTELES WON: 0", 24, (0.5, 1), (0, -118), (800, 36),
                  GOLD),
            level_panel,
            button("SinglePlayer", "SINGLE PLAYER", (300, 100), "MenuCtrl", "rozpocznijGre",
                   "singlePlayer"),
            button("Multiplayer", "MULTIPLAYER", (300, 10), "MenuCtrl", "rozpocznijGre",
                   "rozpocznijMultiplayer"),
            button("Prison", "PRISON", (300, -80), "Sceny/Prison", "wczytajScene", "wczytaj"),
            stats_panel]}]})


def stats():
    # (label, first text, row): entry 1 of the list is only a heading, shown at the top.
    lines = [("Zabici", "ENEMIES KILLED: 0", 1), ("Linia", "- LAST GAME -", 0),
             ("Doswiadczenie", "EXP GAINED: 0", 2), ("Monety", "COINS EARNED: 0", 3)]
    save("stats", {"objects": [
        camera(),
        {"name": "Statystyki", "components": [
            {"type": "statsEnd", "kwota": 10,
             "txt": ["Canvas/Panel/" + name for name, _, _ in lines]}]},
        {"name": "Powrot", "components": [{"type": "loadLvl"}]},
        {"name": "Canvas", "components": [{"type": "UiRect"}, {"type": "Canvas"}], "children": [
            {"name": "Tlo", "components": [fill(), {"type": "Image", "color": "#14171d",
                                                    "raycastTarget": False}]},
            label("Tytul", "STATISTICS", 48, (0.5, 1), (0, -60), (800, 80)),
            {"name": "Panel", "components": [
                rect((0.5, 0.5), (0, 40), (620, 300)),
                {"type": "Image", "color": PANEL, "raycastTarget": False}],
             "children": [label(name, text, 30 if row else 20, (0.5, 1),
                                (0, -50 - 66 * row), (560, 48), None if row else GOLD)
                          for name, text, row in lines]},
            button("Menu", "MENU", (0, -220), "Powrot", "loadLvl", "load")]}]})


if __name__ == "__main__":
    menu()
    stats()
