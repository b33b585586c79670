#!/usr/bin/env python3
"""md2gltf on a player's folder: the hand-held weapon as a second mesh (by default the
weapon.md2 beside a tris.md2, or --weapon FILE, or none), its vertices where its file puts them
in the file's and in the viewer's units, its channel in every animation (holding its last frame
when it has fewer than the body), and the failures: a named weapon that cannot be read refuses
the run, a default one that cannot be read is left out with a message; and a player inside a
pak, whose weapon is found beside its tris.md2 in the same archive, and bodies whose weapon lies
only in another layer of their game folder (a pak under a loose body, pak0.pak under pak1.pak).

usage: md2gltf_weapon_test.py [--runner PROGRAM] MD2GLTF WORK_FOLDER"""
import json
import os
import shutil
import struct
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import make_player  # noqa: E402

check = harness.Checks()
failures = check.failures


def run(command, args):
    done = subprocess.run(command + args, capture_output=True, timeout=120)
    return done.returncode, done.stderr.decode("utf-8", "replace").replace("\r\n", "\n")


def read_glb(path):
    """The JSON and the binary chunk of a GLB file."""
    with open(path, "rb") as f:
        data = f.read()
    length = struct.unpack("<I", data[12:16])[0]
    binary_at = 20 + length
    size = struct.unpack("<I", data[binary_at:binary_at + 4])[0]
    return json.loads(data[20:binary_at]), data[binary_at + 8:binary_at + 8 + size]


def floats(document, binary, accessor):
    """A float VEC3 accessor's values as (x, y, z) tuples."""
    a = document["accessors"][accessor]
    view = document["bufferViews"][a["bufferView"]]
    at = view.get("byteOffset", 0) + a.get("byteOffset", 0)
    stride = view.get("byteStride", 12)
    return [struct.unpack_from("<3f", binary, at + stride * i) for i in range(a["count"])]


def frame_positions(document, binary, mesh, frame):
    """The mesh's positions in a frame: base plus that frame's morph target."""
    primitive = document["meshes"][mesh]["primitives"][0]
    base = floats(document, binary, primitive["attributes"]["POSITION"])
    moved = floats(document, binary, primitive["targets"][frame]["POSITION"])
    return [tuple(b[k] + d[k] for k in range(3)) for b, d in zip(base, moved)]


def turned(p):
    """The model's +z up as glTF's +y up."""
    return (p[0], p[2], -p[1])


def same_places(got, wanted, tolerance):
    """Every position got is one of wanted and every one of wanted is got, within tolerance."""
    near = lambda a, b: all(abs(a[k] - b[k]) <= tolerance for k in range(3))  # noqa: E731
    return (all(any(near(g, w) for w in wanted) for g in got) and
            all(any(near(g, w) for g in got) for w in wanted))


def sparse_ones(document, binary, accessor):
    """The element indices a sparse weights accessor puts its ones at."""
    sparse = document["accessors"][accessor]["sparse"]
    view = document["bufferViews"][sparse["indices"]["bufferView"]]
    at = view.get("byteOffset", 0) + sparse["indices"].get("byteOffset", 0)
    return list(struct.unpack_from(f"<{sparse['count']}I", binary, at))


def check_player(command, game, work):
    """The default: the weapon beside tris.md2, its own node, material and image, its vertices
    at its file's box corners in frames 0, 1 and 3, a channel on its node in the animation."""
    out = os.path.join(work, "male.glb")
    status, err = run(command, [os.path.join(game, "players", "male", "tris.md2"), "-o", out])
    if not check(status == 0 and err == "", f"player: status {status}, {err!r}"):
        return
    document, binary = read_glb(out)
    check([n["name"] for n in document["nodes"]] == ["model", "weapon"] and
          [n["mesh"] for n in document["nodes"]] == [0, 1] and
          document["scenes"][0]["nodes"] == [0, 1], f"player: nodes {document['nodes']}")
    materials = [m["primitives"][0]["material"] for m in document["meshes"]]
    textures = [document["materials"][m]["pbrMetallicRoughness"].get("baseColorTexture")
                for m in materials]
    check(materials == [0, 1] and None not in textures and
          textures[0]["index"] != textures[1]["index"] and len(document["images"]) == 2,
          f"player: each mesh its own textured material: {document['materials']}")
    for frame in (0, 1, 3):
        wanted = [turned(c) for c in make_player.box_corners(*make_player.weapon_box(frame))]
        check(same_places(frame_positions(document, binary, 1, frame), wanted, 1e-4),
              f"player: the weapon's frame {frame} is not at its box")
    stand = document["animations"][0]
    check([c["target"] for c in stand["channels"]] ==
          [{"node": 0, "path": "weights"}, {"node": 1, "path": "weights"}] and
          stand["samplers"][0]["input"] == stand["samplers"][1]["input"],
          f"player: the animation's channels {stand['channels']}, samplers {stand['samplers']}")
    # Four frames, looping: keys 0..4 show frames 0, 1, 2, 3, 0 of each.
    ones = sparse_ones(document, binary, stand["samplers"][1]["output"])
    check(ones == [k * 4 + f for k, f in enumerate([0, 1, 2, 3, 0])], f"player: weapon keys {ones}")


