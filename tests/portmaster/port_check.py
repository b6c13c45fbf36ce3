#!/usr/bin/env python3
"""Checks a PortMaster port's zip against PortMaster's conventions:

    python3 tests/portmaster/port_check.py ZIP           # the zip's faults, or "ok"
    python3 tests/portmaster/port_check.py --self-test ZIP

The zip holds launchers NAME.sh and one folder whose name is lowercase
letters, digits, '.' and '_'; the folder holds port.json (version 4, its
name the zip's, its items the launchers and the folder, every attr field,
genres from PortMaster's list, arch aarch64), README.md (Notes, Controls,
Compile), gameinfo.xml (a game per launcher, its image there),
screenshot.png (640 x 480), licenses/LICENSE.*.txt for the program,
sdl12-compat and the font, libs.aarch64/libSDL-1.2.so.0 and each
launcher's program. Launchers: bash that parses (bash -n), LF line
endings, mode 644, PortMaster's duties, no trap, pkill or sudo of their own. Nothing is a symbolic link, and
nothing that the firmware supplies is shipped (SDL 2, libc, libstdc++,
GL/EGL, Mesa, libdrm, libgbm).

--self-test breaks a copy of the zip in each way in turn and fails unless
every broken copy is refused for that reason, and the zip itself passes.
"""
import io
import json
import re
import stat
import struct
import subprocess
import sys
import xml.etree.ElementTree as ET
import zipfile

GENRES = {"action", "adventure", "arcade", "casino/card", "fps", "platformer", "puzzle", "racing",
          "rhythm", "rpg", "simulation", "sports", "strategy", "visual novel", "other"}
ATTR = {"title": str, "porter": list, "desc": str, "inst": str, "genres": list, "image": dict, "rtr": bool,
        "exp": bool, "runtime": list, "store": list, "availability": str, "reqs": list, "arch": list,
        "min_glibc": str}
DUTIES = ["control.txt", "get_controls", "GAMEDIR=", 'cd "$GAMEDIR"', "log.txt", "LD_LIBRARY_PATH=",
          'SDL_GAMECONTROLLERCONFIG="$sdl_controllerconfig"', "$GPTOKEYB", "pm_platform_helper", "pm_finish"]
FORBIDDEN = re.compile(r"(^|/)(libSDL2[-.]|libc\.so|libstdc\+\+|libgcc_s|libGL|libEGL|libGLES|libgbm|libdrm|"
                       r"libmali|ld-linux)")
NAME = re.compile(r"^[a-z0-9._]+$")


