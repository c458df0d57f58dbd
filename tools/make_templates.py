#!/usr/bin/env python3
"""Generates the repetitive templates of the game from the tables in tools/items.py:

  szescianyDoTabeli/<item>   inventory icons (object name and tag = item name; child 1 holds
                             the count label)
  szesciany/<item>           placeable blocks and furniture, built from the boxes of
                             tools/models.py; composite objects carry their colliders on
                             children; szesciany/tekstury/ holds the blocks' pictures
  szescianyDoZebrania/<item> pick-ups: small copies of the pieces with a trigger
  ui/strona_1, ui/strona_2, ui/wszystkieItemy
                             the inventory's slot tables (pages of non-blocks and blocks, and
                             the bottom bar of toggles)
  ui/obrotItemu              the rotation panel of a freshly placed piece

    python3 tools/make_templates.py [--content content]

The output is deterministic; edit the tables or this script, not the generated files.
"""
import argparse
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from items import CELL, ITEMS, cells, is_composite  # noqa: E402
from make_icons import png  # noqa: E402
from models import TEXTURES, model, texture_pixels  # noqa: E402

# Slots per table: every item of the first run fits, with room to spare for pick-ups.
PAGE_COLUMNS = 10
PAGE_SLOTS = {"strona_1": 40, "strona_2": 24}
BAR_SLOTS = 8
SLOT = 64  # bottom-bar slot size in screen units
PAGE_SLOT = 54  # page slot size
PAGE_GAP = 8
ICON = PAGE_SLOT // 2  # icons are shown at scale 2
PICKUP_SCALE = 0.4  # of a pick-up to its piece


def shade(colour, factor):
    r, g, b = (int(colour[i:i + 2], 16) for i in (1, 3, 5))
    f = lambda v: max(0, min(255, int(v * factor)))  # noqa: E731
    return "#{:02x}{:02x}{:02x}".format(f(r), f(g), f(b))


def rect(size, **extra):
    r = {"type": "UiRect", "size": list(size)}
    r.update(extra)
    return r


def stretch(inset=0):
    return {"type": "UiRect", "anchorMin": [0, 0], "anchorMax": [1, 1],
            "size": [-inset, -inset]}


# ---------------------------------------------------------------- icons

def icon(name):
    return {
        "name": name,
        "tag": name,
        "components": [
            rect([ICON, ICON]),
            {"type": "Image", "color": "#00000000"},
            {"type": "CanvasGroup"},
            {"type": "loadDataItemu", "txt": "Liczba"},
            {"type": "systemDragAndDrop"},
        ],
        "children": [
            # The picture rendered from the piece's own template (tools/make_icons.py).
            {"name": "Obraz", "components": [
                stretch(0), {"type": "Image", "picture": f"szescianyDoTabeli/{name}.png",
                             "raycastTarget": False}]},
            {"name": "Liczba", "components": [
                {"type": "UiRect", "anchorMin": [0, 0], "anchorMax": [1, 0],
                 "pivot": [0.5, 0], "size": [0, 9]},
                {"type": "Image", "color": "#000000a0", "raycastTarget": False},
                {"type": "Label", "text": "", "fontSize": 8, "align": "Right",
                 "color": "#ffffff"}]},
        ],
    }


# ---------------------------------------------------------------- blocks and pick-ups

def renderers(name):
    """One child per box of the piece's model, drawn only (colliders sit elsewhere)."""
    out = []
    for i, b in enumerate(model(name)):
        x0, y0, z0, x1, y1, z1, colour = b[:7]
        r = {"type": "Renderer", "shape": "Box",
             "size": [round(x1 - x0, 4), round(y1 - y0, 4), round(z1 - z0, 4)],
             "colour": colour}
        if len(b) > 7:
            r["texture"] = f"szesciany/tekstury/{b[7]}.png"
        out.append({"name": f"czesc{i}",
                    "position": [round((x0 + x1) / 2, 4), round((y0 + y1) / 2, 4),
                                 round((z0 + z1) / 2, 4)],
                    "components": [r]})
    return out


