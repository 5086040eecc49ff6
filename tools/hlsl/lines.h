/* Source lines for the compiler's messages (lines.c). */
#ifndef BRIVET_HLSL_LINES_H
#define BRIVET_HLSL_LINES_H

struct vkd3d_shader_compile_info;

/* Rewrites the locations in *messages, which vkd3d_shader_compile() gave for info, to the
 * lines and columns of info's source; *messages may be replaced (free it as vkd3d's). */
void brivet_mend_message_lines(const struct vkd3d_shader_compile_info *info, char **messages);

#endif
