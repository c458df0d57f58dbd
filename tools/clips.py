"""Helpers for the animation clips of the content generators: states with tracks of keys, in
the animation controller's file format (docs/animation.md).

    state("bieg", 0.6, loop=True, tracks=[
        track("model/cialo/nogaL", "localEuler", [(0, [30, 0, 0]), (0.5, [-30, 0, 0]),
                                                 (1, [30, 0, 0])], ease="easeInOut")])
"""


def r(v):
    if isinstance(v, (list, tuple)):
        return [round(x, 3) for x in v]
    if isinstance(v, bool):
        return v
    return round(v, 3)


def track(path, prop, keys, ease=None):
    """keys: (time, value) or (time, value, ease) with time normalized 0..1."""
    out = []
    for k in keys:
        if len(k) == 3:
            out.append({"time": r(k[0]), "value": r(k[1]), "ease": k[2]})
        else:
            out.append([r(k[0]), r(k[1])])
    t = {"path": path, "property": prop, "keys": out}
    if ease:
        t["ease"] = ease
    return t


def swing(path, axis, amplitude, base=(0, 0, 0), ease="easeInOut"):
    """A looping back-and-forth turn about one axis (0 x, 1 y, 2 z), by `amplitude` degrees
    either side of `base`."""
    def at(a):
        v = list(base)
        v[axis] += a
        return v
    return track(path, "localEuler", [(0, at(amplitude)), (0.5, at(-amplitude)),
                                      (1, at(amplitude))], ease=ease)


def spin(path, axis, turns=1):
    """A whole turn (or several) about one axis over the clip: rotors, spinning parts."""
    end = [0, 0, 0]
    end[axis] = 360 * turns
    return track(path, "localEuler", [(0, [0, 0, 0]), (1, end)])


def state(name, length, loop=False, tracks=None, events=None, speed=None):
    s = {"name": name, "length": length}
    if loop:
        s["loop"] = True
    if speed is not None:
        s["speed"] = speed
    if tracks:
        s["tracks"] = tracks
    if events:
        s["events"] = events
    return s


def controller(states, transitions=None, default=None, parameters=None):
    """A one-layer animation controller component."""
    layer = {"name": "Base", "default": default or states[0]["name"], "states": states}
    if transitions:
        layer["transitions"] = transitions
    c = {"type": "AnimationController"}
    if parameters:
        c["parameters"] = parameters
    c["layers"] = [layer]
    return c


def fade(path, name, length, frm, to, default="brak", back=False, ease=None):
    """An overlay whose image alpha goes from `frm` to `to` over the clip; with `back` it
    returns to its default state (and its scene alpha) when the clip ends."""
    states = [state(default, 1, loop=True),
              state(name, length, tracks=[track(path, "alpha", [(0, frm), (1, to)], ease=ease)])]
    transitions = [{"from": name, "to": default}] if back else None
    return controller(states, transitions, default)
