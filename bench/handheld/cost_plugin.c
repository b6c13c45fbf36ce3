/* A QEMU TCG plugin (API version 1, as qemu-user 7.2 loads it) that counts
 * what a program costs a handheld: every guest instruction executed, every
 * data access run through a model of the device's data cache, its write
 * buffer and its memory bus, and the cycles these add up to.
 *
 *   qemu-arm -plugin fxcost_plugin.so[,ARG...] -d plugin -D OUT prog args
 *
 * Arguments (defaults: the GP2X F100/F200's ARM920T at 200 MHz):
 *   cache=SIZE:WAYS:LINE     data cache geometry in bytes (16384:64:32)
 *   allocate=read|write      lines filled on read misses only (read), or on
 *                            write misses too (write); default read
 *   costs=FILL:WRITE:CASTOUT core cycles the memory bus takes for a line
 *                            fill, a single write and the write-back of a
 *                            dirty line (30:8:22)
 *   buffer=N                 the write buffer's entries (4)
 *   frame_buffer=buffered|unbuffered
 *                            whether the frame buffer's stores go through
 *                            the write buffer (buffered, the default) or
 *                            each waits until the bus has written it
 *   memory=off               no memory model: instructions only (faster)
 *   owner=PREFIX             (repeatable) count by object: see below
 *   api=PREFIX               the one library counted by entry point
 *
 * By object (any owner= given; qemu-user only): every instruction is
 * counted by the object it lies in (the file mapped there, by its name;
 * "[anon]" for none) and by the owner it runs for. An object whose file
 * name starts with an owner= PREFIX owns what it runs and whatever it calls
 * in other objects (libc, the dynamic linker); the api= library owns what it
 * runs and calls too, counted apart for each entry point at which an owner
 * called into it (its offset from the library's start: a symbol's value; a
 * return into it from a callback counts as an entry at the return address).
 * Objects are found by the host address of their code in the host's
 * /proc/self/maps, where qemu-user maps the guest's files. At exit one line
 * for each pair:
 *   part OBJECT OWNER ENTRY N      (ENTRY: hexadecimal offset, or - for an owner)
 *
 * The cache: lines looked up by virtual address (the ARM9's caches are
 * virtually addressed), the least recently used way of a set replaced,
 * write-back (a store that hits dirties its line; a dirty line that is
 * replaced is written back).
 *
 * The time: one cycle per instruction executed (a conditional one whose
 * condition fails included), plus the cycles the core waits for memory.
 * A read that misses waits until the bus has finished every write before it
 * and then for the line fill. A store that misses (without write allocation)
 * and every store to the frame buffer is a single bus write: it goes into
 * the write buffer, which the bus empties one entry per WRITE cycles; the
 * core waits only when all its entries are taken (with
 * frame_buffer=unbuffered, a store to the frame buffer waits for its own
 * write). Written-back lines take the bus for CASTOUT cycles without
 * stopping the core.
 *
 * The frame buffer is uncached: its reads are bus reads (counted and timed
 * as line fills), its stores bus writes, and neither touches the cache. A
 * program under test (or a debugger attached to it) names it with the
 * system call write(FX_FD_FRAME_BUFFER, address, bytes), and asks for the
 * counts so far with write(FX_FD_MARK, 0, 0): both file descriptors are
 * invalid, so the calls change nothing but the model. Each mark, and the
 * program's exit, writes one line:
 *   mark|exit insns N reads N writes N fills N uncached_reads N
 *     bus_writes N frame_buffer_writes N castouts N cycles N
 * (fills: line fills; bus_writes: every single write on the bus, the frame
 * buffer's among them).
 *
 * Debian's qemu-user ships no qemu-plugin.h: the few declarations used here
 * are written out below as QEMU's plugin API version 1 defines them. */
