#!/usr/bin/env bash
# Times the steps of whole nandjob jobs on four sockets, on each engine, against what the real
# device needs for the same work, for one or more image sizes (the full device is 1,024 blocks
# of 64 pages of 2,112 bytes; a quarter of it beside it shows that the cost grows linearly).
#
#   bash bench/job_timing.sh [BUILD_DIR] [BLOCKS...]
#
# BUILD_DIR defaults to build; BLOCKS to "256 1024". REPEAT=n runs every job n times and takes
# the fastest run (default 1). Not part of CI: a shared machine makes timings vary.
#
# A step's seconds are the difference between a job with the step and the same job without it
# (power-up, power-down, loading the image and the devices are in both). Erase runs on devices
# that hold the programmed image; the blank check reads the whole device. The real device's time comes from its typical timings:
# 200 us a page program, 25 us a page read, 2 ms a block erase, 50 ns a byte on the bus.
#
# Per page (with the sim_bench program built): "sim" is what the stand-ins alone take for one
# page of the step's bus cycles (sim_bench's BM_Page* benchmarks), "module" the rest of the
# step's time per page: the module's own work and the host answers it asks for.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(256 1024)
repeat=${REPEAT:-1}

nandjob="$build/app/nandjob"
nandimage="$build/app/nandimage"
simbench="$build/bench/sim_bench"
for tool in "$nandjob" "$nandimage"; do
  [ -x "$tool" ] || { echo "job_timing: $tool not built (cmake --build $build)" >&2; exit 2; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/nandjob-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The stand-ins' cost of one page of each kind of step, in microseconds.
declare -A sim_us=()
if [ -x "$simbench" ]; then
  while IFS=, read -r name _ _ real _; do
    name=${name//\"/}
    sim_us[$name]=$(awk -v ns="$real" 'BEGIN { printf "%.2f", ns / 1000 }')
  done < <("$simbench" --benchmark_filter='BM_Page' --benchmark_format=csv 2>/dev/null | grep '^"BM_Page')
fi
sim_bench_of() {  # engine step -> benchmark name
  case "$1:$2" in
    standard:program) echo BM_PageProgramSoftware ;;
    standard:blankcheck) echo BM_PageBlankSoftware ;;
    standard:verify) echo BM_PageVerifySoftware ;;
    *:read) echo BM_PageReadSoftware ;;
    accelerated:program) echo BM_PageProgramSequencer ;;
    orvane:program) echo BM_PageProgramRing ;;
    orvane:verify) echo BM_PageCompareRing ;;
    *:blankcheck | *:verify) echo BM_PageCompareSequencer ;;
    *) echo "" ;;
  esac
}

# write_job FILE ENGINE BLOCKS LOAD_DIR STEP...
write_job() {
  local file=$1 engine=$2 blocks=$3 load=$4
  shift 4
  local steps
  steps=$(printf '"%s", ' "$@")
  {
    echo "image = \"image-$blocks.img\""
    echo "steps = [${steps%, }]"
    echo "engine = \"$engine\""
    echo "[features]"
    # The None scheme maps every logical block to its own physical block, so that the whole
    # image reaches the devices.
    echo "\"Bad block handling type\" = 0"
    for dut in 1 2 3 4; do
      echo "[[socket]]"
      echo "dut = $dut"
      [ -z "$load" ] || echo "load = \"$load/dut$dut.nand\""
    done
  } >"$file"
}

# run_job NAME ENGINE BLOCKS LOAD_DIR STEP... -> prints the fastest run's seconds
run_job() {
  local name=$1 engine=$2 blocks=$3 load=$4
  shift 4
  local job="$work/$name.toml" best="" start end status
  write_job "$job" "$engine" "$blocks" "$load" "$@"
  for ((i = 0; i < repeat; i++)); do
    start=$(date +%s.%N)
    status=0
    "$nandjob" run "$job" >"$work/$name.out" 2>&1 || status=$?
    end=$(date +%s.%N)
    if [ "$status" -ne 0 ]; then
      echo "job_timing: $name: nandjob exited with $status" >&2
      tail -n 8 "$work/$name.out" >&2
      exit 1
    fi
    best=$(awk -v s="$start" -v t="$end" -v b="$best" 'BEGIN { d = t - s; if (b == "" || d < b) b = d; printf "%.3f", b }')
  done
  echo "$best"
}