def block(name):
    parts = cells(name)
    snap = {"type": "przyblizSzescian"}
    # A piece that turns is turned after it is made: in a match its owner streams its pose.
    pose = ([{"type": "NetworkView", "observe": ["NetworkTransform"]}, {"type": "NetworkTransform"}]
            if "obrot" in name else [])
    if not is_composite(name):
        return {
            "name": name,
            "tag": name,
            "components": pose + [{"type": "BoxCollider", "size": [CELL, CELL, CELL]}, snap],
            "children": renderers(name),
        }
    # A composite: every cell is a child with its own collider, named and tagged like the
    # object, so a hit on any part finds the whole.
    children = []
    for i, (x, y, z) in enumerate(parts):
        children.append({
            "name": f"{name}_{i}",
            "tag": name,
            "position": [x * CELL, y * CELL, z * CELL],
            "components": [{"type": "BoxCollider", "size": [CELL, CELL, CELL]}],
        })
    return {"name": name, "tag": name, "components": pose + [snap],
            "children": children + renderers(name)}


def pickup(name):
    # A small copy of the piece; the builder switches its pick-up on when it drops it.
    return {
        "name": name,
        "tag": name,
        "scale": [PICKUP_SCALE, PICKUP_SCALE, PICKUP_SCALE],
        "components": [
            {"type": "BoxCollider", "isTrigger": True, "size": [CELL, CELL, CELL]},
            {"type": "AudioSource", "clip": "14_moneta"},
            {"type": "zbierzItem", "enabled": False},
            # In a match every client's copy collects for its own player's character.
            {"type": "zbierzItemMulti"},
        ],
        "children": renderers(name),
    }


# ---------------------------------------------------------------- slot tables

def page(name, slots):
    rows = (slots + PAGE_COLUMNS - 1) // PAGE_COLUMNS
    gap = PAGE_GAP
    width = PAGE_COLUMNS * PAGE_SLOT + (PAGE_COLUMNS - 1) * gap + 2 * gap
    height = rows * PAGE_SLOT + (rows - 1) * gap + 2 * gap
    holders = []
    for i in range(slots):
        holders.append({
            "name": f"Slot{i}",
            "components": [rect([PAGE_SLOT, PAGE_SLOT]), {"type": "Image", "color": "#00000060"}],
            # The slot itself: an icon shown here becomes its child.
            "children": [{"name": "Miejsce", "components": [
                stretch(0), {"type": "Image", "color": "#ffffff18"}, {"type": "systemDrop"}]}],
        })
    return {
        "name": name,
                "components": [
            rect([width, height]),
            {"type": "Image", "color": "#20202090"},
            {"type": "GridLayout", "cellSize": [PAGE_SLOT, PAGE_SLOT], "spacing": [gap, gap],
             "padding": gap, "columns": PAGE_COLUMNS},
        ],
        "children": holders,
    }


def bar(name, slots):
    gap = 8
    width = slots * SLOT + (slots - 1) * gap + 2 * gap
    holders = []
    for i in range(slots):
        holders.append({
            "name": f"Slot{i}",
                        "components": [
                rect([SLOT, SLOT]),
                {"type": "Image", "color": "#00000060"},
                {"type": "Toggle", "isOn": i == 0, "group": ".",
                 "graphic": f"Slot{i}/Miejsce/Checkmark"},
            ],
            # The slot always holds its check mark first; an icon comes after it.
            "children": [{
                "name": "Miejsce", "components": [stretch(0), {"type": "systemDrop"}],
                "children": [{
                    "name": "Checkmark",
                    # A bar along the slot's bottom edge marks the chosen slot.
                    "components": [
                        {"type": "UiRect", "anchorMin": [0, 0], "anchorMax": [1, 0],
                         "pivot": [0.5, 0], "size": [-8, 6]},
                        {"type": "Image", "color": "#ffd54f", "raycastTarget": False}],
                }],
            }],
        })
    return {
        "name": name,
                "components": [
            rect([width, SLOT + 2 * gap]),
            {"type": "Image", "color": "#20202090"},
            {"type": "ToggleGroup", "allowSwitchOff": True},
            {"type": "GridLayout", "cellSize": [SLOT, SLOT], "spacing": [gap, gap],
             "padding": gap, "columns": slots},
        ],
        "children": holders,
    }


# ---------------------------------------------------------------- rotation panel