#include <inttypes.h>
#include <pthread.h>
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
typedef void (*qemu_plugin_vcpu_syscall_cb_t)(qemu_plugin_id_t id, unsigned int vcpu_index, int64_t num,
                                              uint64_t a1, uint64_t a2, uint64_t a3, uint64_t a4, uint64_t a5,
                                              uint64_t a6, uint64_t a7, uint64_t a8);
typedef void (*qemu_plugin_udata_cb_t)(qemu_plugin_id_t id, void* userdata);
typedef void (*qemu_plugin_vcpu_udata_cb_t)(unsigned int vcpu_index, void* userdata);

void qemu_plugin_register_vcpu_tb_trans_cb(qemu_plugin_id_t id, qemu_plugin_vcpu_tb_trans_cb_t cb);
size_t qemu_plugin_tb_n_insns(const struct qemu_plugin_tb* tb);
struct qemu_plugin_insn* qemu_plugin_tb_get_insn(const struct qemu_plugin_tb* tb, size_t idx);
void qemu_plugin_register_vcpu_insn_exec_inline(struct qemu_plugin_insn* insn, enum qemu_plugin_op op, void* ptr,
                                                uint64_t imm);
void qemu_plugin_register_vcpu_mem_cb(struct qemu_plugin_insn* insn, qemu_plugin_vcpu_mem_cb_t cb,
                                      enum qemu_plugin_cb_flags flags, enum qemu_plugin_mem_rw rw, void* userdata);
void qemu_plugin_register_vcpu_syscall_cb(qemu_plugin_id_t id, qemu_plugin_vcpu_syscall_cb_t cb);
unsigned int qemu_plugin_mem_size_shift(qemu_plugin_meminfo_t info);
bool qemu_plugin_mem_is_store(qemu_plugin_meminfo_t info);
void qemu_plugin_register_atexit_cb(qemu_plugin_id_t id, qemu_plugin_udata_cb_t cb, void* userdata);
void qemu_plugin_outs(const char* string);
void qemu_plugin_register_vcpu_tb_exec_cb(struct qemu_plugin_tb* tb, qemu_plugin_vcpu_udata_cb_t cb,
                                          enum qemu_plugin_cb_flags flags, void* userdata);
void* qemu_plugin_insn_haddr(const struct qemu_plugin_insn* insn);

#define FX_EXPORT __attribute__((visibility("default")))
FX_EXPORT int qemu_plugin_version = 1;
FX_EXPORT int qemu_plugin_install(qemu_plugin_id_t id, const qemu_info_t* info, int argc, char** argv);

/* The requests a program makes through write(fd, ...) with these fds. */
enum { FX_SYS_WRITE = 4, FX_FD_FRAME_BUFFER = -7001, FX_FD_MARK = -7002 };

/* ---- the device ---- */
static unsigned line_shift;    /* log2 of the line size */
static unsigned sets;          /* a power of two */
static unsigned ways;
static bool write_allocate;
static uint64_t fill_cycles = 30, write_cycles = 8, castout_cycles = 22;
enum { kMaxBuffer = 64 };
static unsigned buffer_entries = 4;
static bool frame_buffer_buffered = true;

static uint64_t* tags;         /* sets x ways line numbers; UINT64_MAX: empty */
static uint64_t* last_use;     /* sets x ways access stamps, for LRU */
static bool* dirty;            /* sets x ways */
static uint64_t stamp;

static uint64_t frame_buffer_start, frame_buffer_end; /* [start, end); empty at first */

/* ---- the counts ---- */
static uint64_t insns;         /* added to by the translated code itself */
static uint64_t accesses[2];   /* [0] reads, [1] writes */
static uint64_t fills, uncached_reads, bus_writes, frame_buffer_writes, castouts;
static uint64_t waited;        /* cycles the core waited for memory */

/* ---- the bus and the write buffer, in cycles since the start ---- */
static uint64_t bus_free;                 /* when the bus has done all it was given */
static uint64_t pending[kMaxBuffer];      /* when each buffered write is done, oldest first */
static unsigned pending_head, pending_count;