row() {  # engine blocks step seconds device_seconds pages
  local engine=$1 blocks=$2 step=$3 secs=$4 dev=$5 pages=$6 bench sim
  bench=$(sim_bench_of "$engine" "$step")
  sim=""
  [ -z "$bench" ] || sim=${sim_us[$bench]:-}
  awk -v e="$engine" -v b="$blocks" -v st="$step" -v s="$secs" -v d="$dev" -v p="$pages" -v sim="$sim" 'BEGIN {
    per = p > 0 ? s / p * 1e6 : 0
    simt = (p > 0 && sim != "") ? sprintf("%8.1f", sim) : sprintf("%8s", "-")
    mod = (p > 0 && sim != "") ? sprintf("%8.1f", per - sim) : sprintf("%8s", "-")
    pert = p > 0 ? sprintf("%8.1f", per) : sprintf("%8s", "-")
    printf "%-12s %6d %-22s %8.3f %8.3f %6.1f%% %s %s %s\n", e, b, st, s, d, (d > 0 ? 100 * s / d : 0), pert, simt, mod }'
}

device_pages=$((1024 * 64))
printf '%-12s %6s %-22s %8s %8s %7s %8s %8s %8s\n' engine blocks step seconds device ratio us/page sim module
for blocks in "${sizes[@]}"; do
  "$nandimage" "$work/image-$blocks.img" --blocks "$blocks" >/dev/null
  pages=$((blocks * 64))
  # The real device: a page read or program plus its 2,112 bytes on the bus; a block erase.
  read_s=$(awk -v p="$pages" 'BEGIN { printf "%.4f", p * (25e-6 + 2112 * 50e-9) }')
  # The blank check reads the whole device, whatever the image's size.
  blank_s=$(awk -v p="$device_pages" 'BEGIN { printf "%.4f", p * (25e-6 + 2112 * 50e-9) }')
  prog_s=$(awk -v p="$pages" 'BEGIN { printf "%.4f", p * (200e-6 + 2112 * 50e-9) }')
  erase_s=$(awk -v b="$blocks" 'BEGIN { printf "%.4f", b * 2e-3 }')
  for engine in standard accelerated orvane; do
    n="$engine-$blocks"
    base=$(run_job "$n-base" "$engine" "$blocks" "" powerup powerdown)
    blank=$(run_job "$n-blank" "$engine" "$blocks" "" powerup blankcheck powerdown)
    prog=$(run_job "$n-prog" "$engine" "$blocks" "" powerup program powerdown)
    progver=$(run_job "$n-progver" "$engine" "$blocks" "" powerup program verify powerdown)
    progread=$(run_job "$n-progread" "$engine" "$blocks" "" powerup program read powerdown)
    # Devices that hold the image, for the erase.
    dumps="$work/devices-$n"
    write_job "$work/$n-dump.toml" "$engine" "$blocks" "" powerup program powerdown
    "$nandjob" run "$work/$n-dump.toml" --out "$dumps" >/dev/null 2>&1 ||
      { echo "job_timing: $n: writing the devices failed" >&2; exit 1; }
    loaded=$(run_job "$n-loaded" "$engine" "$blocks" "$dumps" powerup powerdown)
    erase=$(run_job "$n-erase" "$engine" "$blocks" "$dumps" powerup erase powerdown)
    rm -rf "$dumps"
    d() { awk -v a="$1" -v b="$2" 'BEGIN { x = a - b; printf "%.3f", (x > 0 ? x : 0) }'; }
    e_s=$(d "$erase" "$loaded")
    p_s=$(d "$prog" "$base")
    v_s=$(d "$progver" "$prog")
    row "$engine" "$blocks" erase "$e_s" "$erase_s" 0
    row "$engine" "$blocks" blankcheck "$(d "$blank" "$base")" "$blank_s" "$device_pages"
    row "$engine" "$blocks" program "$p_s" "$prog_s" "$pages"
    row "$engine" "$blocks" verify "$v_s" "$read_s" "$pages"
    row "$engine" "$blocks" read "$(d "$progread" "$prog")" "$read_s" "$pages"
    row "$engine" "$blocks" erase+program+verify \
      "$(awk -v a="$e_s" -v b="$p_s" -v c="$v_s" 'BEGIN { printf "%.3f", a + b + c }')" \
      "$(awk -v a="$erase_s" -v b="$prog_s" -v c="$read_s" 'BEGIN { printf "%.4f", a + b + c }')" 0
  done
done
