/* Source lines for the compiler's messages, shared by both compilers of Wine runs.
 *
 * vkd3d-shader's preprocessor leaves out of its output the newlines inside block
 * comments, of backslash-continued lines, of #if groups not taken and of macro
 * arguments spread over lines, and its HLSL parser counts lines in that output (a
 * #pragma line costs one more): the parser's messages name lines short of the file's.
 * The static vkd3d 2.x cannot be patched, so the front end maps the locations back.
 * It preprocesses the text twice more, as given and with a tag before the first token
 * of every line; where the two outputs differ only by the tags, the tags tell which
 * source line each byte of the parser's input came from. Only the messages change:
 * the text compiled is the caller's. The preprocessor's own messages (E4xxx/W4xxx)
 * already count the file's lines. vkd3d ignores #line; the map honours one outside
 * #if groups, as the system's compiler does. A text that includes files keeps
 * vkd3d's locations. */
#include <stdbool.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vkd3d_shader.h>

#include "lines.h"

#define TAG_PREFIX "__brivet_line_"
#define TAG_SUFFIX "__ "

struct text
{
    char *data;
    size_t size, capacity;
    bool failed;
};

static void text_append(struct text *text, const char *data, size_t size)
{
    if (text->failed || !size)
        return;
    if (text->size + size + 1 > text->capacity)
    {
        size_t capacity = text->capacity ? text->capacity : 256;
        char *grown;

        while (capacity < text->size + size + 1)
            capacity *= 2;
        if (!(grown = realloc(text->data, capacity)))
        {
            text->failed = true;
            return;
        }
        text->data = grown;
        text->capacity = capacity;
    }
    memcpy(text->data + text->size, data, size);
    text->size += size;
    text->data[text->size] = 0;
}

/* A #line directive: from physical line `from` on, lines count from `base`. */
struct line_directive
{
    unsigned int from, base;
    const char *name; /* inside the source text, `name_size` bytes; null: unchanged */
    size_t name_size;
};

struct source_map
{
    const char *source;
    size_t size;
    size_t *line_starts; /* [line - 1]: offset of each physical line */
    unsigned int line_count;
    size_t *tag_offsets; /* [line]: offset of the tagged token, SIZE_MAX when the line has none */
    struct line_directive *directives;
    unsigned int directive_count;
    bool includes;
    struct text tagged;
};

static size_t newline_at(const char *s, size_t n, size_t i)
{
    if (i < n && s[i] == '\n')
        return 1;
    if (i + 1 < n && s[i] == '\r' && s[i + 1] == '\n')
        return 2;
    return 0;
}