static uint64_t now(void)
{
    return insns + waited;
}

static void wait_until(uint64_t time)
{
    const uint64_t t = now();
    if (time > t)
        waited += time - t;
}

/* A single write through the write buffer. */
static void bus_write(void)
{
    ++bus_writes;
    while (pending_count > 0 && pending[pending_head] <= now()) {
        pending_head = (pending_head + 1) % buffer_entries;
        --pending_count;
    }
    if (pending_count == buffer_entries) {
        wait_until(pending[pending_head]);
        pending_head = (pending_head + 1) % buffer_entries;
        --pending_count;
    }
    const uint64_t t = now();
    bus_free = (bus_free > t ? bus_free : t) + write_cycles;
    pending[(pending_head + pending_count) % buffer_entries] = bus_free;
    ++pending_count;
}

/* A write that the core waits for: the buffered writes go first. */
static void unbuffered_write(void)
{
    ++bus_writes;
    wait_until(bus_free);
    waited += write_cycles;
    bus_free = now();
    pending_count = 0;
}

/* A read from memory: the buffered writes go first, then the read itself. */
static void bus_read(void)
{
    wait_until(bus_free);
    waited += fill_cycles;
    bus_free = now();
    pending_count = 0;
}

/* Looks one line up. A hit on a store dirties it. A miss on a read, or on a
 * store with write allocation, fills the set's least recently used way
 * (writing it back first when dirty); a store without it goes to the bus. */
static void touch(uint64_t line, bool store)
{
    const unsigned set = (unsigned)line & (sets - 1);
    const size_t base = (size_t)set * ways;
    unsigned oldest = 0;
    ++stamp;
    for (unsigned w = 0; w < ways; ++w) {
        if (tags[base + w] == line) {
            last_use[base + w] = stamp;
            dirty[base + w] = dirty[base + w] || store;
            return;
        }
        if (last_use[base + w] < last_use[base + oldest])
            oldest = w;
    }
    if (store && !write_allocate) {
        bus_write();
        return;
    }
    ++fills;
    bus_read();
    if (dirty[base + oldest]) {
        ++castouts;
        bus_free += castout_cycles;
    }
    tags[base + oldest] = line;
    last_use[base + oldest] = stamp;
    dirty[base + oldest] = store;
}

static void on_access(unsigned int vcpu, qemu_plugin_meminfo_t info, uint64_t vaddr, void* userdata)
{
    (void)vcpu;
    (void)userdata;
    const bool store = qemu_plugin_mem_is_store(info);
    const uint64_t size = UINT64_C(1) << qemu_plugin_mem_size_shift(info);
    ++accesses[store ? 1 : 0];
    if (vaddr < frame_buffer_end && vaddr + size > frame_buffer_start) {
        if (store) {
            ++frame_buffer_writes;
            if (frame_buffer_buffered)
                bus_write();
            else
                unbuffered_write();
        } else {
            ++uncached_reads;
            bus_read();
        }
        return;
    }
    const uint64_t first = vaddr >> line_shift;
    const uint64_t last = (vaddr + size - 1) >> line_shift;
    for (uint64_t line = first; line <= last; ++line)
        touch(line, store);
}

/* ---- counting by object (owner=, api=) ---- */
enum { kMaxPrefixes = 16, kMaxObjects = 256, kMaxVcpus = 256, kPartSlots = 1 << 14 };
static const char* owner_prefixes[kMaxPrefixes];
static unsigned owner_prefix_count;
static const char* api_prefix;
static bool memory_model = true;

enum { kHelper, kOwner, kApi };
static char* object_names[kMaxObjects];
static int object_kinds[kMaxObjects];
static unsigned object_count;

struct mapping { uintptr_t start, end, base; unsigned object; };
static struct mapping* mappings;
static size_t mapping_count;

