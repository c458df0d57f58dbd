#!/usr/bin/env python3
"""Writes the match content: the networked character "glownaPostac-Multiplayer" (a person's
model with the eight animation states of the character stream, the flags in its right hand,
the floating name tag and health bar, and the player's display), the lying flags
"flaga_czerwona" / "flaga_niebieska" and the player list entry "daneGracza". Run it from
anywhere; it rewrites the files it owns and nothing else:

    python3 tools/make_multiplayer.py

The body, its joints and clips come from the enemy people of tools/make_enemies.py, so the
players move like the campaign's soldiers.
"""
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from format_json import fmt  # noqa: E402
from make_sounds import SOUNDS  # noqa: E402
from make_enemies import (ARM_R, BODY, animator, flash, part, person_states,  # noqa: E402
                          registered)
from make_campaign_display import WEAPON_NAMES  # noqa: E402

ROOT = os.path.normpath(os.path.join(os.path.dirname(__file__), "..", "content", "resources"))
SCENE = os.path.normpath(os.path.join(os.path.dirname(__file__), "..", "content", "scenes",
                                      "Multiplayer.json"))

WEAPONS = ["dlon", "pistolet", "shotgun", "m16", "minigun", "tesla", "topor", "trucizna",
           "miotacz", "noz", "pila", "koktajl", "katana", "c4", "granat", "bazooka"]
FIREARMS = {"pistolet", "shotgun", "m16", "minigun", "tesla", "miotacz"}
RED, BLUE = "#d02020", "#2040d0"


def write(path, data):
    full = os.path.join(ROOT, path + ".json")
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "w", encoding="utf-8") as f:
        f.write(fmt(data, 0) + "\n")


def rect(anchor, pos, size, pivot=None, anchor_max=None):
    return {"type": "UiRect", "anchorMin": anchor, "anchorMax": anchor_max or anchor,
            "pivot": pivot or anchor, "anchoredPosition": pos, "size": size}


def fill():
    return rect([0, 0], [0, 0], [0, 0], [0.5, 0.5], [1, 1])


def label(text, size, colour=None, align="Center"):
    l = {"type": "Label", "text": text, "fontSize": size, "align": align}
    if colour:
        l["color"] = colour
    return l


def text_child(text, size, name="Text"):
    return {"name": name, "components": [fill(), label(text, size)]}


def call(target, kind, method, args=None):
    return {"target": target, "type": kind, "method": method, "args": args or []}


def button(name, caption, anchor, pos, size, colour, on_click, font=22, active=True):
    o = {"name": name, "components": [rect(anchor, pos, size), {"type": "Image", "color": colour},
                                      {"type": "Button", "onClick": on_click}],
         "children": [text_child(caption, font)]}
    if not active:
        o["active"] = False
    return o


# --- The character's states: the eight of the character stream ----------------------------

def character_states():
    states = []
    for s in person_states():
        if s["name"] == "bieg":
            s = dict(s, name="biegnie")
        states.append(s)
    return states


def character_animator():
    """The enemies' controller, with the running state named as the character stream names
    it."""
    ctrl = animator(character_states())
    for t in ctrl["layers"][0]["transitions"]:
        for k in ("from", "to"):
            if t[k] == "bieg":
                t[k] = "biegnie"
    return ctrl


# --- The model --------------------------------------------------------------------------

def flag(name, colour, active=False):
    """A flag on a pole: the one in the hand and the one lying in the world look alike."""
    o = {"name": name, "children": [
        part("drzewce", [0.05, 1.6, 0.05], [0, 0.8, 0], "#c8c8c8"),
        part("plachta", [0.04, 0.5, 0.7], [0, 1.35, 0.36], colour)]}
    if not active:
        o["active"] = False
    return o


def weapons():
    out = []
    for w in WEAPONS:
        size = [0.07, 0.07, 0.2] if w == "dlon" else [0.08, 0.13, 0.55]
        colour = "#d9a066" if w == "dlon" else "#3a3a3a"
        o = {"name": w, "active": w == "dlon", "components": [
            {"type": "Renderer", "shape": "Box", "size": size, "center": [0, 0, size[2] / 2 - 0.1],
             "color": colour}]}
        if w in FIREARMS:
            o["children"] = [flash()]  # the first child: the fire effect of the stream
        out.append(o)
    return out


