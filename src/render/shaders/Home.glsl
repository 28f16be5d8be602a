// What the shaders of the home space share. Colours are display values.

layout(std140, binding = 0) uniform Home {
    mat4 viewProj[2];
    mat4 invViewProj[2];
    vec4 eyePosition[2];
    vec3 centre;
    float emblemRadius;
    float spin;
    float time;
    float floorY;
    float srgbTarget;
}
home;

const vec3 kUp = vec3(0.0, 1.0, 0.0);
const vec3 kRight = vec3(1.0, 0.0, 0.0);

const vec3 kHorizon = vec3(0.10625, 0.14365, 0.12325);
const vec3 kDusk = vec3(0.09, 0.122, 0.106);
const vec3 kWarm = vec3(0.8, 0.345, 0.2);
const vec3 kRingGreen = vec3(0.459, 0.878, 0.702);
const vec3 kWhite = vec3(0.969, 0.961, 0.937);

float fogAt(float metres) {
    return 1.0 - exp(-0.09 * metres);
}

// An sRGB attachment encodes what it is given, so it must be given linear light.
vec4 forTarget(vec4 premultiplied) {
    if (home.srgbTarget <= 0.5) return premultiplied;
    const float alpha = premultiplied.a;
    const vec3 colour = alpha > 0.0 ? premultiplied.rgb / alpha : vec3(0.0);
    return vec4(pow(max(colour, 0.0), vec3(2.2)) * alpha, alpha);
}