def rotation_panel(kind="obrotItemu"):
    """Follows the piece just placed: turn left, turn right, keep it (charged) or take it back.
    `kind`: the panel's component, the single-player one or the match's."""
    def button(name, text, method, x, colour):
        return {
            "name": name,
            "components": [
                {"type": "UiRect", "anchoredPosition": [x, 0], "size": [64, 56]},
                {"type": "Image", "color": colour},
                {"type": "Button", "onClick": [{"target": ".", "type": kind,
                                                "method": method, "args": []}]},
            ],
            "children": [{"name": "Text", "components": [
                stretch(0), {"type": "Label", "text": text, "fontSize": 22}]}],
        }
    return {
        "name": "ObrotItemu",
        "components": [{"type": "UiRect", "size": [0, 0]}, {"type": kind}],
        # Above the piece, so the piece itself stays in sight.
        "children": [{
            "name": "Przyciski",
            "components": [{"type": "UiRect", "anchoredPosition": [0, 110], "size": [296, 72]},
                           {"type": "Image", "color": "#151820c0"}],
            "children": [
                button("Lewo", "<", "rotateLeft", -108, "#2b3038e0"),
                button("Prawo", ">", "rotateRight", -36, "#2b3038e0"),
                button("OK", "OK", "wylacz", 36, "#2e7d32e0"),
                button("Anuluj", "X", "zrezygnuj", 108, "#c62828e0"),
            ],
        }],
    }


# ---------------------------------------------------------------- output

def pretty(value, indent=0, used=0, width=96):
    """JSON with whatever fits on one line kept on one line; `used`: columns already taken."""
    flat = json.dumps(value, ensure_ascii=False)
    if used + len(flat) <= width or not isinstance(value, (dict, list)) or not value:
        return flat
    pad, inner = " " * indent, " " * (indent + 2)
    if isinstance(value, list) and all(not isinstance(v, (dict, list)) for v in value):
        # Plain values are packed onto as few lines as fit.
        lines, line = [], ""
        for v in value:
            text = json.dumps(v, ensure_ascii=False)
            if line and len(inner) + len(line) + len(text) + 2 > width:
                lines.append(line)
                line = ""
            line = line + ", " + text if line else text
        lines.append(line)
        return "[\n" + inner + (",\n" + inner).join(lines) + "\n" + pad + "]"
    if isinstance(value, list):
        items = [inner + pretty(v, indent + 2, indent + 2, width) for v in value]
    else:
        items = []
        for k, v in value.items():
            key = json.dumps(k, ensure_ascii=False) + ": "
            items.append(inner + key + pretty(v, indent + 2, indent + 2 + len(key), width))
    open_, close = ("[", "]") if isinstance(value, list) else ("{", "}")
    return open_ + "\n" + ",\n".join(items) + "\n" + pad + close


def number(v):
    return int(v) if isinstance(v, float) and v.is_integer() else v


def clean(value):
    if isinstance(value, dict):
        return {k: clean(v) for k, v in value.items()}
    if isinstance(value, list):
        return [clean(v) for v in value]
    return number(value)


def write(root, path, obj):
    file = os.path.join(root, "resources", path + ".json")
    os.makedirs(os.path.dirname(file), exist_ok=True)
    with open(file, "w", encoding="utf-8") as f:
        f.write(pretty(clean(obj)) + "\n")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--content", default=os.path.join(here, "..", "content"))
    args = parser.parse_args()
    for name, _ in ITEMS:
        write(args.content, f"szescianyDoTabeli/{name}", icon(name))
        write(args.content, f"szesciany/{name}", block(name))
        write(args.content, f"szescianyDoZebrania/{name}", pickup(name))
    folder = os.path.join(args.content, "resources", "szesciany", "tekstury")
    os.makedirs(folder, exist_ok=True)
    for name in TEXTURES:
        rows = b"".join(bytes([0]) + b"".join(bytes((*p, 255)) for p in row)
                        for row in texture_pixels(name))
        with open(os.path.join(folder, name + ".png"), "wb") as f:
            f.write(png(rows, 16, 16))
    for name, slots in PAGE_SLOTS.items():
        write(args.content, f"ui/{name}", page(name, slots))
    write(args.content, "ui/wszystkieItemy", bar("wszystkieItemy", BAR_SLOTS))
    write(args.content, "ui/obrotItemu", rotation_panel())
    write(args.content, "ui/obrotItemuMulti", rotation_panel("obrotItemuMulti"))
    print(f"wrote {3 * len(ITEMS) + len(PAGE_SLOTS) + 3} templates under "
          f"{os.path.normpath(os.path.join(args.content, 'resources'))}")


if __name__ == "__main__":
    main()