def check_skin_options(command, game, work):
    """--skin names the body's skin only (the weapon keeps its own); --no-skin leaves both plain."""
    male = os.path.join(game, "players", "male")
    for what, extra, images in (("--skin", ["--skin", os.path.join(male, "weapon.tga")], 2),
                                ("--no-skin", ["--no-skin"], 0)):
        out = os.path.join(work, "skins.glb")
        status, err = run(command, [os.path.join(male, "tris.md2")] + extra + ["-o", out])
        if not check(status == 0, f"{what}: status {status}, {err!r}"):
            continue
        document = read_glb(out)[0]
        textured = ["baseColorTexture" in m["pbrMetallicRoughness"] for m in document["materials"]]
        check(len(document.get("images", [])) == images and textured == [images > 0] * 2,
              f"{what}: {len(document.get('images', []))} images, textured {textured}")


def check_view_units(command, game, work):
    """--units view: the weapon is scaled by the body's factor (2 over the body's largest
    extent, 56), not into a box of its own."""
    out = os.path.join(work, "view.glb")
    status, err = run(command, [os.path.join(game, "players", "male", "tris.md2"),
                                "--units", "view", "-o", out])
    if not check(status == 0, f"view units: status {status}, {err!r}"):
        return
    document, binary = read_glb(out)
    factor = 2 / 56
    for frame in (0, 2):
        wanted = [tuple(factor * v for v in turned(c))
                  for c in make_player.box_corners(*make_player.weapon_box(frame))]
        check(same_places(frame_positions(document, binary, 1, frame), wanted, 1e-5),
              f"view units: the weapon's frame {frame} is not at its box times the body's factor")


def check_fewer_frames(command, game, work):
    """A weapon of two frames beside a body of four: said on stderr, and its keys hold frame 1."""
    out = os.path.join(work, "short.glb")
    status, err = run(command, [os.path.join(game + "-short", "players", "male", "tris.md2"),
                                "-o", out])
    check(status == 0 and "the weapon has 2 frames and the body 4" in err and
          "its last frame is held" in err, f"fewer frames: status {status}, {err!r}")
    if status != 0:
        return
    document, binary = read_glb(out)
    stand = document["animations"][0]
    ones = sparse_ones(document, binary, stand["samplers"][1]["output"])
    check(ones == [k * 2 + f for k, f in enumerate([0, 1, 1, 1, 0])],
          f"fewer frames: weapon keys {ones}")
    check(len(document["meshes"][1]["primitives"][0]["targets"]) == 2,
          "fewer frames: the weapon keeps its own two targets")


def meshes_of(out):
    return len(read_glb(out)[0]["meshes"]) if os.path.exists(out) else 0


def check_choices_and_failures(command, game, work):
    """--weapon none, --weapon FILE beside a body of another name, and what is refused."""
    male = os.path.join(game, "players", "male")
    out = os.path.join(work, "choice.glb")
    cases = [
        # (what, model, extra arguments, status, meshes, text expected on stderr)
        ("--weapon none", os.path.join(male, "tris.md2"), ["--weapon", "none"], 0, 1, ""),
        ("a body not named tris.md2", os.path.join(work, "body.md2"), [], 0, 1, ""),
        ("--weapon FILE", os.path.join(work, "body.md2"),
         ["--weapon", os.path.join(male, "weapon.md2")], 0, 2, ""),
        ("a named weapon missing", os.path.join(male, "tris.md2"),
         ["--weapon", os.path.join(work, "missing.md2")], 1, 0, "missing.md2"),
        ("a named weapon not a model", os.path.join(male, "tris.md2"),
         ["--weapon", os.path.join(work, "broken", "weapon.md2")], 1, 0, "weapon.md2"),
        ("a default weapon not a model", os.path.join(work, "broken", "tris.md2"), [], 0, 1,
         "the body is exported without it"),
        ("the output is the weapon", os.path.join(male, "tris.md2"),
         ["--weapon", os.path.join(work, "gun.glb")], 1, -1, "gun.glb"),
    ]
    shutil.copy(os.path.join(male, "tris.md2"), os.path.join(work, "body.md2"))
    # A weapon whose name could be an output's: the run must not write over it.
    gun = os.path.join(work, "gun.glb")
    shutil.copy(os.path.join(male, "weapon.md2"), gun)
    os.makedirs(os.path.join(work, "broken"), exist_ok=True)
    shutil.copy(os.path.join(male, "tris.md2"), os.path.join(work, "broken", "tris.md2"))
    with open(os.path.join(work, "broken", "weapon.md2"), "wb") as f:
        f.write(b"IDP2 not a model")
    for what, model, extra, want_status, want_meshes, want_text in cases:
        if os.path.exists(out):
            os.remove(out)
        target = gun if want_meshes < 0 else out
        before = open(gun, "rb").read()
        status, err = run(command, [model] + extra + ["-o", target])
        got_meshes = meshes_of(out) if want_meshes >= 0 else -1
        check(status == want_status and got_meshes == want_meshes and want_text in err,
              f"{what}: status {status}, {got_meshes} meshes, {err!r}")
        check(open(gun, "rb").read() == before, f"{what}: the weapon's file was changed")


