/* A QEMU TCG plugin (API version 1, as qemu-user 7.2 loads it) that counts
 * what a program costs the handheld: every guest instruction executed, and
 * every data access run through a model of the handheld's data cache.
 *
 *   qemu-arm -plugin libfxcost_plugin.so[,cache=SIZE:WAYS:LINE] -d plugin -D OUT prog args
 *
 * The model (default 16384:64:32, the ARM920T's D-cache: 8 sets of 64 ways
 * of 32-byte lines) looks lines up by virtual address, as the ARM920T's
 * virtually addressed cache does, replaces the least recently used line of a
 * set and allocates on reads and writes alike (the model cachegrind uses).
 * An access that spans two lines touches both. At exit it writes one line:
 *   insns N reads N writes N read_misses N write_misses N
 *
 * Debian's qemu-user ships no qemu-plugin.h: the few declarations used here
 * are written out below as QEMU's plugin API version 1 defines them. */
#include <inttypes.h>
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* ---- QEMU plugin API, version 1 ---- */
typedef uint64_t qemu_plugin_id_t;
typedef uint32_t qemu_plugin_meminfo_t;
typedef struct qemu_info_t qemu_info_t; /* only passed through */
struct qemu_plugin_tb;
struct qemu_plugin_insn;

enum qemu_plugin_cb_flags { QEMU_PLUGIN_CB_NO_REGS, QEMU_PLUGIN_CB_R_REGS, QEMU_PLUGIN_CB_RW_REGS };
enum qemu_plugin_mem_rw { QEMU_PLUGIN_MEM_R = 1, QEMU_PLUGIN_MEM_W, QEMU_PLUGIN_MEM_RW };
enum qemu_plugin_op { QEMU_PLUGIN_INLINE_ADD_U64 };

typedef void (*qemu_plugin_vcpu_tb_trans_cb_t)(qemu_plugin_id_t id, struct qemu_plugin_tb* tb);
typedef void (*qemu_plugin_vcpu_mem_cb_t)(unsigned int vcpu_index, qemu_plugin_meminfo_t info, uint64_t vaddr,
                                          void* userdata);
typedef void (*qemu_plugin_udata_cb_t)(qemu_plugin_id_t id, void* userdata);

void qemu_plugin_register_vcpu_tb_trans_cb(qemu_plugin_id_t id, qemu_plugin_vcpu_tb_trans_cb_t cb);
size_t qemu_plugin_tb_n_insns(const struct qemu_plugin_tb* tb);
struct qemu_plugin_insn* qemu_plugin_tb_get_insn(const struct qemu_plugin_tb* tb, size_t idx);
void qemu_plugin_register_vcpu_insn_exec_inline(struct qemu_plugin_insn* insn, enum qemu_plugin_op op, void* ptr,
                                                uint64_t imm);
void qemu_plugin_register_vcpu_mem_cb(struct qemu_plugin_insn* insn, qemu_plugin_vcpu_mem_cb_t cb,
                                      enum qemu_plugin_cb_flags flags, enum qemu_plugin_mem_rw rw, void* userdata);
unsigned int qemu_plugin_mem_size_shift(qemu_plugin_meminfo_t info);
bool qemu_plugin_mem_is_store(qemu_plugin_meminfo_t info);
void qemu_plugin_register_atexit_cb(qemu_plugin_id_t id, qemu_plugin_udata_cb_t cb, void* userdata);
void qemu_plugin_outs(const char* string);

#define FX_EXPORT __attribute__((visibility("default")))
FX_EXPORT int qemu_plugin_version = 1;
FX_EXPORT int qemu_plugin_install(qemu_plugin_id_t id, const qemu_info_t* info, int argc, char** argv);

/* ---- the cache model ---- */
static unsigned line_shift;   /* log2 of the line size */
static unsigned sets;         /* a power of two */
static unsigned ways;
static uint64_t* tags;        /* sets x ways line numbers; UINT64_MAX: empty */
static uint64_t* last_use;    /* sets x ways access stamps, for LRU */
static uint64_t stamp;

static uint64_t insns;        /* added to by the translated code itself */
static uint64_t accesses[2];  /* [0] reads, [1] writes */
static uint64_t misses[2];