def model():
    main = "#ffffff"  # the skin material gives the body its colours
    limb = "#5a5a66"
    skin_colour = "#e0b890"

    def joint(name, pos, limb_part, euler=None, extra=None):
        j = {"name": name, "position": pos, "children": [limb_part] + (extra or [])}
        if euler:
            j["euler"] = euler
        return j

    hand = {"name": "dlon", "position": [0, -0.62, 0.05], "children": [
        {"name": "prawaReka", "children": [flag("flagaCzerwona", RED), flag("flagaNiebieska", BLUE)],
         "position": [0, 0, 0.05], "euler": [-70, 0, 0]},
        {"name": "Bronie", "euler": [90, 0, 0], "children": weapons()}]}
    body = part("cialo", [0.56, 0.7, 0.3], [0, 1.25, 0], main, children=[
        part("glowa", [0.4, 0.4, 0.4], [0, 0.58, 0], skin_colour),
        joint("barkL", [-0.38, 0.3, 0], part("rekaL", [0.18, 0.7, 0.18], [0, -0.3, 0], limb)),
        joint("barkP", [0.38, 0.3, 0.02], part("rekaP", [0.18, 0.7, 0.18], [0, -0.3, 0], limb),
              euler=[-20, 0, 0], extra=[hand]),
        joint("biodroL", [-0.14, -0.35, 0], part("nogaL", [0.24, 0.9, 0.26], [0, -0.45, 0], limb)),
        joint("biodroP", [0.14, -0.35, 0], part("nogaP", [0.24, 0.9, 0.26], [0, -0.45, 0], limb)),
    ])
    body["components"][0]["material"] = "materialyMulti/0"
    return {"name": "model", "children": [body]}


HAND = ARM_R + "/dlon"


# --- The display ------------------------------------------------------------------------

def crosshair():
    """The aim point on foot: four short bars around the screen's centre, where the shots'
    line meets the view in the distance. It takes no touches (a drag from the centre turns
    the view) and goes with the on-foot controls; the panels opened later draw over it."""
    def bar(name, pos, size):
        return {"name": name, "components": [
            rect([0.5, 0.5], pos, size), {"type": "Image", "color": "#ffffffd8", "raycastTarget": False}]}
    return {"name": "Celownik", "components": [rect([0.5, 0.5], [0, 0], [0, 0])], "children": [
        bar("Gora", [0, 15], [3, 14]), bar("Dol", [0, -15], [3, 14]),
        bar("Lewo", [-15, 0], [14, 3]), bar("Prawo", [15, 0], [14, 3])]}


