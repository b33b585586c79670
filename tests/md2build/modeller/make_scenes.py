# Run inside the modelling tool, headless:
#   blender -b --factory-startup --python make_scenes.py -- GROUP OUT_DIR
# Builds one group of scenes through the tool's own Python API, exports each through its bundled
# glTF 2.0 exporter in several ways, and dumps the tool's own evaluation of the scene to
# OUT_DIR/GROUP.json: for every action, at every whole frame of its range, the world-space
# position of every vertex of every mesh (the evaluated mesh after modifiers and shape keys),
# and the triangles with their UV coordinates. The tool's axes (+Z up, the figure facing -Y, its
# left hand on +X) are MD2's axes once the exporter's +Y-up turn and md2build's turn back are
# both applied, so the positions are written as they are.
#
# Groups:
#   figure  an armature skinning one mesh (a torso, a left arm on +X, a right arm stub on -X),
#           two actions: "raise" lifts the left arm from level to straight up, "pain1" leans the
#           spine; 24 frames a second, the tool's default.
#   props   10 frames a second: a crate with two materials (two primitives), the default UV
#           unwrap of a cube (seams), a textured skin of 64 x 32 and a lid parented to it,
#           moved and turned as an object ("spin"); a flag whose shape keys are animated and come
#           back to where they started ("flutter").
import json
import math
import os
import sys

import bpy
from mathutils import Quaternion

group, out_dir = sys.argv[sys.argv.index('--') + 1:][:2]
os.makedirs(out_dir, exist_ok=True)
bpy.ops.wm.read_factory_settings(use_empty=True)
scene = bpy.context.scene


def mesh_object(name, vertices, faces):
    mesh = bpy.data.meshes.new(name)
    mesh.from_pydata(vertices, [], faces)
    mesh.update()
    obj = bpy.data.objects.new(name, mesh)
    scene.collection.objects.link(obj)
    return obj


def box_rings(x_positions, centre_y, centre_z, half):
    """A square tube along X: one ring of four vertices per x, quads between rings, both ends
    capped. Returns vertices and faces (counter-clockwise seen from outside)."""
    vertices = []
    for x in x_positions:
        for dy, dz in ((-half, -half), (half, -half), (half, half), (-half, half)):
            vertices.append((x, centre_y + dy, centre_z + dz))
    faces = []
    for r in range(len(x_positions) - 1):
        a, b = 4 * r, 4 * (r + 1)
        for i in range(4):
            j = (i + 1) % 4
            faces.append((a + i, a + j, b + j, b + i))
    last = 4 * (len(x_positions) - 1)
    faces.append((3, 2, 1, 0))
    faces.append((last, last + 1, last + 2, last + 3))
    if x_positions[-1] < x_positions[0]:  # a tube running towards -X: turn every face over
        faces = [tuple(reversed(f)) for f in faces]
    return vertices, faces


def push_to_track(owner, action, track_name):
    """The action onto an NLA track of its name, as a user lays out several actions."""
    track = owner.animation_data.nla_tracks.new()
    track.name = track_name
    track.strips.new(action.name, int(action.frame_range[0]), action)
    owner.animation_data.action = None