def faults(data):
    out = []
    archive = zipfile.ZipFile(io.BytesIO(data))
    entries = {i.filename: i for i in archive.infolist()}
    for info in entries.values():
        mode = info.external_attr >> 16
        if stat.S_ISLNK(mode):
            out.append(f"symbolic link: {info.filename}")
        if FORBIDDEN.search(info.filename):
            out.append(f"ships what the firmware supplies: {info.filename}")
    top = {name.split("/")[0] + ("/" if "/" in name else "") for name in entries}
    launchers = sorted(t for t in top if t.endswith(".sh"))
    folders = sorted(t.rstrip("/") for t in top if t.endswith("/"))
    others = sorted(top - set(launchers) - {f + "/" for f in folders})
    if others:
        out.append(f"at the top beside the launchers and the folder: {others}")
    if len(folders) != 1 or not launchers:
        return out + [f"not one folder and launchers at the top: {sorted(top)}"]
    folder = folders[0]
    if not NAME.match(folder):
        out.append(f"folder name {folder!r}: not lowercase letters, digits, '.' and '_'")

    def read(name):
        return archive.read(entries[name]) if name in entries else None

    for launcher in launchers:
        text = read(launcher)
        if b"\r" in text:
            out.append(f"{launcher}: CR line endings")
        mode = entries[launcher].external_attr >> 16
        if mode & 0o777 != 0o644:
            out.append(f"{launcher}: mode {oct(mode & 0o777)}, not 644")
        script = text.decode("utf-8", "replace")
        syntax = subprocess.run(["bash", "-n"], input=text, capture_output=True, timeout=10)
        if syntax.returncode != 0:
            out.append(f"{launcher}: not bash: {syntax.stderr.decode().strip()}")
        out += [f"{launcher}: no {duty}" for duty in DUTIES if duty not in script]
        code = "\n".join(line.split("#")[0] for line in script.splitlines()[1:])
        out += [f"{launcher}: {word}" for word in ("trap", "pkill", "killall") if re.search(rf"\b{word}\b", code)]
        if re.search(r"(^|[^$\w])sudo\b", code):
            out.append(f"{launcher}: sudo instead of $ESUDO")
        binaries = set(re.findall(r"\./([\w.]+)\.\$\{DEVICE_ARCH\}", script))
        out += [f"{launcher}: its program {b}.aarch64 is not there" for b in binaries
                if f"{folder}/{b}.aarch64" not in entries]
        if not binaries:
            out.append(f"{launcher}: runs no ./PROGRAM.${{DEVICE_ARCH}}")

    required = ["port.json", "README.md", "gameinfo.xml", "screenshot.png", "libs.aarch64/libSDL-1.2.so.0",
                "licenses/LICENSE.pixelfx.txt", "licenses/LICENSE.sdl12-compat.txt", "licenses/LICENSE.font.txt"]
    out += [f"missing: {folder}/{name}" for name in required if f"{folder}/{name}" not in entries]

    port = read(f"{folder}/port.json")
    if port is not None:
        try:
            meta = json.loads(port)
        except ValueError as error:
            meta = None
            out.append(f"port.json: {error}")
        if meta is not None:
            if meta.get("version") != 4:
                out.append("port.json: version is not 4")
            if meta.get("name") != folder + ".zip":
                out.append(f"port.json: name {meta.get('name')!r}, not {folder + '.zip'!r}")
            if sorted(meta.get("items", [])) != sorted(launchers + [folder]):
                out.append(f"port.json: items {meta.get('items')} are not the launchers and the folder")
            attr = meta.get("attr", {})
            out += [f"port.json: attr.{key} missing or not {kind.__name__}" for key, kind in ATTR.items()
                    if not isinstance(attr.get(key), kind)]
            if isinstance(attr.get("genres"), list) and not set(attr["genres"]) <= GENRES:
                out.append(f"port.json: genres {attr['genres']} not from PortMaster's list")
            if attr.get("arch") != ["aarch64"]:
                out.append(f"port.json: arch {attr.get('arch')}")
            if not attr.get("title") or not attr.get("porter"):
                out.append("port.json: no title or porter")

    readme = read(f"{folder}/README.md")
    if readme is not None:
        heads = re.findall(r"^## (.+)$", readme.decode(), re.M)
        out += [f"README.md: no section {s}" for s in ("Notes", "Controls", "Compile") if s not in heads]

    info = read(f"{folder}/gameinfo.xml")
    if info is not None:
        try:
            games = ET.fromstring(info).findall("game")
            paths = sorted((g.findtext("path") or "") for g in games)
            if paths != sorted("./" + l for l in launchers):
                out.append(f"gameinfo.xml: paths {paths} are not the launchers")
            for game in games:
                image = (game.findtext("image") or "").removeprefix("./")
                if image not in entries or not game.findtext("name"):
                    out.append(f"gameinfo.xml: {game.findtext('path')}: no name, or image {image!r} not there")
        except ET.ParseError as error:
            out.append(f"gameinfo.xml: {error}")

    png = read(f"{folder}/screenshot.png")
    if png is not None:
        if png[:8] != b"\x89PNG\r\n\x1a\n" or struct.unpack(">II", png[16:24]) != (640, 480):
            out.append("screenshot.png: not a 640 x 480 PNG")
    return out


def rebuilt(data, change):
    """The zip with change(name, info, bytes) -> list of (info, bytes) applied to each entry."""
    source = zipfile.ZipFile(io.BytesIO(data))
    result = io.BytesIO()
    with zipfile.ZipFile(result, "w", zipfile.ZIP_DEFLATED) as target:
        for info in source.infolist():
            for new_info, new_bytes in change(info.filename, info, source.read(info)):
                target.writestr(new_info, new_bytes)
    return result.getvalue()