def display():
    me = "."
    ctrl = "mainCharacterCtrlMulti"
    ui = [
        {"name": "Touchpad", "components": [
            rect([0.4, 0], [0, 0], [0, 0], [0.5, 0.5], [1, 1]), {"type": "Image", "color": "#00000000"},
            {"type": "Touchpad", "sensitivity": 1}],
         # The builder hears the taps on the look-around area, as in the campaign.
         "children": [building_surface()] if registered("tworzenieSwiataMulti") else []},
        {"name": "Joystick", "components": [
            rect([0, 0], [40, 40], [220, 220]), {"type": "Image", "color": "#ffffff30", "shape": "Circle"},
            {"type": "VirtualJoystick", "handle": "Canvas/UIGry/Joystick/Galka"}],
         "children": [{"name": "Galka", "components": [
             rect([0.5, 0.5], [0, 0], [90, 90]),
             {"type": "Image", "color": "#ffffff80", "raycastTarget": False, "shape": "Circle"}]}]},
        button("Skok", "JUMP", [1, 0], [-40, 40], [130, 130], "#2d6cdf90",
               [call(me, ctrl, "podskok")], 24),
        button("Jetpack", "JETPACK", [1, 0], [-40, 190], [130, 130], "#df8a2d90",
               [call(me, ctrl, "jetpack")], 24),
    ]
    # The keyboard's stand-ins for the buttons, as in the campaign (Escape: LEAVE).
    keys = {"Skok": "Space", "Jetpack": "J", "Strzal": "F", "Wyjscie": "Escape"}
    panels = "Canvas/UIGry", "wlaczLubWylaczTabeleBroni"
    if registered("wlaczLubWylaczTabeleBroni"):
        ui.append(button("PrzyciskGraczy", "PLAYERS", [1, 1], [-20, -70], [150, 56], "#2b3038d0",
                         [call(*panels, "wlaczLubWylaczListeGraczy")], 20))
    # The on-foot weapon controls; a vehicle that covers them hides them (robotObjsToDisable).
    fire = {"name": "Strzal",
            "comment": "Held down it fires: the press starts the fire cycle, the release stops it.",
            "components": [rect([1, 0], [-190, 40], [150, 150]), {"type": "Image", "color": "#d0302090"},
                           {"type": "PointerEvents",
                            "onDown": [call(me, "strzelajZbroniMulti", "strzelaj")],
                            "onUp": [call(me, "strzelajZbroniMulti", "przestanStrzelac")]}],
            "children": [text_child("FIRE", 26)]}
    ui += [fire,
           button("PrzyciskBroni", "WEAPONS", [1, 1], [-20, -132], [150, 56], "#2b3038d0",
                  [call(*panels, "wlaczLubWylacz")], 20),
           button("PrzyciskInwentarza", "INVENTORY", [1, 1], [-20, -194], [150, 56], "#2b3038d0",
                  [call(*panels, "wlaczLubWylaczInwnetarz")], 20),
           {"name": "Ammo", "components": [rect([1, 0], [-190, 196], [150, 34]), label("", 26)]},
           crosshair()]
    if registered("wyjscieZMeczu"):
        # Leaving before the match ends: a second tap (or Escape) within 3 s confirms.
        leave = button("Wyjscie", "LEAVE", [1, 1], [-20, -256], [150, 56], "#5a2b2bd0",
                       [call("Canvas/UIGry/Wyjscie", "wyjscieZMeczu", "nacisnieto")], 20)
        leave["components"].append({"type": "wyjscieZMeczu", "postac": ".",
                                    "napis": "Canvas/UIGry/Wyjscie/Text"})
        ui.append(leave)
    if registered("klawiszPrzycisku"):
        for o in ui:
            if o["name"] in keys:
                o["components"].append({"type": "klawiszPrzycisku", "klawisz": keys[o["name"]]})
    uigry = {"name": "UIGry", "components": [fill()], "children": ui}
    if registered("wlaczLubWylaczTabeleBroni"):
        uigry["components"].append({
            "type": "wlaczLubWylaczTabeleBroni", "tabela": "Canvas/WeaponChoice",
            "tabelaInwentarza": "Canvas/Inventory", "touchPad": "Canvas/UIGry/Touchpad",
            "chat": "Canvas/Chat", "chatCd": "Canvas/ChatCd", "listaGraczy": "Canvas/ListaGraczy",
            "siatkaListyGraczy": "Canvas/ListaGraczy/Lista/Zawartosc/Siatka"})

    children = [
        {"name": "HP", "components": [rect([0, 1], [20, -20], [200, 36]),
                                      label("100 HP", 26, align="Left")]},
        {"name": "Monety", "components": [rect([1, 1], [-56, -20], [200, 36]),
                                          label("x0", 26, align="Right")],
         "children": [{
             "name": "Ikona", "comment": "The coin beside the balance: a gold disc with a darker face.",
             "components": [rect([1, 0.5], [8, 0], [28, 28], [0, 0.5]),
                            {"type": "Image", "color": "#f2c230", "shape": "Circle", "raycastTarget": False}],
             "children": [{"name": "Srodek", "components": [
                 {"type": "UiRect", "size": [16, 16]},
                 {"type": "Image", "color": "#c08a10", "shape": "Circle", "raycastTarget": False}]}]}]},
        {"name": "Czas", "components": [rect([0.5, 1], [0, -20], [420, 36], [0.5, 1]),
                                        label("Remaining time: 300.000", 24)]},
        uigry,
        # The point notice: child 1 the scorer, child 2 the prefix ("PLAYER:").
        {"name": "PlusOne", "active": False, "components": [rect([0.5, 0.5], [0, 160], [520, 70])],
         "children": [
             {"name": "Plus", "components": [rect([0, 0.5], [0, 0], [90, 70]), label("+1", 40, "#ffd040")]},
             {"name": "Kto", "components": [rect([1, 0.5], [0, 0], [260, 70]), label("", 40, align="Left")]},
             {"name": "Przedrostek", "components": [rect([0.5, 0.5], [-40, 0], [170, 70]),
                                                    label("", 32, align="Right")]}]},
        # The result: child 0 goes when a winner is shown, child 1 the result, child 2 goes
        # when nobody has won.
        {"name": "Timeout", "active": False, "components": [
            rect([0.5, 0.5], [0, 0], [900, 300]), {"type": "Image", "color": "#000000b0"}],
         "children": [
             {"name": "Tytul", "components": [rect([0.5, 1], [0, -20], [860, 60], [0.5, 1]),
                                              label("TIME IS UP", 40)]},
             {"name": "Wynik", "components": [rect([0.5, 0.5], [0, 0], [860, 80]), label("", 44)]},
             {"name": "Puchar", "components": [rect([0.5, 0], [0, 20], [80, 60], [0.5, 0]),
                                               {"type": "Image", "color": "#e0b020"}]}]},
    ]
    children += chat_panel() + [player_list()]
    if registered("tworzenieSwiataMulti"):
        children += building_panels()
        children.insert(-1, weapon_choice())
    return {"name": "Canvas", "components": [{"type": "UiRect"}, {"type": "Canvas", "sortOrder": 1}],
            "children": children}