def build_figure():
    scene.render.fps = 24
    armature = bpy.data.armatures.new('rig')
    rig = bpy.data.objects.new('rig', armature)
    scene.collection.objects.link(rig)
    bpy.context.view_layer.objects.active = rig
    bpy.ops.object.mode_set(mode='EDIT')
    spine = armature.edit_bones.new('spine')
    spine.head, spine.tail = (0, 0, 0.6), (0, 0, 1.45)
    arm = armature.edit_bones.new('arm.L')
    arm.head, arm.tail = (0.3, 0, 1.45), (1.3, 0, 1.45)
    arm.parent = spine
    bpy.ops.object.mode_set(mode='OBJECT')

    torso = [(x, y, z) for z in (0.6, 1.6) for y in (-0.15, 0.15) for x in (-0.3, 0.3)]
    torso_faces = [(0, 2, 3, 1), (4, 5, 7, 6), (0, 1, 5, 4), (2, 6, 7, 3), (0, 4, 6, 2),
                   (1, 3, 7, 5)]
    left_x = [0.3, 0.55, 0.8, 1.05, 1.3]
    left, left_faces = box_rings(left_x, 0, 1.45, 0.05)
    right, right_faces = box_rings([-0.3, -0.55, -0.8], 0, 1.45, 0.05)
    vertices, faces = [], []
    for part, part_faces in ((torso, torso_faces), (left, left_faces), (right, right_faces)):
        base = len(vertices)
        vertices += part
        faces += [tuple(base + i for i in f) for f in part_faces]
    body = mesh_object('body', vertices, faces)
    body.parent = rig
    modifier = body.modifiers.new('skin', 'ARMATURE')
    modifier.object = rig
    on_spine = body.vertex_groups.new(name='spine')
    on_arm = body.vertex_groups.new(name='arm.L')
    first_left = len(torso)
    first_right = first_left + len(left)
    for v in range(len(vertices)):
        ring = (v - first_left) // 4 if first_left <= v < first_right else None
        arm_weight = 0.0 if ring is None else (0.5, 0.8, 1.0, 1.0, 1.0)[ring]
        if arm_weight < 1:
            on_spine.add([v], 1 - arm_weight, 'REPLACE')
        if arm_weight > 0:
            on_arm.add([v], arm_weight, 'REPLACE')

    rig.animation_data_create()
    pose_arm = rig.pose.bones['arm.L']
    pose_spine = rig.pose.bones['spine']
    for bone in (pose_arm, pose_spine):
        bone.rotation_mode = 'QUATERNION'

    def local_turn(bone, axis, degrees):
        # A turn about a world axis as the bone's own rotation (its rest frame's coordinates).
        rest = bone.bone.matrix_local.to_3x3()
        world = Quaternion(axis, math.radians(degrees)).to_matrix()
        return (rest.inverted() @ world @ rest).to_quaternion()

    # raise: the left arm from level (+X) to straight up (+Z), a turn about -Y.
    for frame, degrees in ((1, 0), (7, 50), (13, 90)):
        pose_arm.rotation_quaternion = local_turn(pose_arm, (0, -1, 0), degrees)
        pose_arm.keyframe_insert('rotation_quaternion', frame=frame)
    raise_action = rig.animation_data.action
    raise_action.name = 'raise'
    push_to_track(rig, raise_action, 'raise')
    pose_arm.rotation_quaternion = (1, 0, 0, 0)

    # pain1: the spine leans to the right and back part way; the arm follows its parent.
    for frame, degrees in ((1, 0), (4, -20), (9, -8)):
        pose_spine.rotation_quaternion = local_turn(pose_spine, (0, 1, 0), degrees)
        pose_spine.keyframe_insert('rotation_quaternion', frame=frame)
    pain_action = rig.animation_data.action
    pain_action.name = 'pain1'
    push_to_track(rig, pain_action, 'pain1')
    pose_spine.rotation_quaternion = (1, 0, 0, 0)

    return {
        'animations': [(raise_action, [rig]), (pain_action, [rig])],
        'hand': [1.3, 0.0, 1.45],  # the left hand's end at rest, the middle of its cap
        # (file, the exporter's options, the interpolation it writes, md2build's arguments)
        'variants': [
            ('figure-default.glb', {}, ['LINEAR'], [['--fps', '24'], ['--fps', '12']]),
            # Unsampled, the exporter turns each curve's handles into CUBICSPLINE tangents,
            # which follow the tool's own curve of a bone's quaternion only to about 0.3 degrees
            # between keys: this export is compared on the keyed frames alone.
            ('figure-keys.gltf', {'export_format': 'GLTF_SEPARATE',
                                  'export_force_sampling': False}, ['CUBICSPLINE'],
             [['--fps', '24']], 'keys'),
        ],
    }


