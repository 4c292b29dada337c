#!/usr/bin/env bash
# Times whole nandjob jobs: erase + program + verify of a generated image on four sockets, on
# each engine, for several image sizes (the full device, 1,024 blocks of 64 pages of 2,112
# bytes, by default together with a quarter of it, to show that the cost grows linearly).
#
#   bash bench/job_timing.sh [BUILD_DIR] [BLOCKS...]
#
# BUILD_DIR defaults to build; BLOCKS to "256 1024". Prints one line per engine and size:
# engine, blocks, seconds, image MB programmed and verified per second (per socket).
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(256 1024)

nandjob="$build/app/nandjob"
nandimage="$build/app/nandimage"
for tool in "$nandjob" "$nandimage"; do
  [ -x "$tool" ] || { echo "job_timing: $tool not built (cmake --build $build)" >&2; exit 2; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/nandjob-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

printf '%-12s %7s %9s %9s\n' engine blocks seconds MB/s
for blocks in "${sizes[@]}"; do
  "$nandimage" "$work/image-$blocks.img" --blocks "$blocks"
  for engine in standard accelerated orvane; do
    job="$work/job-$engine-$blocks.toml"
    # The None scheme maps every logical block to its own physical block, so the whole image
    # reaches the devices.
    cat >"$job" <<EOF
image = "image-$blocks.img"
steps = ["powerup", "erase", "program", "verify", "powerdown"]
engine = "$engine"
[features]
"Bad block handling type" = 0
[[socket]]
dut = 1
[[socket]]
dut = 2
[[socket]]
dut = 3
[[socket]]
dut = 4
EOF
    start=$(date +%s.%N)
    status=0
    "$nandjob" run "$job" >"$work/out-$engine-$blocks.txt" 2>&1 || status=$?
    end=$(date +%s.%N)
    if [ "$status" -ne 0 ]; then
      echo "job_timing: $engine, $blocks blocks: nandjob exited with $status" >&2
      tail -n 8 "$work/out-$engine-$blocks.txt" >&2
      continue
    fi
    awk -v e="$engine" -v b="$blocks" -v s="$start" -v t="$end" 'BEGIN {
      secs = t - s; mb = b * 64 * 2112 / 1e6;
      printf "%-12s %7d %9.2f %9.1f\n", e, b, secs, (secs > 0 ? mb / secs : 0) }'
  done
done
