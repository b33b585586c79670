#!/usr/bin/env python3
"""md2build on glTF written by a modelling tool's own exporter, checked against the tool's own
evaluation of the scene.

One group of scenes per run: the tool (headless) builds the scenes, exports them and dumps its
evaluated vertex positions (make_scenes.py); then for each export and each md2build command line
of the group, md2build makes the MD2 and this script checks, through md2_dump:
  - the animations, grouped by frame name as the viewer groups them, are the tool's actions
    under their names, each with the frames of its sampled range (the closing frame of a loop
    that comes back to its first pose left out);
  - every vertex the tool evaluated has one MD2 vertex within one quantisation step in every
    frame (only the keyed frames for an export whose curves the exporter approximates), the
    tool's axes being MD2's after the exporter's turn and md2build's turn back; and
    vertices the tool keeps as one are one MD2 vertex (a seamed cube stays at 8);
  - every triangle is there, clockwise seen from outside, with each corner's UV in skin pixels;
  - the figure's left hand rises on its left;
  - md2info --target classic passes, and md2gltf's glTF of the MD2 passes the glTF validator.

usage: check_modeller.py BLENDER MD2BUILD MD2GLTF MD2INFO MD2_DUMP NODE GLTF_TEST_DIR GROUP WORK
"""
import json
import os
import struct
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))

failures = []


def fail(text):
    failures.append(text)
    if len(failures) <= 25:
        print('FAIL: ' + text)


def run(command, timeout=120, env=None):
    return subprocess.run(command, capture_output=True, text=True, timeout=timeout, env=env)


def system_python_first():
    """The environment for the modelling tool: it embeds the system's Python and finds that
    Python's home through the first python3.x on PATH, so a Python installed elsewhere and put
    first on PATH (a version manager's) would give it a library without the system's numpy,
    which its glTF exporter needs."""
    env = dict(os.environ)
    env['PATH'] = os.pathsep.join(['/usr/bin', '/bin', env.get('PATH', '')])
    return env


def gltf_json(path):
    with open(path, 'rb') as f:
        data = f.read()
    if path.endswith('.glb'):
        length = struct.unpack('<I', data[12:16])[0]
        return json.loads(data[20:20 + length])
    return json.loads(data)


def expected_samples(animation, scene_fps, fps):
    """The tool's frames at md2build's sample times: from the first key to the last, every
    1/fps seconds; the last left out when it shows the first pose again (a loop's closing
    frame). Each sample time must fall on one of the tool's whole frames."""
    frames = animation['frames']
    first, last = frames[0]['time'], frames[-1]['time']
    count = int((last - first) * fps + 1e-6) + 1
    chosen = []
    for k in range(count):
        t = first + k / fps
        frame = t * scene_fps
        if abs(frame - round(frame)) > 1e-6:
            fail('%s: sample time %g s is not on a whole frame at %g fps' %
                 (animation['name'], t, scene_fps))
            return []
        chosen.append(next(f for f in frames if f['frame'] == round(frame)))
    if len(chosen) > 1 and chosen[-1]['positions'] == chosen[0]['positions']:
        chosen.pop()
    return chosen


def step_of(md2_frame):
    return [abs(s) * 1.0001 + 1e-6 for s in md2_frame['scale']]


def close(p, q, step):
    return all(abs(p[a] - q[a]) <= step[a] for a in range(3))


def md2_position(md2_frame, v):
    return md2_frame['positions'][3 * v:3 * v + 3]


def match_vertices(label, pairs, vertex_total):
    """For every vertex of the tool, the MD2 vertices within a step of it in every frame.
    pairs: (the tool's positions, the MD2 frame) per frame. Returns the tool's vertex -> MD2
    vertex, or None."""
    md2_count = len(pairs[0][1]['positions']) // 3
    mapping = []
    for v in range(vertex_total):
        candidates = set(range(md2_count))
        for positions, md2_frame in pairs:
            step = step_of(md2_frame)
            candidates = {m for m in candidates
                          if close(positions[v], md2_position(md2_frame, m), step)}
            if not candidates:
                fail('%s: the tool\'s vertex %d at %s has no MD2 vertex within a step in '
                     'frame %s' % (label, v, [round(c, 4) for c in positions[v]],
                                   md2_frame['name']))
                break
        mapping.append(min(candidates) if candidates else None)
    if None in mapping:
        return None
    return mapping