struct tb_info { unsigned object; unsigned insns; uint64_t offset; };

/* key: object, owner object, entry offset + 1 (0: none); 0 marks a free slot */
struct part { uint64_t object, owner, entry, count; };
static struct part parts[kPartSlots];
static pthread_mutex_t parts_lock = PTHREAD_MUTEX_INITIALIZER;
static struct { unsigned object; uint64_t entry; } running_for[kMaxVcpus];

static bool parts_wanted(void)
{
    return owner_prefix_count > 0;
}

static unsigned object_named(const char* path)
{
    const char* slash = strrchr(path, '/');
    const char* name = slash != NULL ? slash + 1 : path;
    for (unsigned i = 0; i < object_count; ++i)
        if (strcmp(object_names[i], name) == 0)
            return i;
    if (object_count == kMaxObjects)
        return 0;
    object_names[object_count] = strdup(name);
    int kind = kHelper;
    for (unsigned i = 0; i < owner_prefix_count; ++i)
        if (strncmp(name, owner_prefixes[i], strlen(owner_prefixes[i])) == 0)
            kind = kOwner;
    if (api_prefix != NULL && strncmp(name, api_prefix, strlen(api_prefix)) == 0)
        kind = kApi;
    object_kinds[object_count] = kind;
    return object_count++;
}

/* Reads the host's mappings anew: the guest maps libraries as it goes. */
static void read_mappings(void)
{
    FILE* maps = fopen("/proc/self/maps", "r");
    if (maps == NULL)
        return;
    mapping_count = 0;
    size_t capacity = 0;
    char line[4352];
    while (fgets(line, sizeof line, maps) != NULL) {
        unsigned long start, end, offset;
        int path_at = 0;
        if (sscanf(line, "%lx-%lx %*s %lx %*s %*s %n", &start, &end, &offset, &path_at) < 3 || path_at == 0
            || line[path_at] != '/')
            continue;
        line[strcspn(line, "\n")] = '\0';
        if (mapping_count == capacity) {
            capacity = capacity ? 2 * capacity : 256;
            mappings = realloc(mappings, capacity * sizeof *mappings);
            if (mappings == NULL)
                exit(1);
        }
        struct mapping* m = &mappings[mapping_count++];
        m->start = start;
        m->end = end;
        m->base = start - offset;
        m->object = object_named(line + path_at);
    }
    fclose(maps);
}

static const struct mapping* mapping_of(uintptr_t address)
{
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t i = 0; i < mapping_count; ++i)
            if (address >= mappings[i].start && address < mappings[i].end)
                return &mappings[i];
        if (pass == 0)
            read_mappings();
    }
    return NULL;
}

static void count_part(uint64_t object, uint64_t owner, uint64_t entry, uint64_t n)
{
    const uint64_t hash = (object * 0x9E3779B97F4A7C15u) ^ (owner * 0xC2B2AE3D27D4EB4Fu) ^ (entry * 0x165667B19E3779F9u);
    pthread_mutex_lock(&parts_lock);
    for (size_t i = 0, slot = hash & (kPartSlots - 1); i < kPartSlots; ++i, slot = (slot + 1) & (kPartSlots - 1)) {
        struct part* p = &parts[slot];
        if (p->count == 0) {
            p->object = object, p->owner = owner, p->entry = entry;
        } else if (p->object != object || p->owner != owner || p->entry != entry) {
            continue;
        }
        p->count += n;
        break;
    }
    pthread_mutex_unlock(&parts_lock);
}

static void on_tb_exec(unsigned int vcpu, void* userdata)
{
    const struct tb_info* tb = userdata;
    vcpu %= kMaxVcpus;
    const int kind = object_kinds[tb->object];
    if (kind == kOwner) {
        running_for[vcpu].object = tb->object;
        running_for[vcpu].entry = 0;
    } else if (kind == kApi && object_kinds[running_for[vcpu].object] != kApi) {
        running_for[vcpu].object = tb->object;
        running_for[vcpu].entry = tb->offset + 1;
    }
    count_part(tb->object, running_for[vcpu].object, running_for[vcpu].entry, tb->insns);
}

