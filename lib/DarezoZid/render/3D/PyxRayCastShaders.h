#ifndef ORVANE_PYXRAYCASTSHADERS_H
#define ORVANE_PYXRAYCASTSHADERS_H

/* Orvane: volume rendering for Coin. */

// The program texts of the ray caster. The brick and the one-pass
// programs are RAY_COMMON and their main, compiled with one MODE_* and
// one SOURCE_* definition in front of them.
//
// A ray runs through the pixel's centre from the plane through the
// camera perpendicular to the view (not the near plane, which viewers
// move with the scene); its samples lie at (k + jitter) * objectStep
// from there in the volume's object space
// (the shortest voxel side over the sampling rate), k a whole number,
// so that a ray's samples lie alike whichever way it crosses the voxels,
// and so that
// every brick, and every volume drawn in the same view, samples one
// lattice. A brick takes the samples whose position lies in its
// half-open box [min, max): every brick computes a sample's position
// alike, so a sample on a face two bricks share is taken once. The
// scene's depth ends the ray. The scene's clip planes (in the cube's
// space, n.p >= w kept) cut the ray as the box does: what they keep of
// a brick is convex too.
namespace PyxRayCastShaders {

const char * const BRICK_VERTEX =
  "#version 120\n"
  "uniform mat4 cubeToClip;\n"
  "void main() { gl_Position = cubeToClip * gl_Vertex; }\n";

// The uniforms and the ray of a pixel, shared by the brick program and
// the one-pass program.
const char * const RAY_COMMON =
  "uniform sampler3D volume;\n"
  "uniform sampler2D sceneDepth;\n"
  "uniform float useSceneDepth;\n"
  "uniform mat4 clipToCube;\n"
  "uniform mat4 cubeToClip;\n"
  "uniform vec4 viewport;\n"
  "uniform vec4 anchor;\n"
  "uniform vec3 brickMin;\n"
  "uniform vec3 brickMax;\n"
  "uniform vec3 texOrigin;\n"
  "uniform vec3 texScale;\n"
  "uniform vec3 voxelSize;\n"
  "uniform float objectStep;\n"
  "uniform float jitter;\n"
  "uniform float termination;\n"
  "uniform float stepsPerUnit;\n"
  "uniform float sumScale;\n"
  "uniform vec4 light;\n"
  "uniform vec4 shade;\n"
  "uniform sampler1D table;\n"
  "uniform vec4 clipPlanes[MAX_CLIP_PLANES];\n"
  "uniform int clipCount;\n"
  "\n"
  "vec3 unproject(vec2 ndc, float z) {\n"
  "  vec4 p = clipToCube * vec4(ndc, z, 1.0);\n"
  "  return p.xyz / p.w;\n"
  "}\n"
  "float jitterOffset(vec2 pixel) {\n"
  "  return fract(sin(dot(floor(pixel), vec2(12.9898, 78.233))) * 43758.5453);\n"
  "}\n"
  "float nonZero(float d) { return abs(d) < 1e-8 ? 1e-8 : d; }\n"
  "vec3 nonZero(vec3 d) { return vec3(nonZero(d.x), nonZero(d.y), nonZero(d.z)); }\n"
  "bool kept(vec3 p) {\n"
  "  for (int k = 0; k < MAX_CLIP_PLANES; k++) {\n"
  "    if (k < clipCount && dot(clipPlanes[k].xyz, p) < clipPlanes[k].w) return false;\n"
  "  }\n"
  "  return true;\n"
  "}\n"
  "bool inside(vec3 p) {\n"
  "  return !any(lessThan(p, brickMin)) && !any(greaterThanEqual(p, brickMax)) && kept(p);\n"
  "}\n"
  // A premultiplied sample lit by the gradient n: the colour times the
  // ambient and the diffuse light, plus a white Blinn-Phong highlight by
  // its opacity, the half-way vector between the light and the viewer.
  // Two-sided (shade.w), a gradient facing away from the light is turned
  // towards it: a dark body in a bright one is lit as well.
  "vec3 lit(vec4 e, vec3 n, vec3 dir) {\n"
  "  if (shade.w > 0.5 && dot(n, light.xyz) < 0.0) n = -n;\n"
  "  float diffuse = max(dot(n, light.xyz), 0.0) * light.w;\n"
  "  float highlight = shade.y > 0.0\n"
  "    ? shade.y * pow(max(dot(n, normalize(light.xyz - dir)), 0.0), shade.z) : 0.0;\n"
  "  return e.rgb * (shade.x + diffuse) + highlight * e.a;\n"
  "}\n"
  "float depthOf(vec3 p) {\n"
  "  vec4 clip = cubeToClip * vec4(p, 1.0);\n"
  "  return clamp(((gl_DepthRange.far - gl_DepthRange.near) * (clip.z / clip.w) +\n"
  "                gl_DepthRange.near + gl_DepthRange.far) * 0.5, 0.0, 1.0);\n"
  "}\n"
  "\n"
  "// The pixel's ray from o along dir, and its samples in the box: those\n"
  "// at (k + j) * stepLength for first <= k < last. FALSE when it has none.\n"
  "bool castRay(out vec3 o, out vec3 dir, out float stepLength, out float j,\n"
  "             out float first, out float last) {\n"
  "  vec2 pixel = gl_FragCoord.xy - viewport.xy;\n"
  "  vec2 ndc = pixel / viewport.zw * 2.0 - 1.0;\n"
  "  vec3 near = unproject(ndc, -1.0);\n"
  "  dir = normalize(unproject(ndc, 1.0) - near);\n"
  "  float back = (anchor.w - dot(anchor.xyz, near)) / dot(anchor.xyz, dir);\n"
  "  o = near + back * dir;\n"
  "  vec3 inv = 1.0 / nonZero(dir);\n"
  "  vec3 ta = (brickMin - o) * inv;\n"
  "  vec3 tb = (brickMax - o) * inv;\n"
  "  vec3 tn = min(ta, tb);\n"
  "  vec3 tf = max(ta, tb);\n"
  "  float enter = max(max(tn.x, tn.y), max(tn.z, -back));\n"
  "  float leave = min(min(tf.x, tf.y), tf.z);\n"
  "  for (int k = 0; k < MAX_CLIP_PLANES; k++) {\n"
  "    if (k >= clipCount) break;\n"
  "    float facing = dot(clipPlanes[k].xyz, dir);\n"
  "    float above = dot(clipPlanes[k].xyz, o) - clipPlanes[k].w;\n"
  "    if (abs(facing) < 1e-8) { if (above < 0.0) return false; }\n"
  "    else if (facing > 0.0) enter = max(enter, -above / facing);\n"
  "    else leave = min(leave, -above / facing);\n"
  "  }\n"
  "  float cut = 1e30;\n"
  "  float depth = texture2D(sceneDepth, pixel / viewport.zw).r;\n"
  "  if (useSceneDepth > 0.5 && depth < 1.0) {\n"
  "    cut = dot(unproject(ndc, depth * 2.0 - 1.0) - o, dir);\n"
  "  }\n"
  "  j = jitter * jitterOffset(gl_FragCoord.xy);\n"
  "  stepLength = objectStep / length(voxelSize * dir);\n"
  "  // One sample more at either end: the box decides, not the rounding.\n"
  "  first = ceil(enter / stepLength - j) - 1.0;\n"
  "  last = ceil(leave / stepLength - j) + 1.0;\n"
  "  // What the box and the planes keep is convex: only the ends can lie outside it.\n"
  "  for (int t = 0; t < 3 && first < last && !inside(o + (first + j) * stepLength * dir); t++) {\n"
  "    first += 1.0;\n"
  "  }\n"
  "  for (int t = 0; t < 3 && first < last &&\n"
  "       !inside(o + (last - 1.0 + j) * stepLength * dir); t++) {\n"
  "    last -= 1.0;\n"
  "  }\n"
  "  last = min(last, ceil(cut / stepLength - j));\n"
  "  return last > first;\n"
  "}\n"
  "\n";

// One brick's part of the rays; projections are gathered over the
// bricks by blending into a float image and classified after.
const char * const BRICK_MAIN =
  "void main() {\n"
  "  vec3 o, dir;\n"
  "  float stepLength, j, first, last;\n"
  "  if (!castRay(o, dir, stepLength, j, first, last)) discard;\n"
  "  int count = int(last - first);\n"
  "#if defined(MODE_ALPHA)\n"
  "  vec4 acc = vec4(0.0);\n"
  "  float visible = -1.0;\n"
  "#elif defined(MODE_MIN)\n"
  "  vec4 acc = vec4(1.0);\n"
  "#else\n"
  "  vec4 acc = vec4(0.0);\n"
  "#endif\n"
  "  for (int i = 0; i < count; i++) {\n"
  "    float s = (first + float(i) + j) * stepLength;\n"
  "    vec4 texel = texture3D(volume, (o + s * dir - texOrigin) * texScale);\n"
  "#if defined(MODE_ALPHA)\n"
  "#if defined(SOURCE_RGBA)\n"
  "    float a = 1.0 - pow(max(1.0 - texel.a, 0.0), stepsPerUnit);\n"
  "    vec4 e = vec4(texel.rgb * a, a);\n"
  "#else\n"
  "    vec4 e = texture1D(table, texel.r);\n"
  "#if defined(SOURCE_GRADIENT)\n"
  "    e.rgb = lit(e, texel.gba * 2.0 - 1.0, dir);\n"
  "#endif\n"
  "#endif\n"
  "    if (e.a > 0.0 && visible < 0.0) visible = s;\n"
  "    acc += (1.0 - acc.a) * e;\n"
  "    if (acc.a >= termination) break;\n"
  "#else\n"
  "#if defined(SOURCE_RGBA)\n"
  "    vec4 v = texel;\n"
  "#else\n"
  "    vec4 v = vec4(texel.r, 0.0, 0.0, 0.0);\n"
  "#endif\n"
  "#if defined(MODE_MAX)\n"
  "    acc = max(acc, v);\n"
  "#elif defined(MODE_MIN)\n"
  "    acc = min(acc, v);\n"
  "#else\n"
  "    acc += v;\n"
  "#endif\n"
  "#endif\n"
  "  }\n"
  "#if defined(MODE_ALPHA)\n"
  "  if (acc.a <= 0.0) discard;\n"
  "  gl_FragDepth = depthOf(o + visible * dir);\n"
  "  gl_FragColor = acc;\n"
  "#elif defined(MODE_MAX)\n"
  "  gl_FragColor = 1.0 + acc;\n"
  "#elif defined(MODE_MIN)\n"
  "  gl_FragColor = 2.0 - acc;\n"
  "#elif defined(SOURCE_RGBA)\n"
  "  gl_FragColor = acc * sumScale;\n"
  "#else\n"
  "  gl_FragColor = vec4(acc.r * sumScale, 1.0, 0.0, 0.0);\n"
  "#endif\n"
  "}\n";

// The whole volume in one pass, from the packed texture of its palette
// bricks (texOrigin its first corner in the cube's space, volumeSize
// its voxels). The ray steps in texture space and crosses the cells of
// the cell texture: a cell whose values cannot change the result (all
// transparent under the table; for a projection, none beyond what the
// ray holds) is passed over to its far face. A projection is
// classified here, or left raw: its value in red, alpha 1.
const char * const VOLUME_MAIN =
  "uniform sampler3D cells;\n"
  "uniform vec3 volumeSize;\n"
  "uniform vec3 cellSize;\n"
  "uniform vec3 cellCount;\n"
  "uniform float raw;\n"
  "#if !defined(MODE_ALPHA)\n"
  "// The table of a projection, looked up once per pixel by the entry\n"
  "// the composite program takes.\n"
  "uniform vec4 entries[256];\n"
  "#endif\n"
  "\n"
  "void main() {\n"
  "  vec3 o, dir;\n"
  "  float stepLength, j, first, last;\n"
  "  if (!castRay(o, dir, stepLength, j, first, last)) discard;\n"
  "  // Sample k lies near start + k * step in the packed texture, and\n"
  "  // there times cellScale in cells. Its position is computed as the\n"
  "  // bricks compute it, so that a nearest voxel is the same.\n"
  "  vec3 start = (o + j * stepLength * dir - texOrigin) * texScale;\n"
  "  vec3 step = stepLength * dir * texScale;\n"
  "  vec3 cellScale = volumeSize / cellSize;\n"
  "  vec3 inv = 1.0 / nonZero(step * cellScale);\n"
  "  vec3 cellStart = start * cellScale;\n"
  "  float cellEnd = first;\n"
  "#if defined(MODE_ALPHA)\n"
  "  vec4 acc = vec4(0.0);\n"
  "  float visible = -1.0;\n"
  "#elif defined(MODE_MIN)\n"
  "  float acc = 1.0;\n"
  "#else\n"
  "  float acc = 0.0;\n"
  "#endif\n"
  "  for (float k = first; k < last; k += 1.0) {\n"
  "    vec3 tc = (o + (k + j) * stepLength * dir - texOrigin) * texScale;\n"
  "    if (k >= cellEnd) {\n"
  "      // Entering a cell: its far face, and whether it can matter.\n"
  "      vec3 c = floor(tc * cellScale);\n"
  "      vec4 range = texture3D(cells, (c + 0.5) / cellCount);\n"
  "      vec3 tf = max((c - cellStart) * inv, (c + 1.0 - cellStart) * inv);\n"
  "      cellEnd = max(ceil(min(min(tf.x, tf.y), tf.z)), k + 1.0);\n"
  "#if defined(MODE_ALPHA)\n"
  "      bool idle = range.r < 0.5;\n"
  "#elif defined(MODE_MAX)\n"
  "      bool idle = range.g <= acc;\n"
  "#elif defined(MODE_MIN)\n"
  "      bool idle = range.b >= acc;\n"
  "#else\n"
  "      bool idle = range.g <= 0.0;\n"
  "#endif\n"
  "      if (idle) { k = cellEnd - 1.0; continue; }\n"
  "    }\n"
  "    vec4 texel = texture3D(volume, tc);\n"
  "#if defined(MODE_ALPHA)\n"
  "    vec4 e = texture1D(table, texel.r);\n"
  "#if defined(SOURCE_GRADIENT)\n"
  "    e.rgb = lit(e, texel.gba * 2.0 - 1.0, dir);\n"
  "#endif\n"
  "    visible = (visible < 0.0 && e.a > 0.0) ? k : visible;\n"
  "    acc += (1.0 - acc.a) * e;\n"
  "    if (acc.a >= termination) break;\n"
  "#elif defined(MODE_MAX)\n"
  "    acc = max(acc, texel.r);\n"
  "#elif defined(MODE_MIN)\n"
  "    acc = min(acc, texel.r);\n"
  "#else\n"
  "    acc += texel.r;\n"
  "#endif\n"
  "  }\n"
  "#if defined(MODE_ALPHA)\n"
  "  if (acc.a <= 0.0) discard;\n"
  "  gl_FragDepth = depthOf(o + (visible + j) * stepLength * dir);\n"
  "  gl_FragColor = acc;\n"
  "#else\n"
  "#if defined(MODE_SUM)\n"
  "  acc *= sumScale;\n"
  "#endif\n"
  "  if (raw > 0.5) { gl_FragColor = vec4(acc, 0.0, 0.0, 1.0); return; }\n"
  "  vec4 colour = entries[int(clamp(floor(acc * 256.0), 0.0, 255.0))];\n"
  "  if (colour.a <= 0.0) discard;\n"
  "  gl_FragColor = colour;\n"
  "#endif\n"
  "}\n";

// Classifies the projections gathered in the accumulation texture and
// blends them, premultiplied, over the scene. A maximum is kept as
// 1 + value and a minimum as 2 - value, so that 0 tells a pixel no ray
// sampled; a palette sum carries the number of bricks in green. Left
// raw, a sampled pixel's value is written in red with alpha 1.
const char * const COMPOSITE_VERTEX =
  "#version 120\n"
  "void main() { gl_Position = vec4(gl_Vertex.xy, 0.0, 1.0); }\n";

const char * const COMPOSITE_FRAGMENT =
  "#version 120\n"
  "uniform sampler2D accumulated;\n"
  "uniform vec4 viewport;\n"
  "uniform int mode;\n"
  "uniform int rgba;\n"
  "uniform int raw;\n"
  "uniform vec4 table[256];\n"
  "int entry(float r) { return int(clamp(floor(r * 256.0), 0.0, 255.0)); }\n"
  "vec4 decode(vec4 v) {\n"
  "  if (mode == 0) return max(v - 1.0, 0.0);\n"
  "  if (mode == 3) return mix(vec4(0.0), 2.0 - v, step(0.5, v));\n"
  "  return v;\n"
  "}\n"
  "void main() {\n"
  "  vec4 v = texture2D(accumulated, (gl_FragCoord.xy - viewport.xy) / viewport.zw);\n"
  "  vec4 colour;\n"
  "  if (rgba == 1) {\n"
  "    vec4 x = clamp(decode(v), 0.0, 1.0);\n"
  "    colour = vec4(x.rgb * x.a, x.a);\n"
  "  }\n"
  "  else {\n"
  "    float hit = (mode == 1) ? v.g : v.r;\n"
  "    if (hit <= 0.0) discard;\n"
  "    if (raw == 1) { gl_FragColor = vec4(decode(v).r, 0.0, 0.0, 1.0); return; }\n"
  "    colour = table[entry(decode(v).r)];\n"
  "  }\n"
  "  if (colour.a <= 0.0) discard;\n"
  "  gl_FragColor = colour;\n"
  "}\n";

} // namespace PyxRayCastShaders

#endif /* !ORVANE_PYXRAYCASTSHADERS_H */
