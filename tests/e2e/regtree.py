#!/usr/bin/env python3
"""The browser's registration keys out of .reg files, in one comparable form.

    regtree.py [--without KEY]... FILE...

Reads .reg files as the host program keeps its registry (UTF-8) or as
`reg export` and regedit write them (UTF-16LE with a byte-order mark), and
prints one line per key and per value of the registration, sorted:

    HKCU\\software\\clients\\startmenuinternet\\kestova
    HKCU\\software\\clients\\startmenuinternet\\kestova\\installinfo | iconsvisible = dword:00000001

Key paths and value names are compared without regard to case, as the
registry does, so they are printed in lower case; data is printed from the
stored bytes (REG_SZ as its text only when it is exactly UTF-16LE text with
one terminator), so two files agree only when the registry would hold the same
bytes. Keys of several files are merged, as regedit would import them.
--without leaves out a key (written as printed, e.g. HKLM\\software\\classes\\kestrovahtm)
with everything below it.
"""
import sys

ROOTS = {
    "hkey_current_user": "HKCU",
    "hkcu": "HKCU",
    "hkey_local_machine": "HKLM",
    "hklm": "HKLM",
    "hkey_classes_root": "HKCR",
    "hkcr": "HKCR",
}

# The subtrees the registration writes and the removal deletes, below each
# root. StartMenuInternet is taken whole, so that a client key left by an
# earlier installation shows as well; of the classes, the program identifier
# and the class keys named like a client of the browser.
SUBTREES = [
    "software\\clients\\startmenuinternet",
    "software\\microsoft\\windows\\currentversion\\uninstall\\kestrova",
]
CLASSES = "software\\classes\\"
CLIENT_NAMES = ("kestrova", "kestova")
# Of this key only its existence and the value of the browser count: other
# programs register themselves beside it.
REGISTERED = "software\\registeredapplications"
REGISTERED_VALUE = "kestova"


def read_text(path):
    data = open(path, "rb").read()
    if data.startswith(b"\xff\xfe"):
        return data[2:].decode("utf-16-le")
    if data.startswith(b"\xef\xbb\xbf"):
        data = data[3:]
    return data.decode("utf-8")


def logical_lines(text):
    """Lines with hex continuations (a trailing backslash) joined."""
    pending = None
    for line in text.splitlines():
        if pending is not None:
            line = pending + line.strip()
            pending = None
        stripped = line.strip()
        if stripped.endswith("\\") and "=hex" in stripped:
            pending = stripped[:-1]
            continue
        yield stripped
    if pending is not None:
        yield pending


def unquote(text, pos):
    """The quoted text starting at text[pos] == '"': (text, position after it)."""
    out = []
    i = pos + 1
    escapes = {"\\": "\\", '"': '"', "n": "\n", "r": "\r", "0": "\0"}
    while i < len(text) and text[i] != '"':
        if text[i] == "\\" and i + 1 < len(text):
            i += 1
            out.append(escapes.get(text[i], "\\" + text[i]))
        else:
            out.append(text[i])
        i += 1
    if i >= len(text):
        raise ValueError("unterminated quoted text: " + text)
    return "".join(out), i + 1


def hex_bytes(text):
    text = text.replace(" ", "").rstrip(",")
    return bytes(int(b, 16) for b in text.split(",")) if text else b""


def sz(text):
    return (text + "\0").encode("utf-16-le")


# Value forms of the .reg format: (prefix, parser of the rest into (type, bytes)).
FORMS = [
    ('"', None),
    ("dword:", lambda rest: (4, int(rest, 16).to_bytes(4, "little"))),
    ("hex:", lambda rest: (3, hex_bytes(rest))),
    ("hex(", lambda rest: (int(rest[: rest.index(")")], 16), hex_bytes(rest[rest.index(":") + 1 :]))),
]


def parse(text, keys):
    current = None
    for line in logical_lines(text):
        if not line or line.startswith(";") or line.startswith("Windows Registry Editor"):
            continue
        if line.startswith("["):
            parts = line[1:-1].split("\\")
            root = ROOTS[parts[0].lower()]
            current = root
            keys.setdefault(current, {})
            # Keys on the way exist as well, listed or not.
            for part in parts[1:]:
                current += "\\" + part.lower()
                keys.setdefault(current, {})
            continue
        if line.startswith("@"):
            name, pos = "@", 1
        else:
            name, pos = unquote(line, 0)
            name = name.lower()
        rest = line[pos + 1 :]
        if rest.startswith('"'):
            value = (1, sz(unquote(rest, 0)[0]))
        else:
            value = next(parser(rest[len(prefix) :]) for prefix, parser in FORMS[1:] if rest.startswith(prefix))
        keys[current][name] = value


def shown(value):
    kind, data = value
    if kind == 1 and len(data) % 2 == 0 and data.endswith(b"\0\0"):
        text = data[:-2].decode("utf-16-le", errors="replace")
        if "\0" not in text:
            return 'sz:"' + text + '"'
    if kind == 4 and len(data) == 4:
        return "dword:%08x" % int.from_bytes(data, "little")
    return "hex(%x):%s" % (kind, ",".join("%02x" % b for b in data))


def wanted(key):
    root, _, path = key.partition("\\")
    if root not in ("HKCU", "HKLM"):
        return False
    if path.startswith(CLASSES):
        return any(n in path[len(CLASSES) :].split("\\")[0] for n in CLIENT_NAMES)
    return path == REGISTERED or any(path == s or path.startswith(s + "\\") for s in SUBTREES)


def main(args):
    left_out = []
    paths = []
    while args:
        if args[0] == "--without":
            left_out.append(args[1])
            args = args[2:]
        else:
            paths.append(args.pop(0))
    keys = {}
    for path in paths:
        parse(read_text(path), keys)
    lines = []
    for key, values in keys.items():
        if not wanted(key) or any(key == k or key.startswith(k + "\\") for k in left_out):
            continue
        lines.append(key)
        registered = key.partition("\\")[2] == REGISTERED
        for name, value in values.items():
            if registered and name != REGISTERED_VALUE:
                continue
            lines.append("%s | %s = %s" % (key, name, shown(value)))
    for line in sorted(lines):
        print(line)


if __name__ == "__main__":
    main(sys.argv[1:])