def build_props():
    scene.render.fps = 10
    skin = bpy.data.images.new('skin', 64, 32)
    skin.pixels = [c for i in range(64 * 32) for c in ((i % 64) / 63, (i // 64) / 31, 0.5, 1)]
    skin.filepath_raw = os.path.join(out_dir, 'props-skin.png')
    skin.file_format = 'PNG'
    skin.save()

    painted = bpy.data.materials.new('painted')
    painted.use_nodes = True
    texture = painted.node_tree.nodes.new('ShaderNodeTexImage')
    texture.image = skin
    shader = painted.node_tree.nodes['Principled BSDF']
    painted.node_tree.links.new(texture.outputs['Color'], shader.inputs['Base Color'])
    steel = bpy.data.materials.new('steel')
    steel.use_nodes = True
    steel.node_tree.nodes['Principled BSDF'].inputs['Base Color'].default_value = (0.5, 0.5, 0.6, 1)

    bpy.ops.mesh.primitive_cube_add(size=0.6, location=(0, -1, 0.3))
    crate = bpy.context.active_object
    crate.name = 'crate'
    crate.data.materials.append(painted)
    crate.data.materials.append(steel)
    for polygon in crate.data.polygons:
        polygon.material_index = 0 if polygon.index < 4 else 1

    bpy.ops.mesh.primitive_cube_add(size=0.2, location=(0, -1, 0.7))
    lid = bpy.context.active_object
    lid.name = 'lid'
    lid.data.materials.append(steel)
    lid.parent = crate
    lid.matrix_parent_inverse = crate.matrix_world.inverted()

    crate.animation_data_create()
    for frame, location, turn in ((1, (0, -1, 0.3), 0), (6, (0.6, -1, 0.5), 40),
                                  (11, (1, -0.8, 0.8), 90)):
        crate.location = location
        crate.rotation_euler = (0, 0, math.radians(turn))
        crate.keyframe_insert('location', frame=frame)
        crate.keyframe_insert('rotation_euler', frame=frame)
    spin = crate.animation_data.action
    spin.name = 'spin'
    push_to_track(crate, spin, 'spin')
    crate.location, crate.rotation_euler = (0, -1, 0.3), (0, 0, 0)

    bpy.ops.mesh.primitive_grid_add(x_subdivisions=5, y_subdivisions=3, size=1,
                                    location=(-1.5, 0, 1), rotation=(math.radians(90), 0, 0))
    flag = bpy.context.active_object
    flag.name = 'flag'
    flag.data.materials.append(painted)
    flag.shape_key_add(name='Basis')
    wave = flag.shape_key_add(name='wave', from_mix=False)
    droop = flag.shape_key_add(name='droop', from_mix=False)
    for i, v in enumerate(flag.data.vertices):
        x, y = v.co.x, v.co.y
        wave.data[i].co = (x, y, 0.15 * math.sin(4 * x))
        droop.data[i].co = (x, y - 0.3 * (x + 0.5) ** 2, 0)
    keys = flag.data.shape_keys
    keys.animation_data_create()
    for frame, w, d in ((1, 0, 0), (4, 1, 0.3), (7, 0.4, 1), (9, 0, 0)):
        wave.value, droop.value = w, d
        wave.keyframe_insert('value', frame=frame)
        droop.keyframe_insert('value', frame=frame)
    flutter = keys.animation_data.action
    flutter.name = 'flutter'
    push_to_track(keys, flutter, 'flutter')
    wave.value = droop.value = 0

    return {
        'animations': [(spin, [crate]), (flutter, [keys])],
        'skin': [64, 32],
        'seamed': 'crate',
        'variants': [
            ('props-default.glb', {}, ['LINEAR'], [[], ['--shared-bounds']]),
            ('props-keys.gltf', {'export_format': 'GLTF_SEPARATE',
                                 'export_force_sampling': False}, ['CUBICSPLINE'], [[]]),
        ],
    }


def meshes():
    return [o for o in scene.objects if o.type == 'MESH']


def evaluated_positions():
    depsgraph = bpy.context.evaluated_depsgraph_get()
    positions = []
    for obj in meshes():
        evaluated = obj.evaluated_get(depsgraph)
        mesh = evaluated.to_mesh()
        world = evaluated.matrix_world
        positions += [list(world @ v.co) for v in mesh.vertices]
        evaluated.to_mesh_clear()
    return positions


def evaluated_triangles():
    depsgraph = bpy.context.evaluated_depsgraph_get()
    triangles, first = [], 0
    for obj in meshes():
        evaluated = obj.evaluated_get(depsgraph)
        mesh = evaluated.to_mesh()
        mesh.calc_loop_triangles()
        uv = mesh.uv_layers.active.data if mesh.uv_layers.active else None
        for tri in mesh.loop_triangles:
            triangles.append({
                'vertices': [first + v for v in tri.vertices],
                'uv': [list(uv[l].uv) for l in tri.loops] if uv else None,
                'object': obj.name,
            })
        first += len(mesh.vertices)
        evaluated.to_mesh_clear()
    return triangles


def owners():
    found = []
    for obj in scene.objects:
        if obj.animation_data:
            found.append(obj)
        if obj.type == 'MESH' and obj.data.shape_keys and obj.data.shape_keys.animation_data:
            found.append(obj.data.shape_keys)
    return found


def play_only(action, animated):
    """Every NLA track muted and no action assigned, then the one action on its owners: the
    tool's own evaluation of that animation alone, the others at rest."""
    for owner in owners():
        for track in owner.animation_data.nla_tracks:
            track.mute = True
        owner.animation_data.action = action if owner in animated else None


def rest_all(rest):
    for obj in scene.objects:
        if obj.type == 'ARMATURE':
            for bone in obj.pose.bones:
                bone.rotation_quaternion = (1, 0, 0, 0)
                bone.location = (0, 0, 0)
                bone.scale = (1, 1, 1)
        if obj.name in rest:
            obj.location, obj.rotation_euler, obj.scale = rest[obj.name]
        if obj.type == 'MESH' and obj.data.shape_keys:
            for block in obj.data.shape_keys.key_blocks[1:]:
                block.value = 0


built = {'figure': build_figure, 'props': build_props}[group]()
rest = {o.name: (o.location.copy(), o.rotation_euler.copy(), o.scale.copy()) for o in scene.objects}

dump = {'group': group, 'fps': scene.render.fps, 'animations': [], 'objects': {}}
for key in ('hand', 'skin', 'seamed'):
    if key in built:
        dump[key] = built[key]
first = 0
for obj in meshes():
    count = len(obj.data.vertices)
    dump['objects'][obj.name] = [first, count]
    first += count

for action, animated in built['animations']:
    rest_all(rest)
    play_only(action, animated)
    start, end = (int(f) for f in action.frame_range)
    frames = []
    for frame in range(start, end + 1):
        scene.frame_set(frame)
        frames.append({'frame': frame, 'time': frame / scene.render.fps,
                       'positions': evaluated_positions()})
    keyed = sorted({int(round(k.co.x)) for curve in action.fcurves for k in curve.keyframe_points})
    dump['animations'].append({'name': action.name, 'frames': frames, 'keys': keyed})
    if 'triangles' not in dump:
        scene.frame_set(start)
        dump['triangles'] = evaluated_triangles()

# Back to the scene as a user leaves it: every action on its track, the first frame current.
for owner in owners():
    owner.animation_data.action = None
    for track in owner.animation_data.nla_tracks:
        track.mute = False
rest_all(rest)
scene.frame_set(scene.frame_start)

dump['variants'] = []
for file_name, options, interpolation, md2build_args, *compared in built['variants']:
    path = os.path.join(out_dir, file_name)
    bpy.ops.export_scene.gltf(filepath=path, **options)
    dump['variants'].append({'file': file_name, 'options': options,
                             'interpolation': interpolation, 'md2build': md2build_args,
                             'compared': compared[0] if compared else 'all'})

with open(os.path.join(out_dir, group + '.json'), 'w') as f:
    json.dump(dump, f)
print('make_scenes: %s: %d animations, %d variants' % (group, len(dump['animations']),
                                                       len(dump['variants'])))
