#!/usr/bin/env python3
"""md2info over the game's data, end to end: the generated game folder (make_game_folder) checked
as a folder, as an archive, as ARCHIVE:PATH and with --game, in text and JSON; the skin report
naming the layer each skin came from; a broken archive and a missing member refused.

usage: md2info_game_test.py MD2INFO MAKE_GAME_FOLDER WORK_FOLDER"""
import json
import os
import shutil
import sys

from game_data import fresh_game_folder, pak_member, run

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def main():
    md2info, make_game_folder, work = sys.argv[1:]
    game = fresh_game_folder(make_game_folder, work)

    # The folder: every model of every archive, one line each, then the summary.
    status, out, err = run(md2info, game)
    lines = out.splitlines()
    check(status == 0, f"folder: status {status}: {err}")
    check(len(lines) == 8, f"folder: 7 lines and a summary expected:\n{out}")
    check(lines[-1] == f"{game}: 7 models, 0 refused, 7 warnings", f"folder summary: {lines[-1]}")
    tank = f"{game}/pak0.pak:models/monsters/tank/tris.md2: loaded, 2 frames, " \
           f"skin zz.pk3:models/monsters/tank/skin.tga, 1 warning"
    check(tank in lines, f"folder: the tank's line:\n{out}")
    box = f"{game}/pak1.pak:models/items/box/tris.md2: loaded, 3 frames, " \
          f"skin {game}/Models/Items/box/SKIN.TGA, 1 warning"
    check(box in lines, f"folder: pak1's box with the loose skin:\n{out}")

    # One archive, and one member named ARCHIVE:PATH in another case.
    status, out, _ = run(md2info, os.path.join(game, "pak0.pak"))
    check(status == 0 and out.splitlines()[-1].endswith("pak0.pak: 2 models, 0 refused, 2 warnings"),
          f"archive: {out}")
    status, out, _ = run(md2info, f"{game}/pak0.pak:MODELS/monsters/tank/TRIS.md2")
    check(status == 0, f"member: status {status}")
    check("  skin            zz.pk3:models/monsters/tank/skin.tga (stored name), 16 x 16\n" in out,
          f"member: the skin report names the pk3:\n{out}")

    # JSON: one object per model of the pk3, each skin named by its layer.
    status, out, _ = run(md2info, "--json", os.path.join(game, "zz.pk3"))
    reports = json.loads(out)
    check(status == 0 and len(reports) == 4, f"json: {len(reports)} reports")
    body = [r for r in reports if r["path"].endswith(":players/male/tris.md2")]
    check(len(body) == 1 and body[0]["skin"]["file"] == "zz.pk3:players/male/grunt.tga",
          f"json: the body's skin: {body[0]['skin'] if body else None}")
    player = body[0].get("player") if body else None
    check(player is not None and player["bodyFrames"] == 2 and player["weapon"]["frames"] == 2,
          f"json: the player: {player}")
    if player:
        check([w["file"] for w in player["visibleWeapons"]] == ["w_blaster.md2", "w_shotgun.md2"],
              f"json: visible weapons {player['visibleWeapons']}")
        check(player["skins"] == [{"file": "cipher.tga", "icon": None},
                                  {"file": "grunt.tga", "icon": "grunt_i.tga"}],
              f"json: player skins {player['skins']}")
        check(len(player["warnings"]) == 3, f"json: player warnings {player['warnings']}")
    check(all("player" not in r for r in reports if not r["path"].endswith("/tris.md2")),
          "json: a weapon is reported as a player")

    # The player folder in text: its parts, each skin with its icon or without, and warnings.
    status, out, _ = run(md2info, f"{game}/zz.pk3:players/male/tris.md2")
    for line in ["  player          body, 2 frames",
                 "    weapon        weapon.md2, 2 frames",
                 "    visible       w_blaster.md2, 1 frame",
                 "    skin          cipher.tga, no icon",
                 "    skin          grunt.tga, icon grunt_i.tga",
                 "  player warnings (3)",
                 "    w_shotgun.md2 has 1 frame, the body 2: it is drawn on its own frames where they exist",
                 "    skin cipher.tga has no icon cipher_i: an engine does not offer it"]:
        check(line + "\n" in out, f"player text: {line!r} missing:\n{out}")

    # A loose player folder without weapon.md2 or any skin, over the archives' files.
    female = os.path.join(game, "players", "female")
    os.makedirs(female)
    tank = pak_member(os.path.join(game, "pak0.pak"), "models/monsters/tank/tris.md2")
    for name in ("tris.md2", "w_hammer.md2"):
        with open(os.path.join(female, name), "wb") as f:
            f.write(tank)
    status, out, _ = run(md2info, os.path.join(female, "tris.md2"))
    check("    weapon        none\n" in out and
          "    no weapon.md2: an engine hides a player model without it\n" in out and
          "    no skin: the folder holds no image\n" in out, f"loose player:\n{out}")
    shutil.rmtree(female)

    # --game for a model outside the folder: its stored name is found in the game's layers.
    elsewhere = os.path.join(work, "elsewhere")
    os.makedirs(elsewhere)
    model = os.path.join(elsewhere, "tank.md2")
    with open(model, "wb") as f:
        f.write(pak_member(os.path.join(game, "pak0.pak"), "models/monsters/tank/tris.md2"))
    status, out, _ = run(md2info, "--game", game, model)
    check(status == 0 and "skin            zz.pk3:models/monsters/tank/skin.tga" in out,
          f"--game: {out}")
    status, out, _ = run(md2info, model)
    check(status == 0 and "skin            none: drawn untextured" in out, f"no game: {out}")
    status, out, err = run(md2info, "--game", os.path.join(work, "none"), model)
    check(status == 2 and "not a folder" in err, f"--game of no folder: {status} {err}")

    # A broken archive among them, a missing member, a missing archive.
    with open(os.path.join(game, "broken.pk3"), "wb") as f:
        f.write(b"PK\x03\x04 not really a zip")
    status, out, err = run(md2info, game)
    check(status == 1, f"broken archive: status {status}")
    check(f"{game}/broken.pk3: refused: the archive is refused: not a usable zip" in out,
          f"broken archive line:\n{out}")
    check(f"md2info: {game}: broken.pk3: left out: not a usable zip" in err,
          f"the game folder's left-out archive is not told:\n{err}")
    check(out.splitlines()[-1] == f"{game}: 8 models, 1 refused, 7 warnings",
          f"broken archive summary: {out.splitlines()[-1]}")
    status, out, err = run(md2info, f"{game}/pak0.pak:models/none.md2")
    check(status == 1 and "the archive holds no models/none.md2" in err, f"missing member: {err}")
    status, out, err = run(md2info, f"{work}/none.pak:models/none.md2")
    check(status == 1 and "cannot open the file" in err, f"missing archive: {err}")

    for failure in failures:
        print("FAILED:", failure)
    print(f"{len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