def self_test(data):
    def edit(predicate, transform):
        return lambda name, info, body: [transform(info, body)] if predicate(name) else [(info, body)]

    def launcher(name):
        return name.endswith(".sh")

    def as_mode(info, mode):
        info.external_attr = (mode << 16) | (info.external_attr & 0xFFFF)
        return info

    def renamed(info, name):
        copy = zipfile.ZipInfo(name, info.date_time)
        copy.external_attr = info.external_attr
        return copy

    def port_json(transform):
        def change(info, body):
            meta = json.loads(body)
            transform(meta)
            return info, json.dumps(meta).encode()
        return edit(lambda n: n.endswith("/port.json"), change)

    cases = [
        ("CR line endings", edit(launcher, lambda i, b: (i, b.replace(b"\n", b"\r\n")))),
        ("mode", edit(launcher, lambda i, b: (as_mode(i, 0o100755), b))),
        ("trap", edit(launcher, lambda i, b: (i, b.replace(b"pm_finish", b"trap 'x' EXIT\npm_finish")))),
        ("pkill", edit(launcher, lambda i, b: (i, b + b"pkill -f gptokeyb\n"))),
        ("sudo instead", edit(launcher, lambda i, b: (i, b.replace(b"$ESUDO chmod", b"sudo chmod")))),
        ("no pm_finish", edit(launcher, lambda i, b: (i, b.replace(b"pm_finish", b"true")))),
        ("not bash", edit(launcher, lambda i, b: (i, b + b"fi\n"))),
        ("symbolic link", edit(lambda n: n.endswith("font.mxf"), lambda i, b: (as_mode(i, 0o120777), b"x"))),
        ("ships what the firmware supplies",
         lambda n, i, b: [(i, b)] + ([(renamed(i, n.replace("libSDL-1.2", "libSDL2-2.0")), b)]
                                     if n.endswith("libSDL-1.2.so.0") else [])),
        ("folder name", lambda n, i, b: [(renamed(i, n.replace("pixelfx/", "PixelFX/", 1)), b)]),
        ("missing: pixelfx/licenses/LICENSE.sdl12-compat.txt",
         lambda n, i, b: [] if n.endswith("LICENSE.sdl12-compat.txt") else [(i, b)]),
        ("version is not 4", port_json(lambda m: m.update(version=3))),
        ("attr.rtr", port_json(lambda m: m["attr"].pop("rtr"))),
        ("genres", port_json(lambda m: m["attr"].update(genres=["demo"]))),
        ("items", port_json(lambda m: m.update(items=["Fadefx.sh"]))),
        ("no section Controls", edit(lambda n: n.endswith("/README.md"),
                                     lambda i, b: (i, b.replace(b"## Controls", b"## Buttons")))),
        ("gameinfo.xml: paths", edit(lambda n: n.endswith("gameinfo.xml"),
                                     lambda i, b: (i, b.replace(b"./Driftfx.sh", b"./Other.sh")))),
        ("not a 640 x 480 PNG", edit(lambda n: n.endswith("screenshot.png"),
                                     lambda i, b: (i, b[:16] + struct.pack(">II", 320, 240) + b[24:]))),
    ]
    failed = 0
    found = faults(data)
    print(("ok" if not found else "not ok") + " - the zip itself passes" + "".join("\n  " + f for f in found))
    failed += bool(found)
    for reason, change in cases:
        found = faults(rebuilt(data, change))
        caught = any(reason in f for f in found)
        print(("ok" if caught else "not ok") + f" - refused: {reason}" + ("" if caught else f" (found {found})"))
        failed += not caught
    print(f"port-check self-test: {len(cases) + 1 - failed} passed, {failed} failed")
    return failed


def main():
    args = sys.argv[1:]
    test = args[:1] == ["--self-test"]
    data = open(args[-1], "rb").read()
    if test:
        sys.exit(1 if self_test(data) else 0)
    found = faults(data)
    for f in found:
        print(f"not ok - {f}")
    if not found:
        print(f"ok - {args[-1]} meets PortMaster's conventions")
    sys.exit(1 if found else 0)


if __name__ == "__main__":
    main()