static void report_parts(void)
{
    char text[1024];
    for (size_t i = 0; i < kPartSlots; ++i) {
        const struct part* p = &parts[i];
        if (p->count == 0)
            continue;
        char entry[24] = "-";
        if (p->entry != 0)
            snprintf(entry, sizeof entry, "%" PRIx64, p->entry - 1);
        snprintf(text, sizeof text, "part %s %s %s %" PRIu64 "\n", object_names[p->object],
                 object_names[p->owner], entry, p->count);
        qemu_plugin_outs(text);
    }
}

static void count_by_object(struct qemu_plugin_tb* tb, size_t n)
{
    const uintptr_t address = (uintptr_t)qemu_plugin_insn_haddr(qemu_plugin_tb_get_insn(tb, 0));
    const struct mapping* m = mapping_of(address);
    struct tb_info* info = malloc(sizeof *info);
    if (info == NULL)
        exit(1);
    info->object = m != NULL ? m->object : 0;
    info->insns = (unsigned)n;
    info->offset = m != NULL ? address - m->base : 0;
    qemu_plugin_register_vcpu_tb_exec_cb(tb, on_tb_exec, QEMU_PLUGIN_CB_NO_REGS, info);
}

static void on_translate(qemu_plugin_id_t id, struct qemu_plugin_tb* tb)
{
    (void)id;
    const size_t n = qemu_plugin_tb_n_insns(tb);
    if (parts_wanted() && n > 0)
        count_by_object(tb, n);
    for (size_t i = 0; i < n; ++i) {
        struct qemu_plugin_insn* insn = qemu_plugin_tb_get_insn(tb, i);
        qemu_plugin_register_vcpu_insn_exec_inline(insn, QEMU_PLUGIN_INLINE_ADD_U64, &insns, 1);
        if (memory_model)
            qemu_plugin_register_vcpu_mem_cb(insn, on_access, QEMU_PLUGIN_CB_NO_REGS, QEMU_PLUGIN_MEM_RW, NULL);
    }
}

static void report(const char* what)
{
    char text[512];
    snprintf(text, sizeof text,
             "%s insns %" PRIu64 " reads %" PRIu64 " writes %" PRIu64 " fills %" PRIu64 " uncached_reads %" PRIu64
             " bus_writes %" PRIu64 " frame_buffer_writes %" PRIu64 " castouts %" PRIu64 " cycles %" PRIu64 "\n",
             what, insns, accesses[0], accesses[1], fills, uncached_reads, bus_writes, frame_buffer_writes,
             castouts, now());
    qemu_plugin_outs(text);
}

static void on_syscall(qemu_plugin_id_t id, unsigned int vcpu, int64_t num, uint64_t a1, uint64_t a2, uint64_t a3,
                       uint64_t a4, uint64_t a5, uint64_t a6, uint64_t a7, uint64_t a8)
{
    (void)id, (void)vcpu, (void)a4, (void)a5, (void)a6, (void)a7, (void)a8;
    if (num != FX_SYS_WRITE)
        return;
    if ((int32_t)a1 == FX_FD_FRAME_BUFFER) {
        frame_buffer_start = (uint32_t)a2;
        frame_buffer_end = frame_buffer_start + (uint32_t)a3;
    } else if ((int32_t)a1 == FX_FD_MARK) {
        report("mark");
    }
}

static void on_exit_(qemu_plugin_id_t id, void* userdata)
{
    (void)id;
    (void)userdata;
    report("exit");
    if (parts_wanted())
        report_parts();
}

static bool power_of_two(unsigned long v)
{
    return v != 0 && (v & (v - 1)) == 0;
}

