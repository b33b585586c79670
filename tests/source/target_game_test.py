#!/usr/bin/env python3
"""md2info --target over the game's data, end to end: the generated game folder (make_game_folder)
checked as a folder, an archive, ARCHIVE:PATH and with --game, as a table of runs; each skin
found in the game folder's layers (the winning layer named in the findings), the player folder's
files looked for in the archive, unreadable archives and missing members failing the run.

usage: target_game_test.py MD2INFO MAKE_GAME_FOLDER WORK_FOLDER"""
import json
import os
import sys

from game_data import fresh_game_folder, pak_member, run

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def main():
    md2info, make_game_folder, work = sys.argv[1:]
    game = fresh_game_folder(make_game_folder, work)
    elsewhere = os.path.join(work, "elsewhere")
    os.makedirs(elsewhere)
    outside = os.path.join(elsewhere, "tank.md2")
    with open(outside, "wb") as f:
        f.write(pak_member(os.path.join(game, "pak0.pak"), "models/monsters/tank/tris.md2"))
    broken = os.path.join(work, "broken.pk3")
    with open(broken, "wb") as f:
        f.write(b"PK\x03\x04 not really a zip")

    tank = f"{game}/pak0.pak:models/monsters/tank/tris.md2"
    # The tank's skin lies in pak0 (8 x 8) and in zz.pk3 (16 x 16): the pk3 wins.
    tank_skin = "warning skin.size              zz.pk3:models/monsters/tank/skin.tga is 16 x 16"
    # pak1's box over pak0's, its skin the loose file in another case over both archives'.
    box_skin = f"{game}/Models/Items/box/SKIN.TGA is 32 x 32"
    weapon_missing = 'skin.missing           skin 0 "players/male/weapon.tga"'
    # (name, arguments, status, text in the output, summary line)
    cases = [
        ("folder", [game], 1,
         [f"{tank}: ok (0 errors, 2 warnings)", tank_skin,
          f"{game}/pak1.pak:models/items/box/tris.md2: ok", box_skin,
          f"{game}/zz.pk3:players/male/weapon.md2: FAILED (1 error, 1 warning)", weapon_missing],
         "7 models, 3 failed, 13 warnings"),
        ("archive", [os.path.join(game, "pak0.pak")], 0,
         [f"{tank}: ok (0 errors, 2 warnings)", tank_skin, box_skin],
         "2 models, 0 failed, 4 warnings"),
        ("member in another case", [f"{game}/pak0.pak:MODELS/monsters/tank/TRIS.md2"], 0,
         [tank_skin], "1 model, 0 failed, 2 warnings"),
        ("--game for a model outside", ["--game", game, outside], 0,
         [f"{outside}: ok (0 errors, 2 warnings)", tank_skin], "1 model, 0 failed, 2 warnings"),
        ("no game folder", [outside], 1,
         ['skin.missing           skin 0 "models/monsters/tank/skin.tga"'],
         "1 model, 1 failed, 1 warning"),
        ("missing member", [f"{game}/pak0.pak:models/none.md2"], 1,
         ["refused: the archive holds no models/none.md2"], "1 model, 1 failed, 0 warnings"),
        ("unreadable archive beside a good one", [broken, os.path.join(game, "pak1.pak")], 1,
         [f"{broken}: refused: the archive is refused: not a usable zip",
          f"{game}/pak1.pak:models/items/box/tris.md2: ok"], "2 models, 1 failed, 2 warnings"),
    ]
    for name, args, status, texts, summary in cases:
        got, out, err = run(md2info, "--target", "classic", *args)
        check(got == status, f"{name}: status {got}, {status} expected:\n{out}{err}")
        for text in texts:
            check(text in out, f"{name}: {text!r} missing:\n{out}")
        lines = out.splitlines()
        check(lines and lines[-1] == summary, f"{name}: summary {lines[-1:]}, {summary!r} expected")
    _, _, err = run(md2info, "--target", "classic", broken)
    check(f"md2info: {broken}: fails classic: refused: the archive is refused" in err,
          f"the unreadable archive is not told on stderr:\n{err}")

    # JSON over the pk3: the player's body finds weapon.md2 in the archive (no player.weapon
    # finding) but not the icons the profile asks for.
    got, out, _ = run(md2info, "--target", "classic", "--json", os.path.join(game, "zz.pk3"))
    report = json.loads(out)
    check(got == 1 and report["summary"] == {"models": 4, "failed": 3, "warnings": 7},
          f"json summary: {report['summary']}")
    body = [f for f in report["files"] if f["path"].endswith(":players/male/tris.md2")]
    codes = [x["code"] for x in body[0]["findings"]] if body else []
    check(body and not body[0]["failed"] and "player.weapon" not in codes
          and codes.count("player.icon") == 2, f"json: the body's findings {codes}")

    for failure in failures:
        print("FAILED:", failure)
    print(f"{len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
