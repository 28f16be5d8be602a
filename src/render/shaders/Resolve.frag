#version 450
#extension GL_EXT_multiview : require
// Decodes each value, so that the sRGB attachment's encoding stores the byte that was blended.

layout(binding = 0) uniform sampler2DArray blended;
layout(location = 0) out vec4 decoded;

void main() {
    const vec4 texel = texelFetch(blended, ivec3(gl_FragCoord.xy, gl_ViewIndex), 0);
    const vec3 toe = texel.rgb * (1.0 / 12.92);
    const vec3 curve = pow((texel.rgb + 0.055) * (1.0 / 1.055), vec3(2.4));
    decoded = vec4(mix(curve, toe, lessThanEqual(texel.rgb, vec3(0.04045))), texel.a);
}
