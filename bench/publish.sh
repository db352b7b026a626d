#!/usr/bin/env bash
# The publish's benchmarks, whole processes timed from outside in one run (scripts/bench runs this
# after its own; it also runs alone once build-bench holds skarnel and make_hostile_jpeg):
#   every level of the 8192² map published ÷ every level exported as PNG (seven processes);
#   tile pixels written a second, ours ÷ vips dzsave making 256-pixel PNG tiles of the same map at
#   the same zlib level (1, the export's);
#   the peak memory of a publish of the 16384² map ÷ its decoded bitmap;
#   the same world published again after one place is added to its 100,000 ÷ the first publish.
# Usage: bench/publish.sh <build-bench folder> [skip-huge]
set -euo pipefail
build="$1"
skip_huge="${2:-}"
program="$build/skarnel"
make_map="$build/bench/make_hostile_jpeg"
sample="$(cd "$(dirname "$0")/../sample" && pwd)"
root="$(mktemp -d /tmp/skarnel-bench-publish-XXXXXX)"
trap 'rm -rf "$root"' EXIT
export QT_QPA_PLATFORM=offscreen

now_ms() { echo $(($(date +%s%N) / 1000000)); }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }

mkdir "$root/big" "$root/huge" "$root/many"
"$make_map" map "${BENCH_SIDE:-8192}" "${BENCH_SIDE:-8192}" "$root/big/bigmap.jpg" >/dev/null
cp "$sample/mwmain.gdb" "$root/big/"

# --- publish against export ------------------------------------------------------------------------
begin=$(now_ms)
"$program" --publish "$root/site" "$root/big" >"$root/publish.out"
publish_ms=$(($(now_ms) - begin))
tile_pixels=$(sed -n 's/.*"width": \([0-9]*\), "height": \([0-9]*\)}.*/\1 \2/p' "$root/site/world.js" |
    awk '{ s += $1 * $2 } END { printf "%.0f", s }')
site_mb=$(du -sm "$root/site" | cut -f1)
rm -rf "$root/site"
begin=$(now_ms)
for level in 0 1 2 3 4 5 6; do
    "$program" --export "$level" "$root/level.png" "$root/big"
    rm -f "$root/level.png"
done
export_ms=$(($(now_ms) - begin))

# --- vips dzsave -----------------------------------------------------------------------------------
vips_ms="" vips_pixels=""
if command -v vips >/dev/null; then
    begin=$(now_ms)
    vips dzsave "$root/big/bigmap.jpg" "$root/dz" --tile-size 256 --overlap 0 --suffix '.png[compression=1]'
    vips_ms=$(($(now_ms) - begin))
    # Every tile's width × height, from its header.
    vips_pixels=$(find "$root/dz_files" -name '*.png' -exec sh -c 'for f; do od -An -tu1 -j16 -N8 "$f"; done' sh {} + |
        awk '{ w = $1 * 16777216 + $2 * 65536 + $3 * 256 + $4; h = $5 * 16777216 + $6 * 65536 + $7 * 256 + $8; s += w * h } END { printf "%.0f", s }')
    rm -rf "$root/dz_files" "$root/dz.dzi"
fi

# --- a second publish after one place added to 100,000 ---------------------------------------------
cp "$root/big/bigmap.jpg" "$root/many/"
awk 'BEGIN {
    srand(35);
    for (i = 0; i < 100000; ++i)
        printf "[location]\r\nname: Place %d\r\ntype: place\r\ninfo: -\r\ntier: %d\r\nmisc: -\r\nmore: -\r\npos:  %d,%d\r\n", i, i % 5,
               -125000 + int(rand() * 3700000), -130000 + int(rand() * 3700000)
}' >"$root/many/mwmain.gdb"
begin=$(now_ms)
"$program" --publish "$root/many-site" "$root/many" >/dev/null
first_ms=$(($(now_ms) - begin))
printf '[location]\r\nname: The added place\r\ntype: place\r\ninfo: -\r\ntier: 2\r\nmisc: -\r\nmore: -\r\npos:  1000000,1000000\r\n' >>"$root/many/mwmain.gdb"
begin=$(now_ms)
"$program" --publish "$root/many-site" "$root/many" >"$root/again.out"
again_ms=$(($(now_ms) - begin))
rm -rf "$root/many-site"

# --- the 16384² map's peak memory ------------------------------------------------------------------
huge_kb="" huge_s=""
if [ "$skip_huge" != skip-huge ]; then
    rm -f "$root/big/bigmap.jpg"
    "$make_map" map 16384 16384 "$root/huge/bigmap.jpg" >/dev/null
    cp "$sample/mwmain.gdb" "$root/huge/"
    /usr/bin/time -f '%M %e' -o "$root/huge.time" "$program" --publish "$root/huge-site" "$root/huge" >/dev/null
    read -r huge_kb huge_s <"$root/huge.time"
    rm -rf "$root/huge-site"
fi

echo "Publishing (--publish), whole processes from outside, one run:"
{
    printf 'what\tmeasured\tgoal\n'
    printf '8192²: publish of every level ÷ --export of every level as PNG (%s ms ÷ %s ms)\t%s\t≤ 1.0\n' \
        "$publish_ms" "$export_ms" "$(ratio "$publish_ms" "$export_ms")"
    printf '8192²: %s\t-\t-\n' "$(sed 's/^skarnel: //' "$root/publish.out")"
    if [ -n "$vips_ms" ]; then
        printf 'tile pixels a second: ours ÷ vips dzsave (%s Mpx in %s ms ÷ %s Mpx in %s ms)\t%s\t≥ 3.0\n' \
            "$((tile_pixels / 1000000))" "$publish_ms" "$((vips_pixels / 1000000))" "$vips_ms" \
            "$(awk -v a="$tile_pixels" -v at="$publish_ms" -v b="$vips_pixels" -v bt="$vips_ms" \
                'BEGIN { printf "%.2f", (a / at) / (b / bt) }')"
    fi
    if [ -n "$huge_kb" ]; then
        printf '16384²: publish peak memory ÷ bitmap (%s MB ÷ 768 MB, %s s)\t%s\t≤ 1.1\n' "$((huge_kb / 1024))" \
            "$huge_s" "$(awk -v k="$huge_kb" 'BEGIN { printf "%.2f", k / 1024 / 768 }')"
    fi
    printf '100,000 places on the 8192² map: again after one added ÷ first (%s ms ÷ %s ms)\t%s\t≤ 0.05\n' \
        "$again_ms" "$first_ms" "$(ratio "$again_ms" "$first_ms")"
    printf 'the second publish: %s\t-\t-\n' "$(sed 's/^skarnel: //' "$root/again.out")"
    printf 'the 8192² site: %s MB\t-\t-\n' "$site_mb"
} | column -t -s $'\t'
