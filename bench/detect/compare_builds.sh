#!/bin/sh
# Shows that two builds detect and classify exactly alike: runs detect --dump
# (first real lead, first two real leads, all 13 channels) and classify over
# every annotated recording of DIR with the programs of BIN_A and of BIN_B,
# and compares the outputs byte for byte. Prints one line per record and
# way, then "N passed, N failed" (a record passes when every output is
# identical); exit status 0 when all are.
#   compare_builds.sh BIN_A BIN_B DIR [detect/classify options...]
# COMPARE_JOBS sets how many recordings run at once (default 4).
set -eu
binA=$1
binB=$2
dir=$3
shift 3
jobs=${COMPARE_JOBS:-4}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

records=$(cd "$(dirname "$0")" && pwd)/records.sh
export records
. "$records"
listRecords "$dir" > "$work/list"

cat > "$work/run.sh" <<'EOF'
#!/bin/sh
set -eu
work=$1 binA=$2 binB=$3 name=$4 src=$5 one=$6 two=$7
shift 7
ecg="$work/$name.ecg"
. "$records"
unpackRecord "$src" "$ecg"
for side in A B; do
    if [ $side = A ]; then bin=$binA; else bin=$binB; fi
    "$bin/detect" "$ecg" --dump --leads "$one" "$@" > "$work/$name.one.$side"
    "$bin/detect" "$ecg" --dump --leads "$two" "$@" > "$work/$name.two.$side"
    "$bin/detect" "$ecg" --dump "$@" > "$work/$name.all.$side"
    "$bin/classify" "$ecg" "$@" > "$work/$name.classify.$side" 2> /dev/null
done
rm -f "$ecg"
for way in one two all classify; do
    if cmp -s "$work/$name.$way.A" "$work/$name.$way.B"; then
        echo "$name $way identical $(wc -l < "$work/$name.$way.A") lines"
    else
        echo "$name $way DIFFERENT"
    fi
    rm -f "$work/$name.$way.A" "$work/$name.$way.B"
done
EOF
chmod +x "$work/run.sh"

runPerRecord "$jobs" "$work/list" "$work/run.sh" "$work $binA $binB" "$@" | sort > "$work/result"
cat "$work/result"
awk '{ bad[$1] += ($3 != "identical") } END { p = 0; f = 0; for (r in bad) { if (bad[r]) f++; else p++ }
      printf "%d passed, %d failed\n", p, f; exit f > 0 }' "$work/result"
