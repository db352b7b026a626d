# The table that scripts/bench prints, as tab-separated rows (column(1) aligns them).
# Input: Google Benchmark's JSON of bench_resample, its times made nanoseconds. Arguments:
#   $startup  the start-up driver's lines: a program's name, then key=ms pairs (frame, …)
#   $settled  the settled-frame driver's lines, in the same form: viewer and minimal (settled=…),
#             and poll (interval=…, the resolution)
#   $places   bench_places' JSON (its medians, in ms)
#   $hv, $hd, $hm, $hbytes  the huge map: start-up to the window (s), libjpeg decoding it alone (s),
#             the viewer's peak memory (MB) and the file's size (bytes)
#   $lv8, $lv16  the levels reached zooming in step by step on the 8192² and the 16384² map (of 7)
#   $pm16     the 16384² map's peak memory at level 6 (MB)
#   $ex8, $em8  the 8192² map's export of level 6: its exit code and peak memory (MB)
#   $ex8jpg, $em8jpg  the same export as JPEG
#   $rm, $r6, $mm  the resident memory with the sample open (MB, offscreen): the viewer at rest 3 s
#             after its start and at level 6, the minimal Qt program 3 s after its start
#   $fs, $fw  the first step into level 6 of a newly started window, and the warm steps into it of
#             the same window (ms, medians of five processes)
#   $c4, $c8  Cancel during the 16384² map's load, half-way through the decode and with the decode
#             done: the median time from the click to the process's end (ms); $c4ok, $c8ok "ok" when
#             every run exited 0 and left nothing, else what went wrong
# Empty arguments (a probe that did not finish) show as "-".
# Every ratio divides two times of this one run.

# Two decimals; nanoseconds as milliseconds.
def r2: . * 100 | round / 100;
def ms: . / 1e6 | r2;
# A number argument, or null when the probe printed none.
def num: if . == "" then null else tonumber end;
def or_dash: if . == null then "-" else . end;