static bool is_word(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

/* End of the preprocessor's C string at i ("([^"\\]|\\.)*", which may span lines), or 0. */
static size_t string_end(const char *s, size_t n, size_t i)
{
    for (++i; i < n; ++i)
    {
        if (s[i] == '"')
            return i + 1;
        if (s[i] == '\\')
        {
            if (i + 1 >= n || s[i + 1] == '\n')
                return 0;
            ++i;
        }
    }
    return 0;
}

/* End of the comment that starts at i; a line comment ends before its newline. */
static size_t skip_comment(const char *s, size_t n, size_t i)
{
    size_t newline;

    if (s[i + 1] == '/')
    {
        for (i += 2; i < n && s[i] != '\n'; ++i)
            if (s[i] == '\\' && (newline = newline_at(s, n, i + 1)))
                i += newline;
        return i;
    }
    for (i += 2; i < n && !(s[i] == '*' && i + 1 < n && s[i + 1] == '/'); ++i)
        ;
    return i < n ? i + 2 : n;
}

static bool comment_at(const char *s, size_t n, size_t i)
{
    return s[i] == '/' && i + 1 < n && (s[i + 1] == '/' || s[i + 1] == '*');
}

/* Skips whitespace, continuations and comments from i, as the preprocessor does between tokens. */
static size_t skip_blank(const char *s, size_t n, size_t i)
{
    size_t newline;

    while (i < n)
    {
        if (s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n')
            ++i;
        else if (s[i] == '\\' && (newline = newline_at(s, n, i + 1)))
            i += 1 + newline;
        else if (comment_at(s, n, i))
            i = skip_comment(s, n, i);
        else
            break;
    }
    return i;
}

static unsigned int line_of(const struct source_map *map, size_t offset)
{
    unsigned int low = 0, high = map->line_count;

    /* The last line start at or before offset. */
    while (high - low > 1)
    {
        unsigned int middle = (low + high) / 2;

        if (map->line_starts[middle] <= offset)
            low = middle;
        else
            high = middle;
    }
    return low + 1;
}

enum directive_kind
{
    DIRECTIVE_NONE,
    DIRECTIVE_OPEN,  /* #if, #ifdef, #ifndef */
    DIRECTIVE_CLOSE, /* #endif */
    DIRECTIVE_LINE,
    DIRECTIVE_ERROR,
    DIRECTIVE_INCLUDE,
    DIRECTIVE_OTHER,
};

static enum directive_kind directive_kind(const char *name, size_t size)
{
    static const struct
    {
        const char *name;
        enum directive_kind kind;
    }
    names[] =
    {
        {"define", DIRECTIVE_OTHER},
        {"elif", DIRECTIVE_OTHER},
        {"else", DIRECTIVE_OTHER},
        {"endif", DIRECTIVE_CLOSE},
        {"error", DIRECTIVE_ERROR},
        {"if", DIRECTIVE_OPEN},
        {"ifdef", DIRECTIVE_OPEN},
        {"ifndef", DIRECTIVE_OPEN},
        {"include", DIRECTIVE_INCLUDE},
        {"line", DIRECTIVE_LINE},
        {"pragma", DIRECTIVE_OTHER},
        {"undef", DIRECTIVE_OTHER},
    };
    size_t i;

    for (i = 0; i < sizeof(names) / sizeof(names[0]); ++i)
        if (strlen(names[i].name) == size && !memcmp(names[i].name, name, size))
            return names[i].kind;
    return DIRECTIVE_NONE;
}

static bool add_tag(struct source_map *map, size_t *copied, size_t at, unsigned int line)
{
    char tag[48];

    text_append(&map->tagged, map->source + *copied, at - *copied);
    snprintf(tag, sizeof(tag), TAG_PREFIX "%u" TAG_SUFFIX, line);
    text_append(&map->tagged, tag, strlen(tag));
    *copied = at;
    map->tag_offsets[line] = at;
    return !map->tagged.failed;
}

/* Reads the arguments of a #line directive from i (the preprocessor's LINE state: an integer
 * and an optional string, no comments); returns where they end. */
static size_t read_line_directive(const struct source_map *map, size_t i, struct line_directive *directive)
{
    const char *s = map->source;
    size_t n = map->size;
    char *end;

    while (i < n && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || (s[i] == '\\' && newline_at(s, n, i + 1))))
        i += s[i] == '\\' ? 1 + newline_at(s, n, i + 1) : 1;
    if (i < n && s[i] >= '0' && s[i] <= '9')
    {
        char digits[24];
        size_t count = 0;

        while (i + count < n && is_word(s[i + count]) && count < sizeof(digits) - 1)
        {
            digits[count] = s[i + count];
            ++count;
        }
        digits[count] = 0;
        directive->base = (unsigned int)strtoul(digits, &end, 0);
        if (*end)
            return i;
        i += count;
        while (i < n && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r'))
            ++i;
        if (i < n && s[i] == '"')
        {
            const char *close = memchr(s + i + 1, '"', n - i - 1);

            if (close)
            {
                directive->name = s + i + 1;
                directive->name_size = (size_t)(close - (s + i + 1));
                i = (size_t)(close - s) + 1;
            }
        }
        directive->from = 1; /* read */
    }
    return i;
}

/* Builds the tagged text and the tables of the source. False when memory runs out. */
static bool map_source(struct source_map *map, const char *source, size_t size)
{
    struct line_directive pending = {0};
    bool line_has_token = false, logical_start = true, directive = false;
    unsigned int line = 1, depth = 0;
    size_t i, copied = 0, newline;

    memset(map, 0, sizeof(*map));
    map->source = source;
    map->size = size;
    map->line_count = 1;
    for (i = 0; i < size; ++i)
        map->line_count += source[i] == '\n';
    if (!(map->line_starts = malloc(map->line_count * sizeof(*map->line_starts)))
            || !(map->tag_offsets = malloc((map->line_count + 1) * sizeof(*map->tag_offsets))))
        return false;
    map->line_starts[0] = 0;
    for (i = 0; i < size; ++i)
        if (source[i] == '\n')
            map->line_starts[line++] = i + 1;
    for (i = 0; i <= map->line_count; ++i)
        map->tag_offsets[i] = SIZE_MAX;

    line = 1;
    i = 0;
    while (i < size)
    {
        size_t next = i + 1, end;
        bool token = false;
        char c = source[i];

        if (c == '\n')
        {
            if (directive && pending.from && depth == 0)
            {
                struct line_directive *grown = realloc(map->directives, (map->directive_count + 1) * sizeof(*grown));

                if (!grown)
                    return false;
                map->directives = grown;
                pending.from = line + 1;
                map->directives[map->directive_count++] = pending;
            }
            memset(&pending, 0, sizeof(pending));
            directive = false;
            logical_start = true;
        }
        else if (c == ' ' || c == '\t' || c == '\r')
            ;
        else if (c == '\\' && (newline = newline_at(source, size, i + 1)))
            next = i + 1 + newline;
        else if (comment_at(source, size, i))
            next = skip_comment(source, size, i);
        else if (c == '#' && logical_start)
        {
            enum directive_kind kind = DIRECTIVE_NONE;
            size_t name = i + 1;

            while (name < size && (source[name] == ' ' || source[name] == '\t' || source[name] == '\r'))
                ++name;
            for (end = name; end < size && (is_word(source[end]) || source[end] == ':'); ++end)
                ;
            if (end > name && !(source[name] >= '0' && source[name] <= '9'))
                kind = directive_kind(source + name, end - name);
            next = kind == DIRECTIVE_NONE ? i + 1 : end;
            directive = kind != DIRECTIVE_NONE;
            switch (kind)
            {
                case DIRECTIVE_OPEN:
                    ++depth;
                    break;
                case DIRECTIVE_CLOSE:
                    if (depth)
                        --depth;
                    break;
                case DIRECTIVE_LINE:
                    next = read_line_directive(map, end, &pending);
                    break;
                case DIRECTIVE_ERROR:
                    /* The rest of the line is its text, continued lines included. */
                    for (next = end; next < size && source[next] != '\n'; ++next)
                        if (source[next] == '\\' && (newline = newline_at(source, size, next + 1)))
                            next += newline;
                    break;
                case DIRECTIVE_INCLUDE:
                    map->includes = true;
                    return true;
                default:
                    break;
            }
            logical_start = false;
            line_has_token = true;
        }
        else
        {
            /* A token. Not before "(": the tag would part a macro's name from its arguments. */
            if (!directive && !line_has_token && c != '#' && c != '(' && !add_tag(map, &copied, i, line))
                return false;
            if (c == '"' && (end = string_end(source, size, i)))
                next = end;
            else if (is_word(c))
                for (next = i + 1; next < size && is_word(source[next]); ++next)
                    ;
            logical_start = false;
            token = true;
        }

        for (; i < next; ++i)
        {
            if (source[i] == '\n')
            {
                ++line;
                line_has_token = false;
            }
        }
        /* A string that spans lines is a token of the line where it ends. */
        if (token)
            line_has_token = true;
    }
    text_append(&map->tagged, source + copied, size - copied);
    return !map->tagged.failed;
}

static void free_map(struct source_map *map)
{
    free(map->line_starts);
    free(map->tag_offsets);
    free(map->directives);
    free(map->tagged.data);
}

/* Where each byte of the parser's input came from: the source line of the last tag before
 * it, and the input offset where that tag stood. */
struct origin
{
    unsigned int *lines;
    size_t *tag_at;
};

static bool read_tag(const char *s, size_t n, size_t i, unsigned int *line, size_t *size)
{
    const size_t prefix = sizeof(TAG_PREFIX) - 1, suffix = sizeof(TAG_SUFFIX) - 1;
    size_t j = i + prefix;
    unsigned int value = 0;

    if (n - i < prefix || memcmp(s + i, TAG_PREFIX, prefix))
        return false;
    if (j >= n || s[j] < '0' || s[j] > '9')
        return false;
    for (; j < n && s[j] >= '0' && s[j] <= '9' && value < 100000000; ++j)
        value = value * 10 + (unsigned int)(s[j] - '0');
    if (n - j < suffix || memcmp(s + j, TAG_SUFFIX, suffix))
        return false;
    *line = value;
    *size = j + suffix - i;
    return true;
}

/* False when the tagged output is not the plain one with tags put in: a tag changed what the
 * preprocessor made, and the map would be wrong. */
static bool trace_origin(const struct vkd3d_shader_code *plain, const struct vkd3d_shader_code *tagged,
        struct origin *origin)
{
    const char *p = plain->code, *t = tagged->code;
    size_t i = 0, j = 0, size, tag_at = 0;
    unsigned int line = 0, tag_line;

    if (!(origin->lines = calloc(plain->size + 1, sizeof(*origin->lines)))
            || !(origin->tag_at = calloc(plain->size + 1, sizeof(*origin->tag_at))))
        return false;
    while (j < tagged->size)
    {
        if (read_tag(t, tagged->size, j, &tag_line, &size))
        {
            line = tag_line;
            tag_at = i;
            j += size;
            continue;
        }
        if (i >= plain->size || p[i] != t[j])
            return false;
        origin->lines[i] = line;
        origin->tag_at[i] = tag_at;
        ++i;
        ++j;
    }
    if (i != plain->size)
        return false;
    origin->lines[i] = line;
    origin->tag_at[i] = tag_at;
    return true;
}

/* The line and column the HLSL parser gives each byte of its input (hlsl.l: a newline counts
 * unless it ends a line that starts with '#', and a string token spanning lines keeps
 * counting columns). False for '#' lines other than #pragma, which the parser versions
 * read differently. */
static bool parser_positions(const struct vkd3d_shader_code *plain, unsigned int *lines, unsigned int *columns)
{
    const char *s = plain->code;
    size_t n = plain->size, i = 0, end, newline;
    unsigned int line = 1, column = 1;
    bool start = true, directive = false;

    while (i < n)
    {
        if (start && s[i] == '#')
        {
            if (n - i < 8 || memcmp(s + i, "#pragma ", 8))
                return false;
            directive = true;
        }
        start = false;
        if ((newline = newline_at(s, n, i)))
        {
            for (end = i + newline; i < end; ++i)
            {
                lines[i] = line;
                columns[i] = column++;
            }
            if (!directive)
            {
                ++line;
                column = 1;
            }
            directive = false;
            start = true;
            continue;
        }
        end = !directive && s[i] == '"' ? string_end(s, n, i) : 0;
        if (!end)
            end = i + 1;
        for (; i < end; ++i)
        {
            lines[i] = line;
            columns[i] = column++;
        }
    }
    lines[n] = line;
    columns[n] = column;
    return true;
}

#define NO_MATCH SIZE_MAX
#define CALL_DEPTH 4 /* macro calls passed over on the way to one location */

static bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

/* End of the macro call at j: its name and, when a '(' follows, the arguments. */
static size_t skip_call(const char *s, size_t n, size_t j)
{
    size_t k, end;
    unsigned int depth = 0;

    while (j < n && is_word(s[j]))
        ++j;
    k = skip_blank(s, n, j);
    if (k >= n || s[k] != '(')
        return j;
    while (k < n)
    {
        if (comment_at(s, n, k))
        {
            k = skip_comment(s, n, k);
            continue;
        }
        if (s[k] == '"' && (end = string_end(s, n, k)))
        {
            k = end;
            continue;
        }
        if (s[k] == '(')
            ++depth;
        else if (s[k] == ')' && !--depth)
            return k + 1;
        ++k;
    }
    return n;
}

/* Walks the parser input p from i and the source s from j up to the input's byte `at`, and
 * returns the source offset of that byte, or NO_MATCH where the two part. Where a name in the
 * source became other text (a macro), the walk goes on after the call from each later token of
 * the input; when none leads to `at`, `at` lies in the expansion and the call stands for it. */
static size_t walk(const char *p, size_t size, size_t i, size_t at, const char *s, size_t n, size_t j,
        unsigned int depth)
{
    size_t token = j, call, k, found;
    bool new_token = true;

    for (; i < at; ++i)
    {
        if (is_space(p[i]))
        {
            new_token = true;
            continue;
        }
        if (new_token)
            j = skip_blank(s, n, j);
        if (j < n && s[j] == p[i])
        {
            if (new_token)
                token = j;
            new_token = false;
            ++j;
            continue;
        }
        if (!new_token || j >= n || !is_word(s[j]) || (s[j] >= '0' && s[j] <= '9') || depth >= CALL_DEPTH)
            return NO_MATCH;
        call = skip_call(s, n, j);
        for (k = i + 1; k <= at; ++k)
        {
            if (is_space(p[k - 1]) && (k == at || !is_space(p[k]))
                    && (found = walk(p, size, k, at, s, n, call, depth + 1)) != NO_MATCH)
                return found;
        }
        return j;
    }
    if (!new_token)
        return token;
    j = skip_blank(s, n, j);
    /* After a call the byte must be the source's own. */
    if (depth && at < size && (j >= n || s[j] != p[at]))
        return NO_MATCH;
    return j;
}

/* The source offset of the parser input's byte `at`, from the tag before it. */
static size_t source_offset(const struct source_map *map, const struct vkd3d_shader_code *plain,
        const struct origin *origin, size_t at)
{
    size_t tag = map->tag_offsets[origin->lines[at]];
    size_t offset = walk(plain->code, plain->size, origin->tag_at[at], at, map->source, map->size, tag, 0);

    return offset == NO_MATCH ? tag : offset;
}

/* Physical line to the line a #line directive gives it, and the name it gives. */
static unsigned int reported_line(const struct source_map *map, unsigned int line, const char **name, size_t *name_size)
{
    unsigned int i;

    for (i = map->directive_count; i > 0; --i)
    {
        const struct line_directive *directive = &map->directives[i - 1];

        if (directive->from <= line)
        {
            if (directive->name)
            {
                *name = directive->name;
                *name_size = directive->name_size;
            }
            return directive->base + (line - directive->from);
        }
    }
    return line;
}

struct located
{
    size_t prefix;          /* bytes of "NAME:LINE:COLUMN: " */
    unsigned int line, column;
    bool preprocessor;      /* E4xxx/W4xxx: the preprocessor's own, in the file's lines */
};

static bool parse_location(const char *message, size_t size, const char *name, struct located *located)
{
    size_t name_size = strlen(name), i = name_size + 1, digits;
    unsigned long values[2];
    int k;

    if (size <= i || memcmp(message, name, name_size) || message[name_size] != ':')
        return false;
    for (k = 0; k < 2; ++k)
    {
        values[k] = 0;
        for (digits = 0; i < size && message[i] >= '0' && message[i] <= '9' && digits < 9; ++i, ++digits)
            values[k] = values[k] * 10 + (unsigned long)(message[i] - '0');
        if (!digits || i >= size || message[i] != ':')
            return false;
        ++i;
    }
    if (i >= size || message[i] != ' ' || !values[0])
        return false;
    located->prefix = i + 1;
    located->line = (unsigned int)values[0];
    located->column = (unsigned int)values[1];
    i = located->prefix;
    located->preprocessor = size - i >= 6 && (message[i] == 'E' || message[i] == 'W') && message[i + 1] == '4'
            && message[i + 2] >= '0' && message[i + 2] <= '9' && message[i + 3] >= '0' && message[i + 3] <= '9'
            && message[i + 4] >= '0' && message[i + 4] <= '9' && message[i + 5] == ':';
    return true;
}

struct parser_map
{
    struct vkd3d_shader_code plain, tagged;
    struct origin origin;
    unsigned int *lines, *columns;
    bool ready;
};

static bool preprocess(const struct vkd3d_shader_compile_info *info, const char *text, size_t size,
        struct vkd3d_shader_code *out)
{
    struct vkd3d_shader_compile_info copy = *info;

    copy.source.code = text;
    copy.source.size = size;
    copy.log_level = VKD3D_SHADER_LOG_NONE;
    memset(out, 0, sizeof(*out));
    return vkd3d_shader_preprocess(&copy, out, NULL) >= 0;
}

static bool build_parser_map(const struct vkd3d_shader_compile_info *info, const struct source_map *map,
        struct parser_map *parser)
{
    if (!preprocess(info, map->source, map->size, &parser->plain)
            || !preprocess(info, map->tagged.data ? map->tagged.data : "", map->tagged.size, &parser->tagged))
        return false;
    if (!trace_origin(&parser->plain, &parser->tagged, &parser->origin))
        return false;
    if (!(parser->lines = malloc((parser->plain.size + 1) * sizeof(*parser->lines)))
            || !(parser->columns = malloc((parser->plain.size + 1) * sizeof(*parser->columns))))
        return false;
    return parser->ready = parser_positions(&parser->plain, parser->lines, parser->columns);
}

static void free_parser_map(struct parser_map *parser)
{
    vkd3d_shader_free_shader_code(&parser->plain);
    vkd3d_shader_free_shader_code(&parser->tagged);
    free(parser->origin.lines);
    free(parser->origin.tag_at);
    free(parser->lines);
    free(parser->columns);
}

/* The physical line and column of a parser location; false when unknown. */
static bool locate(const struct source_map *map, const struct parser_map *parser, unsigned int line,
        unsigned int column, unsigned int *source_line, unsigned int *source_column)
{
    size_t i, at = SIZE_MAX, offset;

    for (i = 0; i <= parser->plain.size; ++i)
    {
        if (parser->lines[i] == line && parser->columns[i] <= column)
        {
            at = i;
            if (parser->columns[i] == column)
                break;
        }
        else if (parser->lines[i] > line)
            break;
    }
    /* A tag the text itself holds may name any line. */
    if (at == SIZE_MAX || !parser->origin.lines[at] || parser->origin.lines[at] > map->line_count
            || map->tag_offsets[parser->origin.lines[at]] == SIZE_MAX)
        return false;
    offset = source_offset(map, &parser->plain, &parser->origin, at);
    if (offset > map->size)
        offset = map->size;
    *source_line = line_of(map, offset);
    *source_column = (unsigned int)(offset - map->line_starts[*source_line - 1]) + 1;
    return true;
}

void brivet_mend_message_lines(const struct vkd3d_shader_compile_info *info, char **messages)
{
    const char *name = info->source_name ? info->source_name : "<anonymous>";
    struct parser_map parser = {0};
    struct source_map map;
    struct text out = {0};
    const char *line, *end;
    bool tried = false, changed = false;

    if (!messages || !*messages || info->source_type != VKD3D_SHADER_SOURCE_HLSL)
        return;
    if (!map_source(&map, info->source.code, info->source.size) || map.includes)
    {
        free_map(&map);
        return;
    }

    for (line = *messages; *line; line = end)
    {
        struct located located;
        unsigned int source_line, column;
        const char *new_name = name;
        size_t new_name_size = strlen(name);
        char prefix[64];

        end = strchr(line, '\n');
        end = end ? end + 1 : line + strlen(line);
        if (!parse_location(line, (size_t)(end - line), name, &located))
        {
            text_append(&out, line, (size_t)(end - line));
            continue;
        }
        source_line = located.line;
        column = located.column;
        if (!located.preprocessor)
        {
            if (!tried)
            {
                tried = true;
                build_parser_map(info, &map, &parser);
            }
            if (!parser.ready || !locate(&map, &parser, located.line, located.column, &source_line, &column))
            {
                text_append(&out, line, (size_t)(end - line));
                continue;
            }
        }
        source_line = reported_line(&map, source_line, &new_name, &new_name_size);
        text_append(&out, new_name, new_name_size);
        snprintf(prefix, sizeof(prefix), ":%u:%u: ", source_line, column);
        text_append(&out, prefix, strlen(prefix));
        text_append(&out, line + located.prefix, (size_t)(end - line) - located.prefix);
        changed = true;
    }

    if (changed && !out.failed && out.data)
    {
        vkd3d_shader_free_messages(*messages);
        *messages = out.data;
        out.data = NULL;
    }
    free(out.data);
    free_parser_map(&parser);
    free_map(&map);
}