def weapon_choice():
    """The match's weapon choice: a button per weapon, four to a row, each locked until the
    weapon is bought (unlockWeapon); a choice equips the weapon and closes the panel."""
    buttons = []
    order = ["pistolet", "dlon"] + [w for w in WEAPONS if w not in ("dlon", "pistolet")]
    for i, w in enumerate(order):
        pos = [-270 + 180 * (i % 4), 135 - 80 * (i // 4)]
        choose = [call(".", "instalujDaneMulti", "ustawBron", [w]),
                  call(".", "instalujDaneMulti", "wylaczTabeleWyboruBroni")]
        lock = {"name": "Klodka", "components": [
            {"type": "UiRect", "anchorMin": [0, 0], "anchorMax": [1, 1], "size": [0, 0]},
            {"type": "Image", "color": "#00000090"}],
            "children": [{"name": "Tekst", "components": [rect([0, 0], [0, 6], [0, 22], [0.5, 0], [1, 0]),
                                                          label("LOCKED", 13)]}]}
        buttons.append({"name": w, "components": [
            rect([0.5, 0.5], pos, [170, 70], [0.5, 0.5]), {"type": "Image", "color": "#2b3038"},
            {"type": "Toggle", "interactable": False, "onValueChanged": choose}],
            "children": [{"name": "Nazwa", "components": [rect([0, 1], [0, -8], [0, 30], [0.5, 1], [1, 1]),
                                                          label(WEAPON_NAMES[w], 18)]}, lock]})
    opening = {"type": "AnimationController", "layers": [{
        "name": "Base", "default": "otwarcie",
        "states": [{"name": "otwarcie", "length": 0.18, "tracks": [
            {"path": ".", "property": "localScale",
             "keys": [[0, 0.85], {"time": 0.7, "value": 1.02, "ease": "easeOut"}, [1, 1]]}]},
            {"name": "otwarty", "length": 1, "loop": True}],
        "transitions": [{"from": "otwarcie", "to": "otwarty"}]}]}
    return {"name": "WeaponChoice", "active": False, "components": [
        rect([0.5, 0.5], [0, 40], [760, 460], [0.5, 0.5]), {"type": "Image", "color": "#151820e0"},
        opening],
        "children": [
            {"name": "Tytul", "components": [rect([0, 1], [0, -10], [0, 40], [0.5, 1], [1, 1]),
                                             label("WEAPONS", 26)]},
            {"name": "Bronie", "components": [
                {"type": "UiRect", "anchorMin": [0, 0], "anchorMax": [1, 1], "size": [0, 0]},
                {"type": "unlockWeapon"}], "children": buttons}]}


def death_banner():
    return {"name": "NapisSmierci", "active": False,
            "comment": "The owner's screen at death: the character's display goes and this banner "
                       "says what happened until the statistics load. It becomes a root object "
                       "when shown.",
            "components": [{"type": "UiRect"}, {"type": "Canvas", "sortOrder": 2}],
            "children": [{"name": "Napis", "components": [
                {"type": "UiRect", "anchorMin": [0.5, 0.5], "anchorMax": [0.5, 0.5],
                 "anchoredPosition": [0, 40], "size": [720, 130]},
                {"type": "Image", "color": [0.1, 0.1, 0.1, 0.75], "raycastTarget": False}],
                "children": [{"name": "Tekst", "components": [
                    {"type": "UiRect", "anchorMin": [0, 0], "anchorMax": [1, 1], "size": [0, 0]},
                    {"type": "Label", "text": "YOU DIED", "fontSize": 56,
                     "color": [0.95, 0.25, 0.2, 1]}]}]}]}


def building_surface():
    """A tap places the piece chosen in the bottom bar, a held press removes one."""
    slots = ["Canvas/wszystkieItemy/Slot%d" % i for i in range(8)]
    return {"name": "Budowanie", "components": [
        fill(), {"type": "AudioSource"},
        {"type": "tworzenieSwiataMulti", "toggles": slots, "aSource": "Canvas/UIGry/Touchpad/Budowanie",
         "aClips": ["00_klik", "11_trafiony_pojazd"], "obrotItemu": "Canvas/ObrotItemu"}]}


def building_panels():
    """The bottom bar, the inventory's two pages and the rotation panel of the builder."""
    bottom = [0.5, 0]
    return [
        {"template": "ui/wszystkieItemy", "components": [
            {"type": "UiRect", "anchorMin": bottom, "anchorMax": bottom, "pivot": bottom,
             "anchoredPosition": [0, 8]}]},
        {"name": "Inventory", "active": False, "components": [
            rect(bottom, [0, 90], [780, 530], bottom), {"type": "Image", "color": "#151820d0"}],
         "children": [
             {"template": "ui/strona_1", "components": [{"type": "UiRect", "anchoredPosition": [0, 91]}]},
             {"template": "ui/strona_2", "components": [{"type": "UiRect", "anchoredPosition": [0, -142]}]}]},
        {"template": "ui/obrotItemuMulti", "components": [
            {"type": "obrotItemuMulti", "tsm": "Canvas/UIGry/Touchpad/Budowanie"}]},
    ]


def chat_panel():
    """The chat: the message list (a label that grows in a scroll view), the line to send and
    the show/hide button beside it, which stands at x = -90 while the panel is open, clear of
    the panel and the clock."""
    panel = {"name": "Chat", "components": [rect([0.5, 0.5], [-365, 160], [500, 260]),
                                            {"type": "Image", "color": "#00000070"}],
             "children": [
                 {"name": "Lista", "components": [
                     rect([0, 0], [0, 25], [-10, -60], [0.5, 0.5], [1, 1]),
                     {"type": "ScrollView", "content": "Canvas/Chat/Lista/Tresc", "horizontal": False,
                      "vertical": True}],
                  "children": [{"name": "Tresc", "components": [
                      rect([0, 1], [0, 0], [0, 30], [0.5, 1], [1, 1]),
                      label("Not in chat yet.", 20, align="TopLeft")]}]},
                 {"name": "Linia", "components": [
                     rect([0, 0], [5, 5], [380, 40], [0, 0]), {"type": "Image", "color": "#ffffffd0"},
                     {"type": "InputField", "characterLimit": 120,
                      "textLabel": "Canvas/Chat/Linia/Text", "placeholder": "Canvas/Chat/Linia/Placeholder"}],
                  "children": [
                      {"name": "Text", "components": [fill(), label("", 20, "#000000", "Left")]},
                      {"name": "Placeholder", "components": [fill(), label("Say something...", 20,
                                                                           "#00000080", "Left")]}]},
                 {"name": "Wyslij", "components": [rect([1, 0], [-5, 5], [100, 40], [1, 0]),
                                                   {"type": "Image", "color": "#2d6cdf"},
                                                   {"type": "Button"}],
                  "children": [text_child("SEND", 20)]}]}
    show = {"name": "ChatCd", "position": [-90, 242.09, 0],
            "components": [rect([0.5, 0.5], [-90, 242.09], [40, 120]),
                           {"type": "Image", "color": "#2b3038d0"}, {"type": "Button"}],
            "children": [text_child("H\nI\nD\nE", 20)]}
    if registered("pokazLubSchowajChat"):
        show["components"].append({"type": "pokazLubSchowajChat", "chat": "Canvas/Chat",
                                   "chatTxt": "Canvas/ChatCd/Text"})
        show["components"][2]["onClick"] = [call("Canvas/ChatCd", "pokazLubSchowajChat", "pokaz")]
    return [panel, show]


def player_list():
    return {"name": "ListaGraczy", "active": False, "components": [
        rect([0.5, 0.5], [0, 0], [600, 480]), {"type": "Image", "color": "#101418e0"}],
        "children": [
            {"name": "Naglowek", "components": [rect([0.5, 1], [0, -10], [560, 40], [0.5, 1]),
                                                label("PLAYERS", 28)]},
            {"name": "Lista", "components": [
                rect([0, 0], [0, -30], [-20, -80], [0.5, 0.5], [1, 1]),
                {"type": "ScrollView", "content": "Canvas/ListaGraczy/Lista/Zawartosc"}],
             "children": [{"name": "Zawartosc", "components": [rect([0, 1], [0, 0], [0, 70], [0.5, 1], [1, 1])],
                           "children": [{"name": "Siatka", "components": [
                               fill(),
                               {"type": "GridLayout", "cellSize": [560, 60], "spacing": [0, 10],
                                "columns": 1}]}]}]}]}


def character():
    hand = HAND
    ctrl = {
        "type": "mainCharacterCtrlMulti", "_speedMovement": 6, "skok": "Canvas/UIGry/Skok",
        "UIGry": "Canvas/UIGry", "carCtrl": "PanelePojazdow/carCtrl",
        "carIn": "PanelePojazdow/carIn", "canvas": "Canvas", "cam": "cam", "mojAnimator": ".",
        "ren": BODY, "pc": "pc", "gameCtrl": ".", "wszystkieBronie": hand + "/Bronie",
        "hp": "Canvas/HP", "nickname": "Nick", "nicknameTxt": "Nick/Tekst",
        "pasekEnergii": "PasekEnergiiParent/PasekEnergii",
        "pasekEnergiiParent": "PasekEnergiiParent", "prawaReka": hand + "/prawaReka",
        "plusOne": "Canvas/PlusOne", "timeout": "Canvas/Timeout", "SCORE": 5, "TIME": 300,
        "odliczanyCzas": "Canvas/Czas", "joystick": "Canvas/UIGry/Joystick",
        "touchpad": "Canvas/UIGry/Touchpad"}
    game = {
        # The game's sound table, numbered as in the campaign.
        "type": "instalujDaneMulti", "zrodloDzwieku": ".",
        "wszystkieDzwieki": [name for _, name, _ in SOUNDS],
        "wszystkieBronieGracza": hand + "/Bronie",
        "animatorGlownejPostaci": ".", "postacGlowna": ".", "hp": "Canvas/HP",
        "monety": "Canvas/Monety", "tabelaWyboruBroni": "Canvas/WeaponChoice",
        "nazwaWybranejBroni": "pistolet", "chat": "Canvas/Chat", "ammoCount": "Canvas/UIGry/Ammo"}
    if registered("tworzenieSwiataMulti"):
        game.update({"tabelaItemow1": "Canvas/Inventory/strona_1",
                     "tabelaItemow2": "Canvas/Inventory/strona_2",
                     "tabelaItemowDolna": "Canvas/wszystkieItemy"})
    firing = []
    if registered("strzelajZbroniMulti"):
        firing = [{"type": "strzelajZbroniMulti", "pktWystrzalu": "pc/pktWystrzalu",
                   "pktUtworzeniaBroni": "pc/pktUtworzeniaBroni",
                   "pktUtworzeniaRakiety": "pc/pktUtworzeniaRakiety",
                   "animatorGlownejPostaci": ".", "ammoTxt": "Canvas/UIGry/Ammo", "gameCtrl": "."}]
    return {
        "name": "glownaPostac-Multiplayer", "tag": "Player",
        "components": [
            {"type": "NetworkView",
             "observe": ["instalujDaneMulti", "mainCharacterCtrlMulti", "NetworkTransform"]},
            {"type": "NetworkTransform"},
            {"type": "CharacterCapsule", "radius": 0.4, "height": 2},
            character_animator(),
            {"type": "AudioSource"},
            game,
            ctrl,
        ] + firing,
        "children": [
            # Child 0: shown while the player lies dead.
            {"name": "Smierc", "active": False, "components": [
                {"type": "Renderer", "shape": "Box", "size": [1, 0.05, 2], "color": "#800000"}]},
            model(),
            {"name": "cam", "tag": "MainCamera", "position": [0, 1.7, 0.3], "components": [
                {"type": "Camera", "fieldOfView": 60}, {"type": "AudioSource"},
                {"type": "TouchpadRotator", "touchpad": "Canvas/UIGry/Touchpad", "turned": ".",
                 "yawSpeed": 0.25, "pitchSpeed": 0.2},
                {"type": "RotationLimiter", "minPitch": -70, "maxPitch": 70}]},
            # What only the owner needs: the points its weapons fire and throw from.
            {"name": "pc", "children": [
                {"name": "pktWystrzalu", "position": [0.2, 1.55, 0.8]},
                {"name": "pktUtworzeniaBroni", "position": [0.3, 1.6, 0.9]},
                {"name": "pktUtworzeniaRakiety", "position": [0.3, 1.6, 1.0]}]},
            {"name": "PasekEnergiiParent", "position": [0, 2.45, 0], "children": [
                part("Tlo", [1.02, 0.12, 0.01], [0, 0, 0.01], "#202020"),
                part("PasekEnergii", [1, 0.1, 0.02], [0, 0, 0], "#30d040")]},
            # The name tag over the head, turned to the viewer. It (and the canvas) come after
            # the children reached by number, which the owner's start-up would shift.
            {"name": "Nick", "position": [0, 2.75, 0], "scale": [0.01, 0.01, 0.01], "components": [
                {"type": "UiRect", "size": [300, 50]}, {"type": "Canvas", "worldSpace": True}],
             "children": [{"name": "Tekst", "components": [fill(), label("", 36)]}]},
            display(),
            death_banner(),
        ],
    }


def lying_flag(name, colour):
    o = flag(name, colour, active=True)
    o["components"] = [
        {"type": "NetworkView"},
        {"type": "SphereCollider", "isTrigger": True, "radius": 1.2, "center": [0, 1, 0]},
    ]
    if registered("obrocObiekt"):
        o["components"].append({"type": "obrocObiekt"})
    return o


def player_entry():
    """One row of the player list: the name on child 0's child 0, the team colour on child 1."""
    return {"name": "daneGracza", "components": [rect([0, 1], [0, 0], [560, 60], [0, 1])],
            "children": [
                {"name": "Nazwa", "components": [rect([0, 0.5], [80, 0], [460, 56], [0, 0.5])],
                 "children": [{"name": "Tekst", "components": [fill(), label("", 28, align="Left")]}]},
                {"name": "Druzyna", "components": [rect([0, 0.5], [10, 0], [56, 44], [0, 0.5]),
                                                   {"type": "Image", "color": "#ffffff"}]}]}


# --- The match scene: only the objects named here are replaced or added -----------------

def put(objects, new, before=None):
    """Replaces the object of the same name, or adds it (before the named one, if given)."""
    for i, o in enumerate(objects):
        if o.get("name") == new["name"]:
            objects[i] = new
            return
    at = next((i for i, o in enumerate(objects) if o.get("name") == before), len(objects))
    objects.insert(at, new)


def find(objects, path):
    o = None
    for name in path.split("/"):
        o = next((c for c in (objects if o is None else o.get("children", []))
                  if c.get("name") == name), None)
        if o is None:
            raise SystemExit("make_multiplayer: no object '%s' in %s" % (path, SCENE))
    return o


def base(name, z, colour):
    comps = [{"type": "Renderer", "shape": "Box", "size": [4, 1, 4], "colour": colour},
             {"type": "BoxCollider", "size": [4, 3, 4], "isTrigger": True}]
    if registered("dodajPunktMulti"):
        comps.append({"type": "dodajPunktMulti"})
    return {"name": name, "position": [0, 0.5, z], "components": comps}


SKINS = 6  # materialyMulti/0 .. 5


def choice_model(i, x):
    """One numbered model of the choice screen: a person in skin i that reacts when chosen."""
    m = model()
    body = m["children"][0]
    body["components"][0]["material"] = "materialyMulti/%d" % i
    hand = body["children"][2]["children"][1]
    hand["children"] = [c for c in hand["children"] if c["name"] != "prawaReka"]
    states = [s for s in character_states() if s["name"] in ("idle", "dostal_anim")]
    return {"name": str(i), "tag": "Player", "position": [x, -3.45, 6.5], "euler": [-15, 180, 0],
            "scale": [0.35, 0.35, 0.35], "components": [
                {"type": "AnimationController", "layers": [{
                    "name": "Base", "default": "idle", "states": states,
                    "transitions": [{"from": "dostal_anim", "to": "idle", "duration": 0.15}]}]},
                {"type": "BoxCollider", "size": [0.9, 2.2, 0.6], "center": [0, 1.1, 0]}],
            "children": [m]}


def choice_screen(objects):
    """The models stand in a row under the title camera (and go with it when the player enters
    a room); the strip of the menu over them takes the taps."""
    cam = find(objects, "KameraTytulowa")
    xs = [-1.6 + 0.85 * i for i in range(SKINS)]
    cam["children"] = [choice_model(i, x) for i, x in enumerate(xs)] + [
        {"name": "Znacznik", "position": [xs[0], -3.47, 6.5], "euler": [-15, 0, 0], "components": [
            {"type": "Renderer", "shape": "Box", "size": [0.6, 0.03, 0.5], "color": "#ffd040"}]}]
    panel = find(objects, "Canvas/Menu/PostacieDoWyboru")
    panel.pop("active", None)
    panel["components"] = [
        {"type": "UiRect", "anchorMin": [0.5, 0], "anchorMax": [0.5, 0], "pivot": [0.5, 0],
         "anchoredPosition": [60, 0], "size": [980, 135], "blocksRays": True},
        {"type": "AudioSource", "clip": "00_klik"},
        {"type": "wyborPostaciMulti", "wyborPostaci": "KameraTytulowa/Znacznik",
         "aSource": "Canvas/Menu/PostacieDoWyboru"}]
    panel["children"] = [{"name": "Napis", "components": [
        {"type": "UiRect", "anchorMin": [0, 1], "anchorMax": [0, 1], "pivot": [0, 1],
         "anchoredPosition": [120, -4], "size": [300, 24]},
        label("CHOOSE YOUR CHARACTER", 18, align="Left")]}]


def scene():
    with open(SCENE, encoding="utf-8") as f:
        data = json.load(f)
    objects = data["objects"]
    # The match clock: the local character switches it on.
    put(objects, {"name": "Zegar", "components": [
        {"type": "InRoomRoundTimer", "enabled": False, "SecondsPerTurn": 300}]}, "Canvas")
    if registered("transferOwnershipNet"):
        put(objects, {"name": "Wlasnosc", "components": [{"type": "transferOwnershipNet"}]}, "Canvas")
    if registered("wyborPostaciMulti"):
        choice_screen(objects)
    bazy = find(objects, "Bazy")
    bazy["children"] = [base("red", -25, "#c03030"), base("blue", 25, "#3050c0")]
    with open(SCENE, "w", encoding="utf-8") as f:
        f.write(fmt(data, 0) + "\n")


def chat():
    """The chat connection, made by the local character on entering a room; it outlives the
    match scene."""
    return {"name": "chat", "components": [
        {"type": "chatCtrl", "ChannelsToJoinOnConnect": ["room"]}]}


def main():
    scene()
    if registered("chatCtrl"):
        write("chat", chat())
    write("glownaPostac-Multiplayer", character())
    write("flaga_czerwona", lying_flag("flaga_czerwona", RED))
    write("flaga_niebieska", lying_flag("flaga_niebieska", BLUE))
    write("daneGracza", player_entry())


if __name__ == "__main__":
    main()
