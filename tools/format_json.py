#!/usr/bin/env python3
"""Formats content JSON files the way they are kept in the repository: two-space indents, a
value on one line when it fits in 96 columns, lists of plain values wrapped like text.

usage: tools/format_json.py FILE...   (rewrites each file in place)
"""
import json
import sys

WIDTH = 96


def compact(v):
    return json.dumps(v, ensure_ascii=False, separators=(", ", ": "))


def fmt(v, indent):
    pad = " " * indent
    one = compact(v)
    if len(pad) + len(one) <= WIDTH or not isinstance(v, (list, dict)) or not v:
        return one
    inner = " " * (indent + 2)
    if isinstance(v, list) and all(not isinstance(e, (list, dict)) for e in v):
        lines, line = [], ""
        for e in v:
            piece = compact(e) + ","
            if line and len(inner) + len(line) + 1 + len(piece) > WIDTH:
                lines.append(line)
                line = piece
            else:
                line = piece if not line else line + " " + piece
        lines.append(line[:-1])
        return "[\n" + "\n".join(inner + l for l in lines) + "\n" + pad + "]"
    if isinstance(v, list):
        items = [inner + fmt(e, indent + 2) for e in v]
        return "[\n" + ",\n".join(items) + "\n" + pad + "]"
    items = []
    for k, e in v.items():
        key = json.dumps(k, ensure_ascii=False) + ": "
        items.append(inner + key + fmt(e, indent + 2))
    return "{\n" + ",\n".join(items) + "\n" + pad + "}"


def main():
    for path in sys.argv[1:]:
        with open(path, encoding="utf-8") as f:
            data = json.load(f)
        with open(path, "w", encoding="utf-8") as f:
            f.write(fmt(data, 0) + "\n")


if __name__ == "__main__":
    main()