def check_triangles(label, dump, md2, mapping):
    width, height = md2['skin']
    if 'skin' in dump and [width, height] != dump['skin']:
        fail('%s: skin size %dx%d, the texture is %dx%d' % (label, width, height, *dump['skin']))
    if len(md2['triangles']) != len(dump['triangles']):
        fail('%s: %d triangles, the tool has %d' % (label, len(md2['triangles']),
                                                    len(dump['triangles'])))
    by_vertices = {}
    for t in md2['triangles']:
        for r in range(3):
            key = tuple(t[(r + i) % 3] for i in range(3))
            by_vertices.setdefault(key, []).append((t, r))
    texcoords = md2['texCoords']
    for index, tri in enumerate(dump['triangles']):
        a, b, c = (mapping[v] for v in tri['vertices'])
        # The tool's corners run counter-clockwise seen from outside; MD2's run clockwise.
        found = by_vertices.get((a, c, b))
        if not found:
            fail('%s: the tool\'s triangle %d (%s) is not in the MD2 clockwise' %
                 (label, index, tri['object']))
            continue
        if tri['uv'] is None:  # no UV map: the exporter writes no texture coordinates
            continue
        t, r = found[0]
        md2_corner = {t[(r + i) % 3]: t[3 + (r + i) % 3] for i in range(3)}
        for corner, v in enumerate(tri['vertices']):
            u, w = tri['uv'][corner]
            s_t = texcoords[2 * md2_corner[mapping[v]]:2 * md2_corner[mapping[v]] + 2]
            # The tool's v runs up from the image's bottom; MD2's t runs down from its top.
            want = (u * width, (1 - w) * height)
            if any(abs(s_t[i] + 0.5 - want[i]) > 0.5 + 1e-3 for i in range(2)):
                fail('%s: triangle %d (%s) corner %d: MD2 pixel %s, the tool\'s UV (%g, %g) is '
                     'pixel (%g, %g)' % (label, index, tri['object'], corner, s_t, u, w, *want))


def check_hand(label, dump, md2, mapping, raise_frames):
    """The figure raises its left hand (+X): at the end of "raise" the hand's MD2 vertices are
    high above the shoulder and still on +X; the right arm's end stays down on -X."""
    rest = dump['animations'][0]['frames'][0]['positions']
    left = [v for v, p in enumerate(rest) if p[0] > 1.29]
    right = [v for v, p in enumerate(rest) if p[0] < -0.79]
    last = md2['frames'][raise_frames[-1]]
    hand = [md2_position(last, mapping[v]) for v in left]
    other = [md2_position(last, mapping[v]) for v in right]
    mean = [sum(p[a] for p in hand) / len(hand) for a in range(3)]
    if not (mean[2] > 1.45 + 0.8 and 0.1 < mean[0] < 0.5):
        fail('%s: the left hand ends "raise" at %s, not above the left shoulder' % (label, mean))
    if not all(p[0] < -0.7 and abs(p[2] - 1.45) < 0.1 for p in other):
        fail('%s: the right hand moved in "raise": %s' % (label, other))