def pak(entries):
    """A pak archive: "PACK", the directory's offset and length, the files, then the directory of
    64-byte entries (a 56-byte name, offset, length)."""
    data, directory = b"", b""
    for name, content in entries:
        directory += name.encode().ljust(56, b"\0") + struct.pack("<2i", 12 + len(data), len(content))
        data += content
    return b"PACK" + struct.pack("<2i", 12 + len(data), len(directory)) + data + directory


def check_in_archive(command, game, work):
    """A player inside a pak, named ARCHIVE:PATH: the weapon beside its tris.md2 in the same
    archive is taken, with its own skin from the archive."""
    male = os.path.join(game, "players", "male")
    names = ["tris.md2", "weapon.md2", "body.tga", "weapon.tga"]
    entries = [("players/male/" + n, open(os.path.join(male, n), "rb").read()) for n in names]
    archive = os.path.join(work, "player.pak")
    with open(archive, "wb") as f:
        f.write(pak(entries))
    out = os.path.join(work, "archived.glb")
    status, err = run(command, [archive + ":players/male/tris.md2", "-o", out])
    if not check(status == 0 and err == "", f"in an archive: status {status}, {err!r}"):
        return
    check_weapon_exported("in an archive", out)


def check_weapon_exported(what, out):
    """The written .glb holds the body and the weapon, each with its own image, and the weapon's
    frame 2 lies at its box."""
    document, binary = read_glb(out)
    check(len(document["meshes"]) == 2 and len(document.get("images", [])) == 2,
          f"{what}: {len(document['meshes'])} meshes, {len(document.get('images', []))} images")
    wanted = [turned(c) for c in make_player.box_corners(*make_player.weapon_box(2))]
    check(same_places(frame_positions(document, binary, 1, 2), wanted, 1e-4),
          f"{what}: the weapon's frame 2 is not at its box")


def check_through_layers(command, game, work):
    """A body whose weapon lies in another layer of its game folder: a loose body with its weapon
    only in pak0.pak, and a body inside pak1.pak with its weapon only in pak0.pak; each takes the
    weapon, with its own skin, through the game folder's layers."""
    male = os.path.join(game, "players", "male")
    member = lambda n: ("players/male/" + n, open(os.path.join(male, n), "rb").read())
    cases = [
        # (what, loose files, pak0.pak's files, pak1.pak's files, the body's name)
        ("a loose body", ["tris.md2", "body.tga"], ["weapon.md2", "weapon.tga"], [],
         "players/male/tris.md2"),
        ("a body in pak1.pak", [], ["weapon.md2", "weapon.tga"], ["tris.md2", "body.tga"],
         "pak1.pak:players/male/tris.md2"),
    ]
    for number, (what, loose, pak0, pak1, body) in enumerate(cases):
        root = os.path.join(work, f"layers{number}")
        os.makedirs(os.path.join(root, "players", "male"), exist_ok=True)
        for name in loose:
            shutil.copy(os.path.join(male, name), os.path.join(root, "players", "male", name))
        for pak_name, names in (("pak0.pak", pak0), ("pak1.pak", pak1)):
            if names:
                with open(os.path.join(root, pak_name), "wb") as f:
                    f.write(pak([member(n) for n in names]))
        out = os.path.join(work, f"layers{number}.glb")
        status, err = run(command, [os.path.join(root, body), "-o", out])
        if not check(status == 0 and err == "", f"{what}: status {status}, {err!r}"):
            continue
        check_weapon_exported(what, out)


def main():
    args = sys.argv[1:]
    runner = []
    if args[:1] == ["--runner"]:
        runner, args = [args[1]], args[2:]
    command = runner + [args[0]]
    work = args[1]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    game = os.path.join(work, "game")
    make_player.write_players(game)
    check_player(command, game, work)
    check_view_units(command, game, work)
    check_skin_options(command, game, work)
    check_fewer_frames(command, game, work)
    check_choices_and_failures(command, game, work)
    check_in_archive(command, game, work)
    check_through_layers(command, game, work)
    for failure in failures:
        print("FAIL", failure)
    print(f"{len(failures)} failures" if failures else "md2gltf weapon: all checks passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