# Every benchmark's median (or single iteration) by name, in nanoseconds.
[.benchmarks[] | select(.run_type == "iteration" or .aggregate_name == "median")
 | {key: (.run_name // .name | sub("/real_time$"; "") | sub("/iterations:[0-9]+$"; "")),
    value: (if .time_unit == "ms" then .real_time * 1e6 elif .time_unit == "us" then .real_time * 1e3
            else .real_time end)}] | from_entries as $t
# The start-up driver's medians: {viewer: {frame: …, …}, minimal: {…}}.
| ($startup | split("\n") | map(select(length > 0) | split("\t") | select(.[0] == "viewer" or .[0] == "minimal"))
   | map({key: .[0], value: (.[1:] | map(split("=") | {key: .[0], value: (.[1] | tonumber)}) | from_entries)})
   | from_entries) as $s
| ($settled | split("\n") | map(select(length > 0) | split("\t") | select(.[0] == "viewer" or .[0] == "minimal" or .[0] == "poll"))
   | map({key: .[0], value: (.[1:] | map(split("=") | {key: .[0], value: (.[1] | tonumber)}) | from_entries)})
   | from_entries) as $w
| ($places[0].benchmarks | map(select(.aggregate_name == "median")
     | {key: (.run_name | sub("/real_time$"; "")), value: .real_time}) | from_entries) as $p
| ($p | to_entries | map(select(.key | startswith("step4/records:"))) | first // {key: "step4", value: null})
  as $samplestep4
| ($t["repaint/bare"]) as $bare
# One row per level and format: the kernel on the whole picture (against a memset and the best general
# library), and the whole step against the kernel on what the step computes, the viewport.
| (["format", "level", "kernel µs", "× memset", "whole step µs", "viewport kernel µs",
      "÷ (viewport kernel + bare repaint)", "best peer", "peer µs", "ours ÷ peer"] | @tsv),
    (("24bit", "8bit") as $f | range(0; 7) as $l | ($f + "/level" + ($l | tostring)) as $k
     | $t["kernel/fast/" + $k] as $kernel
     | ([$t["peer/pixman/" + $k], $t["peer/qimage/" + $k]] | map(select(. != null)) | min) as $peer
     | (if $peer == null then "-" elif $peer == $t["peer/pixman/" + $k] then "pixman" else "QImage" end) as $pname
     | $t["rect/fast/" + $k] as $rect
     | [$f, $l, ($kernel / 1e3 | r2), ($kernel / $t["memset/" + $k] | r2), ($t["step/" + $k] / 1e3 | r2),
        ($rect / 1e3 | r2), ($t["step/" + $k] / ($rect + $bare) | r2), $pname,
        (if $peer then $peer / 1e3 | r2 else "-" end),
        (if $peer then $kernel / $peer | r2 else "-" end)] | @tsv),
    "",
    # Then one row per comparison.
    (["what", "ms", "against", "ms", "ratio"] | @tsv),
    (["first step into level 6 of a new window (a process each)", ($fs | num | or_dash),
      "warm step, same processes", ($fw | num | or_dash),
      (if ($fs | num) and ($fw | num) then ($fs | num) / ($fw | num) | r2 else "-" end)] | @tsv),
    ([range(1; 7) | $t["step/24bit/level" + tostring]] | add) as $six
    | (["Go, level 0 to a tier-4 place", ($t["go/24bit/tier4"] | ms), "six whole steps", ($six | ms),
        ($t["go/24bit/tier4"] / $six | r2)] | @tsv),
    (["start-up to the first painted frame", ($s.viewer.frame | r2), "minimal Qt program",
      ($s.minimal.frame | r2), ($s.viewer.frame / $s.minimal.frame | r2)] | @tsv),
    (["start-up to the settled frame on screen (polled from outside every " + ($w.poll.interval | tostring)
      + " ms, interleaved runs)", ($w.viewer.settled | r2), "minimal Qt program", ($w.minimal.settled | r2),
      ($w.viewer.settled / $w.minimal.settled | r2)] | @tsv),
    (["bare repaint (minimal window, new 330 × 380 picture)", ($bare | ms), "-", "-", "-"] | @tsv),
    (["100,000 places, 20,000 tier-0 labels: to the window", ($p["startup_fifth/records:100000"] | r2),
      "six places", ($p["startup/records:6"] | r2),
      ($p["startup_fifth/records:100000"] / $p["startup/records:6"] | r2)] | @tsv),
    (["8192 × 8192 map (" + (($hbytes | tonumber) / 1048576 | r2 | tostring) + " MB): start-up to the window",
      (($hv | tonumber) * 1000 | r2), "libjpeg decoding it alone", (($hd | tonumber) * 1000 | r2),
      (($hv | tonumber) / ($hd | tonumber) | r2)] | @tsv),
    (["the same, peak memory (MB)", ($hm | tonumber), "its decoded picture (MB)", 192,
      (($hm | tonumber) / 192 | r2)] | @tsv),
    (["its level-4 picture (768 MB), all cores", ($t["huge/24bit/level4/threads:all"] | ms), "one core",
      ($t["huge/24bit/level4/threads:1"] | ms),
      ($t["huge/24bit/level4/threads:all"] / $t["huge/24bit/level4/threads:1"] | r2)] | @tsv),
    "",
    # The large maps past the start-up (decoded bitmaps: 8192² 192 MB, 16384² 768 MB, in MiB as the
    # peak memory is).
    (["what", "value", "against", "value", "ratio"] | @tsv),
    (["levels reachable, 8192 × 8192 map / 16384 × 16384 map (zoomed in step by step)",
      (($lv8 | num | or_dash | tostring) + " / " + ($lv16 | num | or_dash | tostring)), "all levels", 7, "-"] | @tsv),
    (range(1; 7) as $l | ("level" + ($l | tostring)) as $k
     | ["16384² map: whole step into level " + ($l | tostring) + " (bars at the middle), ms",
        ($t["midstep/huge/" + $k] | if . then ms else "-" end), "the same on the sample",
        ($t["midstep/sample/" + $k] | if . then ms else "-" end),
        (if $t["midstep/huge/" + $k] and $t["midstep/sample/" + $k]
         then $t["midstep/huge/" + $k] / $t["midstep/sample/" + $k] | r2 else "-" end)] | @tsv),
    (["16384² map: Go, level 0 to a tier-4 place, ms", ($t["go/huge/tier4"] | if . then ms else "-" end),
      "the same on the sample", ($t["go/24bit/tier4"] | ms),
      (if $t["go/huge/tier4"] then $t["go/huge/tier4"] / $t["go/24bit/tier4"] | r2 else "-" end)] | @tsv),
    (["16384² map: peak memory at level 6 (MB)", ($pm16 | num | or_dash), "its decoded bitmap (MB)", 768,
      ($pm16 | num | if . then . / 768 | r2 else "-" end)] | @tsv),
    (["8192² map: export of level 6, peak memory (MB)"
      + (if $ex8 == "0" then "" elif $ex8 == "" then " (the probe printed nothing)"
         else " (export failed: exit " + $ex8 + ")" end),
      ($em8 | num | or_dash), "its decoded bitmap (MB)", 192,
      ($em8 | num | if . then . / 192 | r2 else "-" end)] | @tsv),
    # Goal: a JPEG export holds the map and one band, as the BMP's does: peak memory at most 1.3
    # times the map's bitmap.
    (["8192² map: export of level 6 as JPEG, peak memory (MB), goal ≤ 1.3"
      + (if $ex8jpg == "0" then "" elif $ex8jpg == "" then " (the probe printed nothing)"
         else " (export failed: exit " + $ex8jpg + ")" end),
      ($em8jpg | num | or_dash), "its decoded bitmap (MB)", 192,
      ($em8jpg | num | if . then . / 192 | r2 else "-" end)] | @tsv),
    (["100,000 places, 20,000 tier 0: a step into level 4 (bars at the middle), ms",
      ($p["step4_fifth/records:100000"] | if . then r2 else "-" end),
      "the sample's " + ($samplestep4.key | sub("^step4/records:"; "")) + " places",
      ($samplestep4.value | if . then r2 else "-" end),
      (if $p["step4_fifth/records:100000"] and $samplestep4.value
       then $p["step4_fifth/records:100000"] / $samplestep4.value | r2 else "-" end)] | @tsv),
    # Cancel during a long load: against the goal, 0.2 s to exit, with exit 0 and nothing left.
    (["16384² map: Cancel half-way through the decode, time to exit (ms; exit 0, nothing left: "
      + ($c4ok | if . == "" then "-" else . end) + ")", ($c4 | num | or_dash), "goal (ms)", 200,
      ($c4 | num | if . then . / 200 | r2 else "-" end)] | @tsv),
    (["16384² map: Cancel with the decode done (temporary bitmap), time to exit (ms; exit 0, nothing left: "
      + ($c8ok | if . == "" then "-" else . end) + ")", ($c8 | num | or_dash), "goal (ms)", 200,
      ($c8 | num | if . then . / 200 | r2 else "-" end)] | @tsv),
    (["the sample open, at rest 3 s after the start: resident memory (MB)", ($rm | num | or_dash),
      "minimal Qt program (MB)", ($mm | num | or_dash),
      (if ($rm | num) and ($mm | num) then ($rm | num) / ($mm | num) | r2 else "-" end)] | @tsv),
    (["the same at level 6 (MB)", ($r6 | num | or_dash), "minimal Qt program (MB)", ($mm | num | or_dash),
      (if ($r6 | num) and ($mm | num) then ($r6 | num) / ($mm | num) | r2 else "-" end)] | @tsv)