/* Looks one line up; a miss replaces the set's least recently used way. */
static bool touch(uint64_t line)
{
    const unsigned set = (unsigned)line & (sets - 1);
    uint64_t* set_tags = tags + (size_t)set * ways;
    uint64_t* set_use = last_use + (size_t)set * ways;
    unsigned oldest = 0;
    ++stamp;
    for (unsigned w = 0; w < ways; ++w) {
        if (set_tags[w] == line) {
            set_use[w] = stamp;
            return true;
        }
        if (set_use[w] < set_use[oldest])
            oldest = w;
    }
    set_tags[oldest] = line;
    set_use[oldest] = stamp;
    return false;
}

static void on_access(unsigned int vcpu, qemu_plugin_meminfo_t info, uint64_t vaddr, void* userdata)
{
    (void)vcpu;
    (void)userdata;
    const int store = qemu_plugin_mem_is_store(info) ? 1 : 0;
    const uint64_t size = UINT64_C(1) << qemu_plugin_mem_size_shift(info);
    const uint64_t first = vaddr >> line_shift;
    const uint64_t last = (vaddr + size - 1) >> line_shift;
    ++accesses[store];
    bool hit = true;
    for (uint64_t line = first; line <= last; ++line)
        hit = touch(line) && hit;
    if (!hit)
        ++misses[store];
}

static void on_translate(qemu_plugin_id_t id, struct qemu_plugin_tb* tb)
{
    (void)id;
    const size_t n = qemu_plugin_tb_n_insns(tb);
    for (size_t i = 0; i < n; ++i) {
        struct qemu_plugin_insn* insn = qemu_plugin_tb_get_insn(tb, i);
        qemu_plugin_register_vcpu_insn_exec_inline(insn, QEMU_PLUGIN_INLINE_ADD_U64, &insns, 1);
        qemu_plugin_register_vcpu_mem_cb(insn, on_access, QEMU_PLUGIN_CB_NO_REGS, QEMU_PLUGIN_MEM_RW, NULL);
    }
}

static void on_exit_(qemu_plugin_id_t id, void* userdata)
{
    (void)id;
    (void)userdata;
    char text[256];
    snprintf(text, sizeof text,
             "insns %" PRIu64 " reads %" PRIu64 " writes %" PRIu64 " read_misses %" PRIu64 " write_misses %" PRIu64
             "\n",
             insns, accesses[0], accesses[1], misses[0], misses[1]);
    qemu_plugin_outs(text);
}

static bool power_of_two(unsigned long v)
{
    return v != 0 && (v & (v - 1)) == 0;
}

FX_EXPORT int qemu_plugin_install(qemu_plugin_id_t id, const qemu_info_t* info, int argc, char** argv)
{
    (void)info;
    unsigned long size = 16384, way_count = 64, line = 32;
    for (int i = 0; i < argc; ++i) {
        if (strncmp(argv[i], "cache=", 6) != 0
            || sscanf(argv[i] + 6, "%lu:%lu:%lu", &size, &way_count, &line) != 3) {
            fprintf(stderr, "fxcost: unknown argument '%s' (cache=SIZE:WAYS:LINE)\n", argv[i]);
            return -1;
        }
    }
    if (!power_of_two(line) || way_count == 0 || size % (way_count * line) != 0
        || !power_of_two(size / (way_count * line))) {
        fprintf(stderr, "fxcost: cache=%lu:%lu:%lu is not SIZE = 2^k x WAYS x LINE with LINE = 2^m\n", size,
                way_count, line);
        return -1;
    }
    line_shift = 0;
    while ((1ul << line_shift) < line)
        ++line_shift;
    ways = (unsigned)way_count;
    sets = (unsigned)(size / (way_count * line));
    tags = malloc(sizeof *tags * sets * ways);
    last_use = calloc(sets * ways, sizeof *last_use);
    if (tags == NULL || last_use == NULL)
        return -1;
    memset(tags, 0xFF, sizeof *tags * sets * ways);
    qemu_plugin_register_vcpu_tb_trans_cb(id, on_translate);
    qemu_plugin_register_atexit_cb(id, on_exit_, NULL);
    return 0;
}