def check_build(label, dump, md2_path, fps, keys_only, tools):
    before = len(failures)
    result = run([tools['md2_dump'], md2_path])
    if result.returncode != 0:
        fail('%s: md2_dump: %s' % (label, result.stderr.strip()))
        return
    md2 = json.loads(result.stdout)

    md2_animations = {a['name']: a for a in md2['animations']}
    tool_names = [a['name'] for a in dump['animations']]
    if sorted(md2_animations) != sorted(tool_names):
        fail('%s: animations %s, the tool\'s actions are %s' %
             (label, sorted(md2_animations), sorted(tool_names)))
        return
    pairs = []
    frames_of = {}
    for animation in dump['animations']:
        samples = expected_samples(animation, dump['fps'], fps)
        got = md2_animations[animation['name']]
        if got['count'] != len(samples):
            fail('%s: "%s" has %d frames, its sampled range has %d' %
                 (label, animation['name'], got['count'], len(samples)))
            continue
        frames_of[animation['name']] = list(range(got['first'], got['first'] + got['count']))
        for k, sample in enumerate(samples):
            if keys_only and sample['frame'] not in animation['keys']:
                continue
            pairs.append((sample['positions'], md2['frames'][got['first'] + k]))
    if len(failures) > before:
        return
    vertex_total = len(pairs[0][0])
    md2_count = len(md2['frames'][0]['positions']) // 3
    if md2_count != vertex_total:
        fail('%s: %d MD2 vertices, the tool has %d' % (label, md2_count, vertex_total))
    mapping = match_vertices(label, pairs, vertex_total)
    if mapping is None:
        return
    if len(set(mapping)) != len(mapping):
        fail('%s: two of the tool\'s vertices share one MD2 vertex' % label)
    if 'seamed' in dump:
        first, count = dump['objects'][dump['seamed']]
        if count != 8 or len(set(mapping[first:first + count])) != 8:
            fail('%s: the seamed cube is not 8 MD2 vertices' % label)
    check_triangles(label, dump, md2, mapping)
    if 'hand' in dump:
        check_hand(label, dump, md2, mapping, frames_of['raise'])

    result = run([tools['md2info'], '--target', 'classic', md2_path])
    if result.returncode != 0:
        fail('%s: md2info --target classic: %s' % (label, result.stdout.strip()))


def check_round_trip(label, md2_path, tools):
    back = md2_path[:-4] + '-back.glb'
    result = run([tools['md2gltf'], md2_path, '-o', back])
    if result.returncode != 0:
        fail('%s: md2gltf: %s' % (label, result.stderr.strip()))
        return
    result = run([tools['node'], 'validate.mjs', back], timeout=60)
    if result.returncode != 0:
        fail('%s: the validator on md2gltf\'s output: %s' % (label, result.stdout.strip()))


def main():
    if len(sys.argv) != 10:
        print(__doc__)
        return 2
    blender, md2build, md2gltf, md2info, md2_dump, node, gltf_dir, group, work = sys.argv[1:]
    tools = {'md2gltf': md2gltf, 'md2info': md2info, 'md2_dump': md2_dump, 'node': node}
    os.makedirs(work, exist_ok=True)
    result = run([blender, '-b', '--factory-startup', '--python',
                  os.path.join(HERE, 'make_scenes.py'), '--', group, work], timeout=240, env=system_python_first())
    dump_path = os.path.join(work, group + '.json')
    if result.returncode != 0 or not os.path.exists(dump_path):
        print(result.stdout[-4000:], result.stderr[-4000:])
        print('FAIL: the modelling tool did not build and export the scenes')
        return 1
    with open(dump_path) as f:
        dump = json.load(f)

    os.chdir(gltf_dir)
    builds = 0
    for variant in dump['variants']:
        path = os.path.join(work, variant['file'])
        written = gltf_json(path)
        used = sorted({s.get('interpolation', 'LINEAR')
                       for a in written.get('animations', []) for s in a['samplers']})
        if used != variant['interpolation']:
            fail('%s: the exporter wrote %s keys, the case is for %s' %
                 (variant['file'], used, variant['interpolation']))
        for n, arguments in enumerate(variant['md2build']):
            label = ' '.join([variant['file']] + arguments)
            md2_path = os.path.join(work, '%s-%d.md2' % (os.path.splitext(variant['file'])[0], n))
            result = run([md2build, path, '-o', md2_path] + arguments)
            if result.returncode != 0:
                fail('%s: md2build: %s' % (label, result.stderr.strip()))
                continue
            fps = float(arguments[arguments.index('--fps') + 1]) if '--fps' in arguments else 10.0
            before = len(failures)
            check_build(label, dump, md2_path, fps, variant['compared'] == 'keys', tools)
            if n == 0:
                check_round_trip(label, md2_path, tools)
            builds += 1
            if len(failures) == before:
                print('ok: %s (%s keys)' % (label, ', '.join(used)))
    if failures:
        print('%s: %d failures' % (group, len(failures)))
        return 1
    print('%s: %d builds of %d exports match the tool\'s evaluation' %
          (group, builds, len(dump['variants'])))
    return 0


if __name__ == '__main__':
    sys.exit(main())
