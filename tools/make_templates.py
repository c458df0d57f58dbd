#!/usr/bin/env python3
"""Generates the repetitive templates of the game from the tables in tools/items.py:

  szescianyDoTabeli/<item>   inventory icons (object name and tag = item name; child 1 holds
                             the count label)
  szesciany/<item>           placeable blocks and furniture as simple coloured boxes; composite
                             objects carry their colliders on children
  szescianyDoZebrania/<item> pick-ups: small spinning boxes with a trigger
  ui/strona_1, ui/strona_2, ui/wszystkieItemy
                             the inventory's slot tables (pages of non-blocks and blocks, and
                             the bottom bar of toggles)

    python3 tools/make_templates.py [--content content]

The output is deterministic; edit the tables or this script, not the generated files.
"""
import argparse
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from items import CELL, ITEMS, cells, is_composite  # noqa: E402

# Slots per table: every item of the first run fits, with room to spare for pick-ups.
PAGE_COLUMNS = 10
PAGE_SLOTS = {"strona_1": 40, "strona_2": 24}
BAR_SLOTS = 8
SLOT = 64  # slot size in screen units
ICON = SLOT // 2  # icons are shown at scale 2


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

def icon(name, colour):
    return {
        "name": name,
        "tag": name,
                "components": [
            rect([ICON, ICON]),
            {"type": "Image", "color": shade(colour, 0.55)},
            {"type": "CanvasGroup"},
        ],
        "children": [
            {"name": "Obraz",              "components": [stretch(6), {"type": "Image", "color": colour,
                                         "raycastTarget": False}]},
            {"name": "Liczba",              "components": [
                 {"type": "UiRect", "anchorMin": [0, 0], "anchorMax": [1, 0],
                  "pivot": [0.5, 0], "size": [-4, 12]},
                 {"type": "Label", "text": "", "fontSize": 8, "align": "BottomRight"}]},
        ],
    }


# ---------------------------------------------------------------- blocks and pick-ups

def block(name, colour):
    # Furniture is drawn a little smaller than its cell, plain cubes fill it.
    face = CELL if "klocek" in name else CELL * 0.9
    parts = cells(name)
    if not is_composite(name):
        return {
            "name": name,
            "tag": name,
            "components": [
                {"type": "Renderer", "shape": "Box", "size": [face, face, face],
                 "colour": colour},
                {"type": "BoxCollider", "size": [CELL, CELL, CELL]},
            ],
        }
    # A composite: every cell is a child with its own collider, named and tagged like the
    # object, so a hit on any part finds the whole.
    children = []
    for i, (x, y, z) in enumerate(parts):
        children.append({
            "name": f"{name}_{i}",
            "tag": name,
            "position": [x * CELL, y * CELL, z * CELL],
            "components": [
                {"type": "Renderer", "shape": "Box", "size": [face, face, face],
                 "colour": colour},
                {"type": "BoxCollider", "size": [CELL, CELL, CELL]},
            ],
        })
    return {"name": name, "tag": name, "children": children}


def pickup(name, colour):
    return {
        "name": name,
        "tag": name,
        "scale": [0.4, 0.4, 0.4],
        "components": [
            {"type": "Renderer", "shape": "Box", "size": [CELL, CELL, CELL], "colour": colour},
            {"type": "BoxCollider", "isTrigger": True, "size": [CELL, CELL, CELL]},
        ],
    }


# ---------------------------------------------------------------- slot tables

def page(name, slots):
    rows = (slots + PAGE_COLUMNS - 1) // PAGE_COLUMNS
    gap = 10
    width = PAGE_COLUMNS * SLOT + (PAGE_COLUMNS - 1) * gap + 2 * gap
    height = rows * SLOT + (rows - 1) * gap + 2 * gap
    holders = []
    for i in range(slots):
        holders.append({
            "name": f"Slot{i}",
                        "components": [rect([SLOT, SLOT]), {"type": "Image", "color": "#00000060"}],
            # The slot itself: an icon shown here becomes its child.
            "children": [{"name": "Miejsce",                           "components": [stretch(0), {"type": "Image",
                                                      "color": "#ffffff18"}]}],
        })
    return {
        "name": name,
                "components": [
            rect([width, height]),
            {"type": "Image", "color": "#20202090"},
            {"type": "GridLayout", "cellSize": [SLOT, SLOT], "spacing": [gap, gap],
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
                "name": "Miejsce",                 "components": [stretch(0)],
                "children": [{
                    "name": "Checkmark",                     # A bar along the slot's bottom edge marks the chosen slot.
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
    for name, colour in ITEMS:
        write(args.content, f"szescianyDoTabeli/{name}", icon(name, colour))
        write(args.content, f"szesciany/{name}", block(name, colour))
        write(args.content, f"szescianyDoZebrania/{name}", pickup(name, colour))
    for name, slots in PAGE_SLOTS.items():
        write(args.content, f"ui/{name}", page(name, slots))
    write(args.content, "ui/wszystkieItemy", bar("wszystkieItemy", BAR_SLOTS))
    print(f"wrote {3 * len(ITEMS) + len(PAGE_SLOTS) + 1} templates under "
          f"{os.path.normpath(os.path.join(args.content, 'resources'))}")


if __name__ == "__main__":
    main()
