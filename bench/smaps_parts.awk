# The parts of a process's resident size, from a copy of its /proc/<pid>/smaps: one line per part,
# "part<TAB>kB", the total last. Mappings are told apart by their file, or for anonymous ones by their
# shape: a thread's stack is a read-write mapping just above a one-page guard; a malloc arena of a
# thread is a read-write mapping whose reserved remainder lies just above it, the two 64 MiB in all.
# Lines "malloc <name> <kB>" (bench/memory_probe appends them) are passed on as parts.
#   awk -f smaps_parts.awk SMAPS_COPY
function part_of_file(path) {
    if (path == program) return "the program's code"
    if (path ~ /libQt6/) return "Qt's libraries"
    if (path ~ /(libGL|libEGL|libgbm|libdrm|libglapi|libLLVM|libgallium|\/dri\/|libvulkan|libxcb-glx|libxshmfence|libsensors|libelf|libz3|libedit)/)
        return "GL and its drivers"
    if (path ~ /(fontconfig|freetype|harfbuzz|libpng|libbrotli|libgraphite|\.ttf$|\.otf$|\.pfb$|\.pcf|\/fonts\/)/)
        return "fonts and their libraries"
    if (path ~ /libicu/) return "ICU"
    if (path ~ /(libc\.so|libc-|libstdc\+\+|libm\.so|libgcc_s|ld-linux)/) return "C and C++ runtime"
    if (path ~ /(libX|libxcb|libxkb|libSM|libICE)/) return "X and keyboard libraries"
    if (path ~ /(\/dev\/shm|^\/SYSV|^\/memfd:)/) return "shared memory (Qt's backing store)"
    if (path ~ /\.so/) return "other libraries"
    if (path == "[heap]") return "malloc: main arena"
    if (path == "[stack]") return "main thread's stack"
    if (path ~ /^\[/) return "kernel's pages ([vdso], …)"
    return "other files (locale, caches)"
}

/^[0-9a-f]+-[0-9a-f]+ / {
    ++n
    perms[n] = $2
    path[n] = ""
    for (i = 6; i <= NF; ++i)
        path[n] = path[n] (i > 6 ? " " : "") $i
    if (program == "" && path[n] != "") program = path[n]
    next
}
/^Size:/ { size[n] = $2; next }
/^Rss:/ { rss[n] = $2; next }
/^malloc / { extra[++extras] = "(malloc " $2 ")\t" $3 }

END {
    for (i = 1; i <= n; ++i) {
        if (rss[i] == 0) continue
        if (path[i] != "") {
            p = part_of_file(path[i])
        } else if (perms[i] ~ /^rw/ && i > 1 && path[i - 1] == "" && perms[i - 1] ~ /^---/ && size[i - 1] == 4) {
            p = "thread stacks"
        } else if (perms[i] ~ /^rw/ && i < n && path[i + 1] == "" && perms[i + 1] ~ /^---/ && size[i] + size[i + 1] == 65536) {
            p = "malloc: threads' arenas"
        } else {
            p = "anonymous (large allocations, images)"
        }
        kb[p] += rss[i]
        total += rss[i]
    }
    for (p in kb)
        printf "%s\t%d\n", p, kb[p]
    for (i = 1; i <= extras; ++i)
        print extra[i]
    printf "total\t%d\n", total
}
