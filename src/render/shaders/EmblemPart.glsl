#include "Home.glsl"

layout(push_constant) uniform Part {
    vec3 scale;
    float wobble;
    vec3 tint;
    float flatness; // 0 is shaded, 1 nearly unlit
}
part;