FX_EXPORT int qemu_plugin_install(qemu_plugin_id_t id, const qemu_info_t* info, int argc, char** argv)
{
    (void)info;
    unsigned long size = 16384, way_count = 64, line = 32, entries = buffer_entries;
    char allocate[8] = "read", frame_buffer[12] = "buffered";
    for (int i = 0; i < argc; ++i) {
        const char* a = argv[i];
        bool ok;
        if (strncmp(a, "cache=", 6) == 0)
            ok = sscanf(a + 6, "%lu:%lu:%lu", &size, &way_count, &line) == 3;
        else if (strncmp(a, "allocate=", 9) == 0)
            ok = sscanf(a + 9, "%7s", allocate) == 1 && (strcmp(allocate, "read") == 0 || strcmp(allocate, "write") == 0);
        else if (strncmp(a, "costs=", 6) == 0)
            ok = sscanf(a + 6, "%" SCNu64 ":%" SCNu64 ":%" SCNu64, &fill_cycles, &write_cycles, &castout_cycles) == 3;
        else if (strncmp(a, "frame_buffer=", 13) == 0)
            ok = sscanf(a + 13, "%11s", frame_buffer) == 1
                 && (strcmp(frame_buffer, "buffered") == 0 || strcmp(frame_buffer, "unbuffered") == 0);
        else if (strncmp(a, "buffer=", 7) == 0)
            ok = sscanf(a + 7, "%lu", &entries) == 1 && entries >= 1 && entries <= kMaxBuffer;
        else if (strcmp(a, "memory=off") == 0) {
            ok = true;
            memory_model = false;
        } else if (strncmp(a, "owner=", 6) == 0) {
            ok = owner_prefix_count < kMaxPrefixes && a[6] != '\0';
            if (ok)
                owner_prefixes[owner_prefix_count++] = a + 6;
        } else if (strncmp(a, "api=", 4) == 0) {
            ok = a[4] != '\0';
            api_prefix = a + 4;
        } else {
            ok = false;
        }
        if (!ok) {
            fprintf(stderr,
                    "fxcost: unknown argument '%s' (cache=SIZE:WAYS:LINE, allocate=read|write, "
                    "costs=FILL:WRITE:CASTOUT, buffer=N with N from 1 to %d, frame_buffer=buffered|unbuffered, "
                    "memory=off, owner=PREFIX (up to %d), api=PREFIX)\n",
                    a, kMaxBuffer, kMaxPrefixes);
            return -1;
        }
    }
    if (!power_of_two(line) || way_count == 0 || size % (way_count * line) != 0
        || !power_of_two(size / (way_count * line))) {
        fprintf(stderr, "fxcost: cache=%lu:%lu:%lu is not SIZE = 2^k x WAYS x LINE with LINE = 2^m\n", size,
                way_count, line);
        return -1;
    }
    write_allocate = strcmp(allocate, "write") == 0;
    frame_buffer_buffered = strcmp(frame_buffer, "buffered") == 0;
    buffer_entries = (unsigned)entries;
    line_shift = 0;
    while ((1ul << line_shift) < line)
        ++line_shift;
    ways = (unsigned)way_count;
    sets = (unsigned)(size / (way_count * line));
    tags = malloc(sizeof *tags * sets * ways);
    last_use = calloc(sets * ways, sizeof *last_use);
    dirty = calloc(sets * ways, sizeof *dirty);
    if (tags == NULL || last_use == NULL || dirty == NULL)
        return -1;
    memset(tags, 0xFF, sizeof *tags * sets * ways);
    object_named("[anon]"); /* object 0: code in no file's mapping, and the owner before any */
    qemu_plugin_register_vcpu_tb_trans_cb(id, on_translate);
    qemu_plugin_register_vcpu_syscall_cb(id, on_syscall);
    qemu_plugin_register_atexit_cb(id, on_exit_, NULL);
    return 0;
}
